/*
 * Asks a question and answers with the button's tag in front of the question's, so Yes to "delete"
 * arrives as "yes_delete".
 */
#include "toolkit/AskYesNo.h"

#include <stdexcept>

AskYesNo::AskYesNo(Scene *scene, std::string question, std::string tag,
                   ButtonResponder *responder)
: Modal(scene, 0.6, 0.4), _responder(responder), _tag(tag)
{
	if (responder == nullptr)
	{
		throw std::runtime_error("A yes-or-no question needs someone to answer");
	}
	_question = addText(question, 0.5, 0.45);
	squeezeToWidth(_question);
	addTwoButtons("No", "no", "Yes", "yes");
	_dismissable = false;
}

void AskYesNo::buttonPressed(std::string tag, Button *)
{
	// Closed before answering, so the responder no longer finds this question open.
	hide();
	_responder->buttonPressed(tag + "_" + _tag, nullptr);
}
