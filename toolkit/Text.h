// A box showing one text composed in a built-in font, sized to the text.
// Main thread only (a delayed text makes no OpenGL call until drawn).
#ifndef KELVO_TOOLKIT_TEXT_H
#define KELVO_TOOLKIT_TEXT_H

#include <string>

#include "toolkit/Box.h"
#include "toolkit/Font.h"

class Text : public virtual Box
{
public:
	Text(std::string text, Font::Type font = Font::Thin, bool delay = false);
	virtual ~Text() {}

	virtual void render(QuarnGL *gl);
	virtual void makeQuad();

	void setInitialText(std::string text);
	void setText(std::string text, bool force = false);
	void squishToWidth(float halfWidth);

	const std::string &text() const
	{
		return _text;
	}

	int textWidth() const
	{
		return _width;
	}

	int textHeight() const
	{
		return _height;
	}

	Font::Type font() const
	{
		return _font;
	}

	bool pending() const
	{
		return _pending;
	}
private:
	std::string _text;
	int _width = 0;
	int _height = 0;
	bool _delay = false;
	bool _pending = false;
	Font::Type _font = Font::Thin;
};

#endif
