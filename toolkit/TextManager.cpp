#include "toolkit/TextManager.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/utils/FileReader.h"
#include "toolkit/ThickFont.h"
#include "toolkit/ThinFont.h"

void TextManager::text_malloc(unsigned char **buffer, std::string text,
                              int *width, int *height, Font::Type font)
{
	if (text.empty())
	{
		return;
	}

	bool thick = (font == Font::Thick);
	const int (*dims)[2] = thick ? ThickFont::asciiDimensions
	                             : ThinFont::asciiDimensions;
	const unsigned char *const *glyphs = thick ? ThickFont::asciis
	                                           : ThinFont::asciis;
	const int overlap = thick ? 15 : 10;

	std::vector<std::string> lines = split(text, '\n');

	int advance = overlap;
	int glyphHeight = 0;
	for (const std::string &line : lines)
	{
		int a = 0;
		for (unsigned char c : line)
		{
			if (c >= 128)
			{
				continue;
			}
			a += dims[c][1] - overlap;
			glyphHeight = std::max(glyphHeight, dims[c][0]);
		}
		advance = std::max(advance, a);
	}

	int w = advance + 2 * overlap;
	int h = glyphHeight * (int)lines.size();
	*width = w;
	*height = h;

	size_t bytes = (size_t)w * h * 4;
	unsigned char *image = new unsigned char[bytes > 0 ? bytes : 1];
	for (size_t i = 0; i < bytes; i += 4)
	{
		image[i] = image[i + 1] = image[i + 2] = 255;
		image[i + 3] = 0;
	}

	for (size_t k = 0; k < lines.size(); k++)
	{
		int top = (int)k * (glyphHeight - 10);
		int pen = 0;
		for (unsigned char c : lines[k])
		{
			if (c >= 128)
			{
				continue;
			}
			int gh = dims[c][0], gw = dims[c][1];
			if (gh > 0 && gw > 0)
			{
				const unsigned char *g = glyphs[c];
				for (int y = 0; y < gh; y++)
				{
					int row = top + y;
					if (row < 0 || row >= h)
					{
						continue;
					}
					for (int x = 0; x < gw; x++)
					{
						int col = pen + x;
						if (col < 0 || col >= w)
						{
							continue;
						}
						const unsigned char *src = g + ((size_t)y * gw + x) * 4;
						unsigned char *dst = image + ((size_t)row * w + col) * 4;
						for (int ch = 0; ch < 3; ch++)
						{
							int v = dst[ch] - (255 - src[ch]);
							dst[ch] = (unsigned char)std::max(0, v);
						}
						// Two opaque pixels stay opaque rather than wrap.
						dst[3] = (unsigned char)std::min(255, dst[3] + src[3]);
					}
				}
			}
			pen += gw - overlap;
		}
	}

	*buffer = image;
}

void TextManager::text_free(unsigned char **buffer)
{
	delete[] *buffer;
	*buffer = nullptr;
}
