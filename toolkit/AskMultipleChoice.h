// A question with a column of choices; answers its tag, "_" and the
// chosen option's tag. Main thread only.
#ifndef KELVO_TOOLKIT_ASKMULTIPLECHOICE_H
#define KELVO_TOOLKIT_ASKMULTIPLECHOICE_H

#include <vector>

#include "toolkit/Modal.h"

class TextButton;

class AskMultipleChoice : public Modal
{
public:
	AskMultipleChoice(Scene *scene, std::string question, std::string tag,
	                  ButtonResponder *responder);

	TextButton *addChoice(std::string text, std::string tag);
	virtual void buttonPressed(std::string tag, Button *button);

	const std::vector<TextButton *> &choices() const
	{
		return _choices;
	}
private:
	ButtonResponder *_responder = nullptr;
	std::string _tag;
	float _rowY = 0.43f;
	std::vector<TextButton *> _choices;
};

#endif
