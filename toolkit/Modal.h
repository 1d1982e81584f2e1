// A dialog box shown over a scene: a textured box in the middle of the
// window, usually over a shade that dims the scene, with its own texts and
// buttons. The scene that opens it with Scene::setModal deletes it after
// the next drawing once it has been hidden. Main thread only.
#ifndef KELVO_TOOLKIT_MODAL_H
#define KELVO_TOOLKIT_MODAL_H

#include <string>

#include "toolkit/Box.h"
#include "toolkit/ButtonResponder.h"

class Scene;

class Modal : public virtual Box, public virtual ButtonResponder
{
public:
	// A dialog of that size (fractions of the window) over a shade.
	Modal(Scene *scene, double width, double height);
	// No shade, no box and no size: the creator builds its own box.
	Modal(Scene *scene);
	virtual ~Modal();

	virtual void render(QuarnGL *surface);
	virtual void buttonPressed(std::string tag, Button *button) = 0;

	// Gives the dialog back to its scene, which deletes it after drawing.
	Modal *hide();
	// hide() when the dialog may be dismissed; otherwise null.
	Modal *dismiss();

	// Fractions of the dialog box to fractions of the window, in place.
	void conv_coords(double *x, double *y);
	void addTwoButtons(std::string leftText, std::string leftTag,
	                   std::string rightText, std::string rightTag);
	// Scales an object wider than the box down to 90% of its width.
	void squeezeToWidth(Renderable *r);

	void setDismissable(bool d)
	{
		_dismissable = d;
	}

	bool isDismissable() const
	{
		return _dismissable;
	}

	Scene *scene() const
	{
		return _scene;
	}

	Box *shade() const
	{
		return _shade;
	}

	double width() const
	{
		return _width;
	}

	double height() const
	{
		return _height;
	}
protected:
	// A thin-font text centred at a window point, added to the dialog.
	Renderable *addText(std::string text, double x, double y);

	Scene *_scene = nullptr;
	Box *_shade = nullptr;
	double _width = 0;
	double _height = 0;
	bool _dismissable = true;
};

#endif
