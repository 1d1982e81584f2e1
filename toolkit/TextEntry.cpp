/*
 * Edits _scratch one character at a time and shows it through Text. A click starts editing and
 * takes the keyboard; keys then pass through shiftKey and validateKey before they are appended,
 * and finish gives the keyboard back and reports. The "_" mark exists only in the shown text,
 * never in _scratch.
 */
#include "toolkit/TextEntry.h"

#include <cstdlib>
#include <map>

#include <SDL2/SDL.h>

#include "toolkit/Scene.h"

// The given text is only displayed: _scratch starts empty, so the first click replaces it unless
// the caller fills _scratch.
TextEntry::TextEntry(std::string text, ButtonResponder *responder,
                     ButtonResponder *keyHost)
: Text(text, Font::Thin, false), Button(responder),
  _keyHost(keyHost != nullptr ? keyHost : responder)
{
}

// Button::click is not called here, so the button's responder hears nothing until finish.
void TextEntry::click(bool left)
{
	if (isInert())
	{
		return;
	}
	_editing = true;
	showInsert();
	if (_keyHost != nullptr)
	{
		_keyHost->setKeyResponder(this);
	}
}

void TextEntry::showInsert()
{
	setHighlighted(false);
	if (_editing)
	{
		setText(_scratch + "_", true);
		setHighlighted(true);
	}
	else
	{
		setText(_scratch, true);
	}
}

void TextEntry::keyPressed(int key)
{
	if (key == 13)
	{
		finish();
		return;
	}
	if (key == 8)
	{
		if (!_scratch.empty())
		{
			_scratch.pop_back();
		}
		showInsert();
		return;
	}
	// Keys without a character, such as arrows, carry this bit. Unfiltered, the right arrow's low
	// byte 0x4f would be typed as 'O'.
	if (key & SDLK_SCANCODE_MASK)
	{
		return;
	}
	// The cast selects the char overload; without it this method would call itself forever.
	keyPressed((char)(key & 0xff));
}

bool TextEntry::controlHeld() const
{
	Scene *scene = dynamic_cast<Scene *>(surface());
	return scene != nullptr && scene->controlPressed();
}

bool TextEntry::shiftHeld() const
{
	Scene *scene = dynamic_cast<Scene *>(surface());
	return scene != nullptr && scene->shiftPressed();
}

void TextEntry::paste()
{
	char *clip = SDL_GetClipboardText();
	if (clip == nullptr)
	{
		return;
	}
	// Pasted text meets the same rules as typed text, one character at a time.
	for (const char *p = clip; *p != '\0'; p++)
	{
		// Each accepted character counts for the next check: "1-2.3.4" pasted into an empty
		// Numeric field leaves "12.34".
		if (validateKey(*p))
		{
			_scratch += *p;
		}
	}
	SDL_free(clip);
}

void TextEntry::keyPressed(char c)
{
	if (!_editing)
	{
		showInsert();
		return;
	}
	// Tested before shiftKey, which could turn the 'v' into 'V'.
	if (controlHeld())
	{
		if (c == 'v')
		{
			paste();
		}
		showInsert();
		return;
	}
	shiftKey(c);
	if (validateKey(c))
	{
		_scratch += c;
	}
	showInsert();
}

bool TextEntry::validateKey(char c) const
{
	// Unsigned, so that bytes from 128 up aren't taken for negative control codes.
	unsigned char u = (unsigned char)c;
	// Tab, Escape, Delete, line breaks and the like never become text.
	if (u < 32 || u == 127)
	{
		return false;
	}

	bool digit = (c >= '0' && c <= '9');
	bool lower = (c >= 'a' && c <= 'z');
	switch (_validation)
	{
		case Numeric:
		if (digit)
		{
			return true;
		}
		if (c == '+' || c == '-')
		{
			return _scratch.empty();
		}
		if (c == '.')
		{
			return _scratch.find('.') == std::string::npos;
		}
		return false;

		case Letters:
		return lower;

		case Identifier:
		return lower || digit || c == '-';

		case Anything:
		default:
		return true;
	}
}

void TextEntry::shiftKey(char &c) const
{
	// _allowCapitals governs the symbols as well: without it, '1' stays '1' under shift.
	if (!_allowCapitals || !shiftHeld())
	{
		return;
	}
	if (c >= 'a' && c <= 'z')
	{
		c = (char)(c - 'a' + 'A');
		return;
	}
	static const std::map<char, char> shifted = {
	    {'1', '!'}, {'2', '@'}, {'3', '#'}, {'4', '$'}, {'5', '%'},
	    {'6', '^'}, {'7', '&'}, {'8', '*'}, {'9', '('}, {'0', ')'},
	    {'\'', '"'}, {';', ':'}, {'=', '+'}, {',', '<'}, {'.', '>'},
	    {'/', '?'}};
	auto it = shifted.find(c);
	if (it != shifted.end())
	{
		c = it->second;
	}
}

void TextEntry::finish()
{
	// Clicked while it had the keyboard already, it is on the stack more
	// than once: finished, it leaves it wholly.
	while (_keyHost != nullptr && _keyHost->hasKeyResponder(this))
	{
		_keyHost->unsetKeyResponder(this);
	}
	_editing = false;
	showInsert();
	// Named explicitly because this class's own click would start editing again.
	Button::click(true);
	triggerResponse();
}

float TextEntry::as_num() const
{
	// Parsing stops at the insertion mark, so "12.5_" still gives 12.5; text with no leading
	// number gives 0.
	return (float)atof(text().c_str());
}
