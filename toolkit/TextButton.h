// A text that is also a button.
#ifndef KELVO_TOOLKIT_TEXTBUTTON_H
#define KELVO_TOOLKIT_TEXTBUTTON_H

#include "toolkit/Button.h"
#include "toolkit/Text.h"

// Mouse calls are sent to Button and drawing calls to Text. Each override names its base, which
// settles the choice wherever both bases have the method.
class TextButton : public Text, public Button
{
public:
	TextButton(std::string text, ButtonResponder *responder,
	           bool delay = false, Font::Type font = Font::Thin);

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

	virtual void render(QuarnGL *gl)
	{
		Text::render(gl);
	}

	virtual void makeQuad()
	{
		Text::makeQuad();
	}
};

#endif
