// The built-in fonts: cell sizes, composition of lines, and the textures
// the library keeps per font and exact text.
#include <gtest/gtest.h>

#include "gui_support.h"
#include "toolkit/Library.h"
#include "toolkit/Text.h"
#include "toolkit/TextManager.h"
#include "toolkit/ThickFont.h"
#include "toolkit/ThinFont.h"

namespace
{
	// The size starts at -1 so that a text which writes no size can be told from one of size 0.
	// The pixels are stored row by row, four bytes each, with alpha last.
	struct Composed
	{
		int w = -1, h = -1;
		std::vector<unsigned char> rgba;
	};

	// Copies the pixels into the result and frees the buffer at once, so callers have nothing to
	// release. If no buffer was made, rgba stays empty.
	Composed compose(std::string text, Font::Type font)
	{
		Composed c;
		unsigned char *buffer = nullptr;
		TextManager::text_malloc(&buffer, text, &c.w, &c.h, font);
		if (buffer)
		{
			c.rgba.assign(buffer, buffer + (size_t)c.w * c.h * 4);
			TextManager::text_free(&buffer);
		}
		return c;
	}

	// First row holding an opaque pixel, -1 when none.
	int firstInkRow(const Composed &c, int from)
	{
		// The result counts from the top of the image, not from the row where the search starts.
		for (int y = from; y < c.h; y++)
		{
			for (int x = 0; x < c.w; x++)
			{
				if (c.rgba[((size_t)y * c.w + x) * 4 + 3] == 255)
				{
					return y;
				}
			}
		}
		return -1;
	}
}

TEST(Fonts, CellSizesOfTheListedCharacters)
{
	// The tables hold the height at [0] and the width at [1], the same order as in these cases.
	struct Case
	{
		char c;
		int thinH, thinW, thickH, thickW;
	} cases[] = {
		{' ', 120, 49, 250, 85}, {'!', 131, 24, 250, 48},
		{'0', 131, 47, 250, 93}, {'A', 120, 55, 250, 123},
		{'a', 120, 58, 250, 117}, {'i', 120, 38, 250, 71},
		{'m', 120, 65, 250, 141}, {'~', 131, 57, 248, 121},
	};
	for (const Case &c : cases)
	{
		// Plain char may be signed, and a negative value would index before the table.
		int k = (unsigned char)c.c;
		EXPECT_EQ(ThinFont::asciiDimensions[k][0], c.thinH) << c.c;
		EXPECT_EQ(ThinFont::asciiDimensions[k][1], c.thinW) << c.c;
		EXPECT_EQ(ThickFont::asciiDimensions[k][0], c.thickH) << c.c;
		EXPECT_EQ(ThickFont::asciiDimensions[k][1], c.thickW) << c.c;
	}

	for (int k = 0; k < 256; k++)
	{
		bool printable = (k >= 32 && k <= 126);
		int tw = ThinFont::asciiDimensions[k][1];
		int kw = ThickFont::asciiDimensions[k][1];
		if (!printable)
		{
			// A code without a glyph must take up no room, so its entries are zero.
			EXPECT_EQ(tw, 0) << k;
			EXPECT_EQ(ThickFont::asciiDimensions[k][0], 0) << k;
			continue;
		}
		EXPECT_GE(tw, 24) << k;
		EXPECT_LE(tw, 81) << k;
		EXPECT_GE(kw, 42) << k;
		EXPECT_LE(kw, 165) << k;
	}
}

TEST(Fonts, GlyphsAreBlueInkOnTransparentWhite)
{
	struct Case
	{
		const unsigned char *glyph;
		int h, w;
		int r, g, b;
	} cases[] = {
		{ThinFont::asciis['M'], 120, ThinFont::asciiDimensions['M'][1], 120, 130, 190},
		{ThickFont::asciis['M'], 250, ThickFont::asciiDimensions['M'][1], 70, 80, 170},
	};
	for (const Case &c : cases)
	{
		long ink = 0, sum[3] = {0, 0, 0};
		for (int i = 0; i < c.h * c.w; i++)
		{
			const unsigned char *p = c.glyph + i * 4;
			if (p[3] == 255)
			{
				ink++;
				for (int k = 0; k < 3; k++)
				{
					sum[k] += p[k];
				}
			}
			else
			{
				// Pixels are either opaque or fully transparent, and the transparent ones are near
				// white. White matters when glyphs overlap: it leaves the colour beneath
				// unchanged.
				EXPECT_EQ(p[3], 0);
				EXPECT_GE(p[0], 250);
			}
		}
		// Also keeps the divisions below from dividing by zero.
		ASSERT_GT(ink, 100);
		// Edges are lighter, so the mean lies a little above the ink.
		EXPECT_NEAR(sum[0] / ink, c.r, 40);
		EXPECT_NEAR(sum[1] / ink, c.g, 40);
		EXPECT_NEAR(sum[2] / ink, c.b, 25);
	}
}

TEST(Fonts, TextsComposeToTheExpectedSizes)
{
	// A line's width is the sum of glyph widths less the overlap, plus a margin of twice the
	// overlap. For "a" that is 58 - 10 + 20 = 68 in Thin and 117 - 15 + 30 = 132 in Thick. Two
	// lines count as 2 * 120 = 240 rows, although the second is drawn ten rows higher. The two
	// bytes after "a" in the fifth case lie outside ASCII and add nothing.
	struct Case
	{
		std::string text;
		Font::Type font;
		int w, h;
	} cases[] = {
		{"a", Font::Thin, 68, 120},
		{"a", Font::Thick, 132, 250},
		{"a\na", Font::Thin, 68, 240},
		{"\t", Font::Thin, 30, 0},
		{"a\xc3\xa9", Font::Thin, 68, 120},
		{"ab", Font::Thin, 20 + 48 + ThinFont::asciiDimensions['b'][1] - 10, 120},
	};
	for (const Case &c : cases)
	{
		Composed got = compose(c.text, c.font);
		EXPECT_EQ(got.w, c.w) << c.text;
		EXPECT_EQ(got.h, c.h) << c.text;
		// Measuring alone, as a delayed text does, gives the same size.
		int w = -1, h = -1;
		TextManager::text_size(c.text, &w, &h, c.font);
		EXPECT_EQ(w, c.w) << c.text;
		EXPECT_EQ(h, c.h) << c.text;
	}

	// An empty text leaves the size untouched and makes no buffer, so the starting values of
	// Composed show through.
	Composed none = compose("", Font::Thin);
	EXPECT_EQ(none.w, -1);
	EXPECT_TRUE(none.rgba.empty());
}

TEST(Fonts, LinesOverlapByTenRowsAndTabsPullBack)
{
	Composed one = compose("a", Font::Thin);
	Composed two = compose("a\na", Font::Thin);
	int top = firstInkRow(one, 0);
	ASSERT_GE(top, 0);
	// The second line starts at row 110, so its ink starts 110 rows lower.
	int second = firstInkRow(two, 120);
	// The first cell fills rows 0 to 119, so the search from row 120 sees ink of the second line
	// alone, as long as top is at least 10.
	EXPECT_EQ(second, top + 110);

	// A leading tab moves the glyph 10 columns left, clipped at column 0.
	Composed plain = compose("l", Font::Thin);
	Composed tabbed = compose("\tl", Font::Thin);
	auto firstInkColumn = [](const Composed &c) {
		// Columns form the outer loop, so the first hit is the leftmost ink, whatever its row.
		for (int x = 0; x < c.w; x++)
		{
			for (int y = 0; y < c.h; y++)
			{
				if (c.rgba[((size_t)y * c.w + x) * 4 + 3] == 255)
				{
					return x;
				}
			}
		}
		return -1;
	};
	EXPECT_EQ(firstInkColumn(tabbed), std::max(0, firstInkColumn(plain) - 10));
}

// Where glyphs overlap, ink darkens what lies beneath down to black and
// alphas add up to opaque at most, pixel by pixel, in either font.
TEST(Fonts, OverlappingGlyphsDarkenAndSaturate)
{
	for (Font::Type font : {Font::Thin, Font::Thick})
	{
		bool thick = (font == Font::Thick);
		const int (*dims)[2] = thick ? ThickFont::asciiDimensions
		                             : ThinFont::asciiDimensions;
		const unsigned char *const *glyphs = thick ? ThickFont::asciis
		                                           : ThinFont::asciis;
		const int overlap = thick ? 15 : 10;
		// In the thin font '~' and '!' are 131 rows high against 120 for 'a' and 'm', so the text
		// mixes cell heights; the row loop below also stops at got.h.
		const std::string text = "Wavy~m!";
		Composed got = compose(text, font);
		ASSERT_GT(got.w, 0);

		std::vector<unsigned char> want((size_t)got.w * got.h * 4);
		for (size_t i = 0; i < want.size(); i++)
		{
			// White with zero alpha is neutral: the first glyph drawn over it keeps its own colour
			// and alpha.
			want[i] = (i % 4 == 3) ? 0 : 255;
		}
		int pen = 0;
		for (unsigned char c : text)
		{
			int gh = dims[c][0], gw = dims[c][1];
			for (int y = 0; y < gh && y < got.h; y++)
			{
				for (int x = 0; x < gw && pen + x < got.w; x++)
				{
					const unsigned char *src = glyphs[c] + ((size_t)y * gw + x) * 4;
					unsigned char *dst = &want[((size_t)y * got.w + pen + x) * 4];
					for (int ch = 0; ch < 3; ch++)
					{
						// The sum is taken in int before clamping. Ink of 120 over 120 gives 120 +
						// 120 - 255 = -15, stored as 0, while 200 over 150 gives 95.
						dst[ch] = (unsigned char)std::max(0, dst[ch] + src[ch] - 255);
					}
					dst[3] = (unsigned char)std::min(255, dst[3] + src[3]);
				}
			}
			// A thin 'a' moves the pen 58 - 10 = 48 columns, so the next glyph covers its last
			// ten.
			pen += gw - overlap;
		}
		// Comparing as a bool keeps a failure message down to the font's name instead of a dump of
		// all the bytes.
		EXPECT_TRUE(got.rgba == want) << (thick ? "thick" : "thin");
	}
}

TEST(Fonts, TextTexturesAreCachedByFontAndExactText)
{
	Library *lib = Library::getLibrary();
	int w = 0, h = 0, w2 = 0, h2 = 0;
	unsigned int thin = lib->loadText("Back", &w, &h, Font::Thin);
	unsigned int again = lib->loadText("Back", &w2, &h2, Font::Thin);
	unsigned int thick = lib->loadText("Back", &w2, &h2, Font::Thick);
	EXPECT_NE(thin, 0u);
	EXPECT_EQ(thin, again);
	EXPECT_NE(thin, thick);
	// Both thin loads returned the same texture and each one counts as a use.
	EXPECT_EQ(lib->textureCount(thin), 2);
	unsigned int found = 0;
	EXPECT_TRUE(lib->hasTexture("_thin__Back", found));
	EXPECT_EQ(found, thin);
	// A successful hasTexture() is paired with a drop, just like a load.
	lib->dropTexture(found);

	// An empty text is stored as a single space, 49 columns wide in the thin font, and so gets a
	// texture of 49 - 10 + 20 = 59 columns.
	unsigned int blank = lib->loadText("", &w, &h, Font::Thin);
	EXPECT_TRUE(lib->hasTexture("_thin__ ", found));
	EXPECT_EQ(found, blank);
	EXPECT_EQ(w, 49 - 10 + 20);
	// One drop for each use still open: two for the blank text, two for the thin one and one for
	// the thick one. The last drop removes the entry, as the final check shows.
	for (unsigned int id : {found, blank, thin, again, thick})
	{
		lib->dropTexture(id);
	}
	EXPECT_FALSE(lib->hasTexture("_thin__Back", found));
}

TEST(Fonts, DelayedTextIsSizedAtOnceAndRasterisedWhenDrawn)
{
	TestScene *scene = gui::freshScene();
	Text *t = new Text("Later", Font::Thin, true);
	EXPECT_EQ(t->texture(), 0u);
	EXPECT_TRUE(t->pending());
	// The size is known before any texture exists, so layout can rely on it while the text is
	// still pending.
	EXPECT_GT(t->textWidth(), 0);
	EXPECT_EQ(t->textHeight(), 120);
	// Sized as the text: w / 1800 of the window's height wide.
	EXPECT_NEAR(t->maximalWidth(), 2.0 * 1000 / 1600 * t->textWidth() / 1800,
	            1e-5);
	scene->addObject(t);
	gui::drawNow();
	EXPECT_NE(t->texture(), 0u);
	EXPECT_FALSE(t->pending());

	t->setText("Changed");
	EXPECT_EQ(t->text(), "Changed");
	EXPECT_TRUE(t->pending());

	Text wide("A rather long line of text", Font::Thin, true);
	double before = wide.maximalWidth();
	// The argument is a share of the window, which spans 2 device units, so 0.25 allows a width of
	// 0.5. A text that is already narrower keeps its width.
	wide.squishToWidth(0.25);
	EXPECT_NEAR(wide.maximalWidth(), std::min(before, 0.5), 1e-5);
}
