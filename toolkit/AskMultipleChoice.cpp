/*
 * Shows a question with choices stacked below it; picking one closes the dialog and sends the
 * responder the combined tag, so "size" and "big" arrive as "size_big".
 */
#include "toolkit/AskMultipleChoice.h"

#include <stdexcept>

#include "toolkit/TextButton.h"

AskMultipleChoice::AskMultipleChoice(Scene *scene, std::string question,
                                     std::string tag,
                                     ButtonResponder *responder)
: Modal(scene, 0.6, 0.4), _responder(responder), _tag(tag)
{
	if (responder == nullptr)
	{
		throw std::runtime_error("A multiple-choice question needs someone "
		                         "to answer");
	}
	Renderable *q = addText(question, 0.5, 0.35);
	q->resize(0.8, false, false, true);
	// A click outside must not close it, as the responder would then get no answer.
	_dismissable = false;
}

TextButton *AskMultipleChoice::addChoice(std::string text, std::string tag)
{
	TextButton *b = new TextButton(text, this, false, Font::Thin);
	b->resize(0.8, false, false, true);
	b->setReturnTag(tag);
	// The first row is at 0.43 and each further one 0.07 lower, with no check on how many fit.
	b->setLeft(0.35, _rowY);
	addObject(b);
	_choices.push_back(b);
	_rowY += 0.07f;
	return b;
}

void AskMultipleChoice::buttonPressed(std::string tag, Button *)
{
	hide();
	_responder->buttonPressed(_tag + "_" + tag, nullptr);
}
