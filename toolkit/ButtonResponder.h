// Receives button presses by their return tag and lends the keyboard to
// text fields through a stack of key responders (the last one pushed gets
// the keys). Main thread only.
#ifndef KELVO_TOOLKIT_BUTTONRESPONDER_H
#define KELVO_TOOLKIT_BUTTONRESPONDER_H

#include "toolkit/KeyResponder.h"

#include <algorithm>
#include <string>
#include <vector>

class Button;

class ButtonResponder
{
public:
	virtual ~ButtonResponder()
	{
		for (KeyResponder *key : _keyResponders)
		{
			if (key->buttonResponder() == this)
			{
				key->setButtonResponder(nullptr);
			}
		}
	}

	virtual void buttonPressed(std::string tag, Button *button) = 0;

	// The same key responder may be pushed twice.
	void setKeyResponder(KeyResponder *key)
	{
		_keyResponders.push_back(key);
		key->setButtonResponder(this);
	}

	// Removes the first occurrence; a key responder not on the stack is
	// left alone. One pushed twice keeps this responder until its last
	// occurrence goes, so its destructor still takes that one off.
	void unsetKeyResponder(KeyResponder *key)
	{
		auto it = std::find(_keyResponders.begin(), _keyResponders.end(), key);
		if (it == _keyResponders.end())
		{
			return;
		}
		_keyResponders.erase(it);
		if (!hasKeyResponder(key))
		{
			key->setButtonResponder(nullptr);
		}
	}

	bool hasKeyResponder(KeyResponder *key) const
	{
		return std::find(_keyResponders.begin(), _keyResponders.end(), key)
		       != _keyResponders.end();
	}

	// The one that receives keys now, or null.
	KeyResponder *keyResponder() const
	{
		return _keyResponders.empty() ? nullptr : _keyResponders.back();
	}

protected:
	friend class KeyResponder;

	std::vector<KeyResponder *> _keyResponders;
};

inline KeyResponder::~KeyResponder()
{
	if (_buttonResponder)
	{
		std::vector<KeyResponder *> &stack = _buttonResponder->_keyResponders;
		stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
	}
}

#endif
