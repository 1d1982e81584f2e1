// A question with No and Yes; answers "yes" or "no", "_" and its tag.
// Main thread only.
#ifndef KELVO_TOOLKIT_ASKYESNO_H
#define KELVO_TOOLKIT_ASKYESNO_H

#include "toolkit/Modal.h"

class AskYesNo : public Modal
{
public:
	AskYesNo(Scene *scene, std::string question, std::string tag,
	         ButtonResponder *responder);

	virtual void buttonPressed(std::string tag, Button *button);

	Renderable *question() const
	{
		return _question;
	}
private:
	ButtonResponder *_responder = nullptr;
	std::string _tag;
	Renderable *_question = nullptr;
};

#endif
