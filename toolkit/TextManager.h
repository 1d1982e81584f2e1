// Composes a text in one of the built-in fonts into an RGBA image.
// Stateless; safe on any thread.
#ifndef KELVO_TOOLKIT_TEXTMANAGER_H
#define KELVO_TOOLKIT_TEXTMANAGER_H

#include <string>

#include "toolkit/Font.h"

namespace TextManager
{
	// Nothing is allocated or written for an empty text.
	void text_malloc(unsigned char **buffer, std::string text, int *width,
	                 int *height, Font::Type font);
	void text_free(unsigned char **buffer);
	// The width and height text_malloc would give, with nothing composed.
	void text_size(const std::string &text, int *width, int *height,
	               Font::Type font);
}

#endif
