/*
 * Draws a dialog over its scene and gives it back when it closes. The shade is kept apart from the
 * object list: render() draws it first, beneath the box, and the destructor deletes it. Closing
 * goes through hide(), directly or by way of dismiss().
 */
#include "toolkit/Modal.h"

#include "toolkit/Scene.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"

Modal::Modal(Scene *scene, double width, double height)
: _scene(scene), _width(width), _height(height)
{
	_shade = new Box();
	_shade->addQuad(0.8);
	_shade->setAlpha(0.5);
	_shade->setFragmentShaderFile("assets/shaders/shade.fsh");

	addQuad(0.9);
	recolour(0, 0, 0);
	recolour(0, 0, 0, &_savedVertices);
	rescale(width, height);
	setImage("assets/images/box.png", false);
	setName("Modal");
}

// _shade stays null and the size zero, so conv_coords() would put every point at 0.5 for such a
// dialog.
Modal::Modal(Scene *scene) : _scene(scene)
{
}

Modal::~Modal()
{
	delete _shade;
	_shade = nullptr;
}

void Modal::render(QuarnGL *surface)
{
	if (_shade != nullptr)
	{
		_shade->render(surface);
	}
	Renderable::render(surface);
}

Modal *Modal::hide()
{
	// Only the scene's current modal can be removed, so a second hide() returns null and leaves a
	// newer dialog alone.
	if (_scene == nullptr || _scene->modal() != this)
	{
		return nullptr;
	}
	return _scene->removeModal();
}

Modal *Modal::dismiss()
{
	if (!_dismissable)
	{
		return nullptr;
	}
	return hide();
}

// In a dialog 0.6 wide, x 0.25 becomes -0.25 * 0.6 + 0.5 = 0.35.
void Modal::conv_coords(double *x, double *y)
{
	*x = (*x - 0.5) * _width + 0.5;
	*y = (*y - 0.5) * _height + 0.5;
}

void Modal::addTwoButtons(std::string leftText, std::string leftTag,
                          std::string rightText, std::string rightTag)
{
	TextButton *left = new TextButton(leftText, this, false, Font::Thin);
	left->setReturnTag(leftTag);
	// These are window fractions, not passed through conv_coords(), so the buttons keep their
	// places whatever the dialog's size.
	left->setCentre(0.3, 0.65);
	addObject(left);

	TextButton *right = new TextButton(rightText, this, false, Font::Thin);
	right->setReturnTag(rightTag);
	right->setCentre(0.7, 0.65);
	addObject(right);
}

void Modal::squeezeToWidth(Renderable *r)
{
	// Half the object's width is compared: 1.6 gives 0.8, and in a dialog of width 0.6 the scale
	// is 0.54 / 0.8 = 0.675.
	float w = (float)(r->maximalWidth() / 2);
	if (w > _width)
	{
		r->resize(_width * 0.9 / w, false, false, true);
	}
}

Renderable *Modal::addText(std::string text, double x, double y)
{
	Text *t = new Text(text, Font::Thin, false);
	t->setCentre(x, y);
	addObject(t);
	return t;
}
