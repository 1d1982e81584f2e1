// The one-line text field: once clicked it takes its key host's keyboard,
// filters each typed or pasted character through its validation mode
// (control characters never enter), shows "_" as insertion mark, and on
// Return clicks its button part and notifies its observers.
// Main thread only.
#ifndef KELVO_TOOLKIT_TEXTENTRY_H
#define KELVO_TOOLKIT_TEXTENTRY_H

#include <string>

#include "toolkit/Button.h"
#include "toolkit/HasResponder.h"
#include "toolkit/KeyResponder.h"
#include "toolkit/Responder.h"
#include "toolkit/Text.h"

class TextEntry : public Text, public Button, public KeyResponder,
                  public HasResponder<Responder<TextEntry> >
{
public:
	enum Validation
	{
		Numeric = 0,
		Letters = 1,
		Identifier = 2,
		Anything = 3,
	};

	TextEntry(std::string text, ButtonResponder *responder,
	          ButtonResponder *keyHost = nullptr);
	virtual ~TextEntry() {}

	// Observers of the entry, not of its box.
	using HasResponder<Responder<TextEntry> >::setResponder;
	using HasResponder<Responder<TextEntry> >::removeResponder;
	using HasResponder<Responder<TextEntry> >::triggerResponse;

	virtual void keyPressed(char c);
	virtual void keyPressed(int key);
	virtual void finish();
	virtual void click(bool left = true);

	virtual bool mouseOver()
	{
		return Button::mouseOver();
	}

	virtual void unMouseOver()
	{
		Button::unMouseOver();
	}

	virtual void makeQuad()
	{
		Text::makeQuad();
	}

	virtual void render(QuarnGL *gl)
	{
		Text::render(gl);
	}

	void showInsert();
	bool validateKey(char c) const;
	void shiftKey(char &c) const;
	float as_num() const;

	bool editing() const
	{
		return _editing;
	}

	void setAllowCapitals(bool allow)
	{
		_allowCapitals = allow;
	}

	std::string _scratch;
	Validation _validation = Anything;
private:
	bool controlHeld() const;
	bool shiftHeld() const;
	void paste();

	bool _editing = false;
	bool _allowCapitals = false;
	ButtonResponder *_keyHost = nullptr;
};

#endif
