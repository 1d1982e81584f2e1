#include "toolkit/AskForText.h"

#include <stdexcept>

#include "toolkit/Scene.h"

AskForText::AskForText(Scene *scene, std::string prompt, std::string tag,
                       ButtonResponder *responder,
                       TextEntry::Validation validation)
: Modal(scene, 0.6, 0.4), Button(responder)
{
	if (responder == nullptr)
	{
		throw std::runtime_error("A request for text needs someone to answer");
	}
	setReturnTag(tag);
	setInert(true);
	setName("AskForText");

	_prompt = addText(prompt, 0.5, 0.45);

	_entry = new TextEntry("enter", scene, scene);
	_entry->_validation = validation;
	_entry->setReturnTag("text");
	_entry->setCentre(0.5, 0.5);
	addObject(_entry);
	_entry->setResponder(this);

	addTwoButtons("Cancel", "cancel", "OK", "ok");

	// A dialog that will wait behind an open one leaves that one's entry
	// the keyboard.
	if (scene == nullptr || scene->modal() == nullptr)
	{
		_entry->click(true);
	}
	else
	{
		_keysLater = true;
	}
}

void AskForText::render(QuarnGL *surface)
{
	if (_keysLater)
	{
		_keysLater = false;
		_entry->click(true);
	}
	Modal::render(surface);
}

AskForText::~AskForText()
{
	detachFromSenders();
}

void AskForText::allowCapitals(bool allow)
{
	_entry->setAllowCapitals(allow);
}

void AskForText::respond()
{
	buttonPressed("ok", nullptr);
}

void AskForText::keyPressed(int key)
{
	if (key == 13)
	{
		buttonPressed("ok", nullptr);
	}
}

void AskForText::buttonPressed(std::string tag, Button *)
{
	if (tag == "cancel")
	{
		hide();
	}
	else if (tag == "ok")
	{
		// Keys that reach the entry after the dialog was closed (in the
		// same frame, before it is freed) answer nothing.
		if (_scene == nullptr || _scene->modal() != this)
		{
			return;
		}
		hide();
		responder()->buttonPressed(returnTag(), _entry);
	}
}
