#include "toolkit/TextManager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/utils/FileReader.h"
#include "toolkit/ThickFont.h"
#include "toolkit/ThinFont.h"

namespace
{
	// Eight bytes at a time: each byte less the other, held at 0, and each
	// byte plus the other, held at 255.
	typedef uint64_t Bytes8;
	const Bytes8 highBits = 0x8080808080808080ull;
	const Bytes8 lowBits = 0x7f7f7f7f7f7f7f7full;

	Bytes8 bytes_less(Bytes8 x, Bytes8 y)
	{
		Bytes8 diff = ((x | highBits) - (y & lowBits)) ^ ((x ^ ~y) & highBits);
		Bytes8 borrow = ((~x & y) | (~(x ^ y) & diff)) & highBits;
		return diff & ~((borrow >> 7) * 0xff);
	}

	Bytes8 bytes_plus(Bytes8 x, Bytes8 y)
	{
		Bytes8 sum = ((x & lowBits) + (y & lowBits)) ^ ((x ^ y) & highBits);
		Bytes8 carry = ((x & y) | ((x | y) & ~sum)) & highBits;
		return sum | ((carry >> 7) * 0xff);
	}

	// Ink darkens what lies beneath, down to black; two opaque pixels stay
	// opaque rather than wrap. Bytes are RGBA, whole pixels.
	void lay_glyph_row(unsigned char *dst, const unsigned char *src, int bytes)
	{
		const unsigned char alphaBytes[8] = {0, 0, 0, 255, 0, 0, 0, 255};
		Bytes8 alpha;
		std::memcpy(&alpha, alphaBytes, sizeof(alpha));
		// Clear white leaves what lies beneath as it was.
		const Bytes8 blank = ~alpha;
		int j = 0;
#ifdef __SSE2__
		// Sixteen bytes at a time, the same rule with saturating byte sums.
		const __m128i alpha16 = _mm_set1_epi32((int)0xff000000u);
		const __m128i blank16 = _mm_set1_epi32(0x00ffffff);
		const __m128i ones = _mm_set1_epi32(-1);
		for (; j + 16 <= bytes; j += 16)
		{
			__m128i s = _mm_loadu_si128((const __m128i *)(src + j));
			if (_mm_movemask_epi8(_mm_cmpeq_epi8(s, blank16)) == 0xffff)
			{
				continue;
			}
			__m128i d = _mm_loadu_si128((const __m128i *)(dst + j));
			__m128i less = _mm_subs_epu8(d, _mm_xor_si128(s, ones));
			__m128i plus = _mm_adds_epu8(d, s);
			__m128i out = _mm_or_si128(_mm_and_si128(alpha16, plus),
			                           _mm_andnot_si128(alpha16, less));
			_mm_storeu_si128((__m128i *)(dst + j), out);
		}
#endif
		for (; j + 8 <= bytes; j += 8)
		{
			Bytes8 d, s;
			std::memcpy(&s, src + j, sizeof(s));
			if (s == blank)
			{
				continue;
			}
			std::memcpy(&d, dst + j, sizeof(d));
			Bytes8 out = (bytes_less(d, ~s) & ~alpha) | (bytes_plus(d, s) & alpha);
			std::memcpy(dst + j, &out, sizeof(out));
		}
		for (; j < bytes; j++)
		{
			int ink = 255 - src[j];
			int darker = dst[j] > ink ? dst[j] - ink : 0;
			int sum = dst[j] + src[j];
			dst[j] = (unsigned char)((j & 3) == 3 ? std::min(sum, 255) : darker);
		}
	}

	// The pixels [x0, x1) of one glyph row that are not clear white; the
	// rest leave the image as it was, so they are never read.
	struct InkRow
	{
		int x0 = 0;
		int x1 = 0;
	};

	// Found once per glyph, by whichever thread first lays it.
	const InkRow *ink_rows(int font, unsigned char c, int gh, int gw,
	                       const unsigned char *glyph)
	{
		static std::once_flag once[2][128];
		static std::vector<InkRow> rows[2][128];
		std::call_once(once[font][c], [&]
		{
			std::vector<InkRow> &found = rows[font][c];
			found.resize(gh);
			for (int y = 0; y < gh; y++)
			{
				const unsigned char *p = glyph + (size_t)y * gw * 4;
				auto blank = [p](int x)
				{
					const unsigned char *q = p + x * 4;
					return q[0] == 255 && q[1] == 255 && q[2] == 255 && q[3] == 0;
				};
				int x0 = 0, x1 = gw;
				while (x0 < x1 && blank(x0))
				{
					x0++;
				}
				while (x1 > x0 && blank(x1 - 1))
				{
					x1--;
				}
				found[y].x0 = x0;
				found[y].x1 = x1;
			}
		});
		return rows[font][c].data();
	}

	// Where each glyph of a text falls, and the image that holds them.
	struct Layout
	{
		int font = 0;
		const int (*dims)[2] = nullptr;
		const unsigned char *const *glyphs = nullptr;
		int overlap = 0;
		int glyphHeight = 0;
		int w = 0;
		int h = 0;
		std::vector<std::string> lines;
	};

	Layout lay_out(const std::string &text, Font::Type font)
	{
		Layout l;
		bool thick = (font == Font::Thick);
		l.font = thick ? 0 : 1;
		l.dims = thick ? ThickFont::asciiDimensions : ThinFont::asciiDimensions;
		l.glyphs = thick ? ThickFont::asciis : ThinFont::asciis;
		l.overlap = thick ? 15 : 10;
		l.lines = split(text, '\n');

		int advance = l.overlap;
		for (const std::string &line : l.lines)
		{
			int a = 0;
			for (unsigned char c : line)
			{
				if (c >= 128)
				{
					continue;
				}
				a += l.dims[c][1] - l.overlap;
				l.glyphHeight = std::max(l.glyphHeight, l.dims[c][0]);
			}
			advance = std::max(advance, a);
		}

		l.w = advance + 2 * l.overlap;
		l.h = l.glyphHeight * (int)l.lines.size();
		return l;
	}

	void compose(const Layout &l, unsigned char *image)
	{
		const int w = l.w, h = l.h;
		size_t bytes = (size_t)w * h * 4;
		// Clear white, copied in runs that double until the image is full.
		const unsigned char clear[4] = {255, 255, 255, 0};
		if (bytes >= 4)
		{
			std::memcpy(image, clear, 4);
		}
		for (size_t done = 4; done < bytes;)
		{
			size_t run = std::min(done, bytes - done);
			std::memcpy(image + done, image, run);
			done += run;
		}

		for (size_t k = 0; k < l.lines.size(); k++)
		{
			int top = (int)k * (l.glyphHeight - 10);
			int pen = 0;
			for (unsigned char c : l.lines[k])
			{
				if (c >= 128)
				{
					continue;
				}
				int gh = l.dims[c][0], gw = l.dims[c][1];
				if (gh > 0 && gw > 0)
				{
					// The glyph's rows and columns that fall on the image.
					int y0 = std::max(0, -top), y1 = std::min(gh, h - top);
					int x0 = std::max(0, -pen), x1 = std::min(gw, w - pen);
					const unsigned char *g = l.glyphs[c];
					const InkRow *ink = ink_rows(l.font, c, gh, gw, g);
					for (int y = y0; y < y1; y++)
					{
						int a = std::max(x0, ink[y].x0);
						int b = std::min(x1, ink[y].x1);
						if (a >= b)
						{
							continue;
						}
						const unsigned char *src = g + ((size_t)y * gw + a) * 4;
						unsigned char *dst = image
						                     + ((size_t)(top + y) * w + pen + a) * 4;
						lay_glyph_row(dst, src, (b - a) * 4);
					}
				}
				pen += gw - l.overlap;
			}
		}
	}
}

void TextManager::text_malloc(unsigned char **buffer, std::string text,
                              int *width, int *height, Font::Type font)
{
	if (text.empty())
	{
		return;
	}

	Layout l = lay_out(text, font);
	*width = l.w;
	*height = l.h;
	size_t bytes = (size_t)l.w * l.h * 4;
	unsigned char *image = new unsigned char[bytes > 0 ? bytes : 1];
	compose(l, image);
	*buffer = image;
}

void TextManager::text_size(const std::string &text, int *width,
                            int *height, Font::Type font)
{
	if (text.empty())
	{
		return;
	}

	Layout l = lay_out(text, font);
	*width = l.w;
	*height = l.h;
}

void TextManager::text_free(unsigned char **buffer)
{
	delete[] *buffer;
	*buffer = nullptr;
}
