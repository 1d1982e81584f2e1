// A picture that is also a button.
#ifndef KELVO_TOOLKIT_IMAGEBUTTON_H
#define KELVO_TOOLKIT_IMAGEBUTTON_H

#include "toolkit/Button.h"
#include "toolkit/Image.h"

class ImageButton : public Image, public Button
{
public:
	ImageButton(std::string filename, ButtonResponder *responder);

	virtual void unMouseOver()
	{
		Button::unMouseOver();
	}

	virtual bool mouseOver()
	{
		return Button::mouseOver();
	}

	virtual void click(bool left = true)
	{
		Button::click(left);
	}

	virtual void makeQuad()
	{
		Image::makeQuad();
	}

	// Turned about its centre: positive angles turn clockwise on screen.
	static ImageButton *arrow(float degrees, ButtonResponder *responder,
	                          std::string filename = "assets/images/arrow.png");
};

#endif
