// Receives keys while it is on top of a ButtonResponder's key stack.
// Main thread only.
#ifndef KELVO_TOOLKIT_KEYRESPONDER_H
#define KELVO_TOOLKIT_KEYRESPONDER_H

class ButtonResponder;

class KeyResponder
{
public:
	// Leaves the stack it is on, so keys never reach a destroyed field.
	virtual ~KeyResponder();

	virtual void keyPressed(char key) = 0;
	// The SDL key code.
	virtual void keyPressed(int key) = 0;

	virtual void setButtonResponder(ButtonResponder *responder)
	{
		_buttonResponder = responder;
	}

	virtual void finish() {}

	ButtonResponder *buttonResponder() const
	{
		return _buttonResponder;
	}

protected:
	ButtonResponder *_buttonResponder = nullptr;
};

#include "toolkit/ButtonResponder.h"

#endif
