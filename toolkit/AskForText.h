// A prompt with a one-line text entry, Cancel and OK. The entry takes the
// keyboard at once; OK, Return in the entry or Return to the dialog
// answers the dialog's tag with the entry's Button part, whose _scratch
// holds the typed text. Cancel and clicks outside close it unanswered.
// Made while another dialog is open, it waits for the keyboard until it
// is first drawn. Main thread only.
#ifndef KELVO_TOOLKIT_ASKFORTEXT_H
#define KELVO_TOOLKIT_ASKFORTEXT_H

#include "toolkit/Button.h"
#include "toolkit/KeyResponder.h"
#include "toolkit/Modal.h"
#include "toolkit/Responder.h"
#include "toolkit/TextEntry.h"

class AskForText : public Modal, public Button, public KeyResponder,
                   public Responder<TextEntry>
{
public:
	AskForText(Scene *scene, std::string prompt, std::string tag,
	           ButtonResponder *responder, TextEntry::Validation validation);
	virtual ~AskForText();

	void allowCapitals(bool allow);

	virtual void render(QuarnGL *surface);

	virtual void buttonPressed(std::string tag, Button *button);
	// The entry finished (Return).
	virtual void respond();
	virtual void keyPressed(char) {}
	virtual void keyPressed(int key);

	// The button part only carries the answer's responder and tag.
	virtual void click(bool) {}
	virtual bool mouseOver()
	{
		return false;
	}
	virtual void unMouseOver() {}

	TextEntry *entry() const
	{
		return _entry;
	}

	Renderable *prompt() const
	{
		return _prompt;
	}
private:
	TextEntry *_entry = nullptr;
	Renderable *_prompt = nullptr;
	bool _keysLater = false;
};

#endif
