/*
 * Turns a click into either the stored action or a buttonPressed call with the return tag, and
 * keeps the highlight in step with the pointer. An inert button does neither.
 */
#include "toolkit/Button.h"

#include "toolkit/ButtonResponder.h"

Button::Button(ButtonResponder *responder) : _responder(responder)
{
	setSelectable(true);
}

std::string Button::tagEnd(std::string tag, std::string prefix)
{
	if (prefix.empty())
	{
		return tag;
	}
	// Needs at least one character after the prefix: "row_12" with "row_" gives "12", but "row_"
	// alone gives an empty string.
	if (tag.size() > prefix.size() && tag.compare(0, prefix.size(), prefix) == 0)
	{
		return tag.substr(prefix.size());
	}
	return "";
}

void Button::click(bool left)
{
	if (_responder == nullptr || _inert)
	{
		return;
	}

	_left = left;
	setHighlighted(false);

	if (_action)
	{
		_action();
		return;
	}

	std::string tag = _tag;
	_responder->buttonPressed(tag, this);
}

bool Button::mouseOver()
{
	Box::mouseOver();
	if (_inert)
	{
		return false;
	}
	setHighlighted(true);
	return true;
}

void Button::unMouseOver()
{
	Box::unMouseOver();
	setHighlighted(false);
}
