// The thick built-in font (scene titles): per character code its glyph's height and width
// in pixels, and its RGBA bitmap (rows top first). Codes without a glyph
// have 0 x 0 and a one-byte placeholder.
#ifndef KELVO_TOOLKIT_THICKFONT_H
#define KELVO_TOOLKIT_THICKFONT_H

namespace ThickFont
{
	extern const int asciiDimensions[256][2];
	extern const unsigned char *const asciis[255];
}

#endif
