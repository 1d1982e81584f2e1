/*
 * Shows a message that only its OK button closes; no responder is told.
 */
#include "toolkit/BadChoice.h"

#include "toolkit/TextButton.h"

BadChoice::BadChoice(Scene *scene, std::string message)
: Modal(scene, 0.6, 0.4), _message(message)
{
	_text = addText(message, 0.5, 0.5);
	squeezeToWidth(_text);

	TextButton *ok = new TextButton("OK", this, false, Font::Thin);
	ok->setReturnTag("OK");
	ok->setCentre(0.5, 0.65);
	addObject(ok);
	// Clicks outside do not close it, so the message has to be acknowledged.
	_dismissable = false;
}

void BadChoice::buttonPressed(std::string tag, Button *)
{
	if (tag == "OK")
	{
		hide();
	}
}
