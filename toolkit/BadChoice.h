// A one-line message with OK, answering nobody: how a scene shows the
// sentence of an error it caught. Main thread only.
#ifndef KELVO_TOOLKIT_BADCHOICE_H
#define KELVO_TOOLKIT_BADCHOICE_H

#include "toolkit/Modal.h"

class BadChoice : public Modal
{
public:
	BadChoice(Scene *scene, std::string message);

	virtual void buttonPressed(std::string tag, Button *button);

	const std::string &message() const
	{
		return _message;
	}

	Renderable *messageText() const
	{
		return _text;
	}
private:
	std::string _message;
	Renderable *_text = nullptr;
};

#endif
