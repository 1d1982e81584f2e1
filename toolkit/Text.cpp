/*
 * Shows a string as a textured quad sized from its pixel dimensions. An immediate text loads its
 * texture in the constructor or in setText; a delayed one only measures itself and leaves the
 * loading to render, where OpenGL may be called.
 */
#include "toolkit/Text.h"

#include <cmath>

#include "toolkit/Library.h"
#include "toolkit/TextManager.h"
#include "toolkit/Window.h"

Text::Text(std::string text, Font::Type font, bool delay)
: _text(text), _delay(delay), _pending(delay), _font(font)
{
	_forceTexture = true;

	if (!text.empty() && !delay)
	{
		setInitialText(text);
		makeQuad();
	}
	else if (!text.empty())
	{
		_pending = true;
		TextManager::text_size(text, &_width, &_height, font);
		makeQuad();
	}

	_name = text;
}

void Text::setInitialText(std::string text)
{
	_texid = Library::getLibrary()->loadText(text, &_width, &_height, _font);
}

void Text::makeQuad()
{
	Box::makeQuad();
	// Window sizes of zero give infinity or NaN here, replaced by 1 below. In a 1600 by 900 window
	// a is 0.5625, so a thin text 360 pixels wide gets the x factor 0.1125.
	double a = (double)Window::_height / (double)Window::_width;
	if (a != a || !std::isfinite(a))
	{
		a = 1;
	}
	double s = (_font == Font::Thick) ? 0.7 : 1.0;
	glm::mat3 m(1.f);
	m[0][0] = (float)(a * _width / 1800.0 * s);
	m[1][1] = (float)(_height / 1800.0 * s);
	m[2][2] = (float)s;
	rotateRound(m, glm::vec3(0.f));
}

void Text::setText(std::string text, bool force)
{
	_text = text;
	_name = text;
	if (!force && _delay)
	{
		_pending = true;
		return;
	}

	if (_texid != 0)
	{
		// The old texture is given back before its id is overwritten, or the id would be lost.
		Library::getLibrary()->dropTexture(_texid);
		_texid = 0;
	}
	_texid = Library::getLibrary()->loadText(text, &_width, &_height, _font);
	clearVertices();
	makeQuad();
	realign();
	rebufferVertexData();
}

void Text::render(QuarnGL *gl)
{
	if (_delay && _pending)
	{
		if (_texid != 0)
		{
			setText(_text, true);
		}
		else
		{
			setInitialText(_text);
			realign();
			rebufferVertexData();
		}
		_pending = false;
	}
	Renderable::render(gl);
}

void Text::squishToWidth(float halfWidth)
{
	double w = maximalWidth();
	if (w > 2 * halfWidth && w > 0)
	{
		// Only ever shrinks: a width of 0.5 with halfWidth 0.2 gives the factor 0.8.
		resize(2 * halfWidth / w, false, false, true);
	}
}
