// A box that can be clicked: reports its return tag and itself to its
// ButtonResponder, or runs its action instead. Main thread only.
#ifndef KELVO_TOOLKIT_BUTTON_H
#define KELVO_TOOLKIT_BUTTON_H

#include <functional>
#include <string>

#include "toolkit/Box.h"

class ButtonResponder;

class Button : public virtual Box
{
public:
	Button(ButtonResponder *responder);
	virtual ~Button() {}

	virtual void unMouseOver();
	virtual bool mouseOver();
	virtual void click(bool left = true);

	void setReturnTag(std::string tag)
	{
		_tag = tag;
	}

	const std::string &returnTag() const
	{
		return _tag;
	}

	void setInert(bool inert)
	{
		_inert = inert;
	}

	bool isInert() const
	{
		return _inert;
	}

	void setReturnObject(void *object)
	{
		_returnObject = object;
	}

	void *returnObject() const
	{
		return _returnObject;
	}

	void setFunction(std::function<void()> action)
	{
		_action = action;
	}

	bool left() const
	{
		return _left;
	}

	ButtonResponder *responder() const
	{
		return _responder;
	}

	static std::string tagEnd(std::string tag, std::string prefix);
private:
	bool _inert = false;
	ButtonResponder *_responder = nullptr;
	void *_returnObject = nullptr;
	std::function<void()> _action;
	std::string _tag;
	bool _left = true;
};

#endif
