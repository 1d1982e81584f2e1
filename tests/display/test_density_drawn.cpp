// A calculated map drawn as a surface in the display window.
#include "calculated_map.h"
#include "gui_support.h"
#include "test_display_scene_support.h"

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "display/Display.h"
#include "display/DisplayUnit.h"
#include "display/GuiDensity.h"
#include "maps/AtomMap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
// Lit density colour: any brightness of (0.5, 0.5, 0.8).
bool density_coloured(const unsigned char *p)
{
	// Blue over red is 0.8 / 0.5 = 1.6 at any brightness: (127, 127, 204) passes, as 1.6 * 127 is
	// 203.2. Red below 50 is refused, since the ratio says little in near-black pixels.
	int r = p[0], g = p[1], b = p[2];
	return r >= 50 && std::abs(r - g) <= 6 && std::abs(b - 1.6 * r) <= 10;
}

struct DensityPixels
{
	int count = 0;
	// The corners start inside out so that the first pixel sets both. With a count of zero they
	// mean nothing.
	glm::ivec2 lo = glm::ivec2(1 << 30);
	glm::ivec2 hi = glm::ivec2(-1);
};

DensityPixels density_pixels(const Frame &f)
{
	DensityPixels d;
	for (int y = 0; y < Window::_height; y++)
	{
		for (int x = 0; x < Window::_width; x++)
		{
			if (density_coloured(f.at(x, y)))
			{
				d.count++;
				d.lo = glm::min(d.lo, glm::ivec2(x, y));
				d.hi = glm::max(d.hi, glm::ivec2(x, y));
			}
		}
	}
	return d;
}

void save_frame(const Frame &f, const char *name)
{
	// Writes nothing unless the environment variable is set, so ordinary runs leave no files
	// behind.
	if (getenv("KELVO_SAVE_FRAMES") == nullptr)
	{
		return;
	}
	FILE *out = fopen(name, "wb");
	// Binary PPM: a text header, then three bytes a pixel, row by row.
	fprintf(out, "P6 %d %d 255\n", Window::_width, Window::_height);
	for (int y = 0; y < Window::_height; y++)
		for (int x = 0; x < Window::_width; x++)
			fwrite(f.at(x, y), 1, 3, out);
	fclose(out);
}
}

TEST(DensityDrawn, UbiquitinsCalculatedMapShowsAsASurfaceOverItsAtoms)
{
	Shown s("1ubi.pdb");
	Display *d = s.display;
	DisplayUnit *unit = d->units()[0];
	std::vector<Atom *> atoms = s.group()->atomVector();
	const Frame before = Frame::grab();
	// Pixels that already pass for density before any is shown; later counts are judged against
	// this.
	const DensityPixels none = density_pixels(before);

	// Kept for the whole test, because the unit is only passed the bare pointer.
	std::shared_ptr<AtomMap> map = calculated_map(atoms);
	unit->displayDensityFromAtoms();
	settle();
	EXPECT_EQ(Frame::grab().differences(before), 0) << "an empty surface draws nothing";

	unit->refreshDensity(map.get(), false);
	settle();
	const Frame shown = Frame::grab();
	save_frame(shown, "density_shown.ppm");
	const DensityPixels drawn = density_pixels(shown);
	EXPECT_GT(drawn.count, 20000);
	// The added one keeps the bound above zero when no pixel matched before.
	EXPECT_GT(drawn.count, 20 * (none.count + 1));

	// Where the atoms project.
	glm::vec2 lo(1e9f), hi(-1e9f);
	for (Atom *a : atoms)
	{
		glm::vec2 q = onScreen(d, a->initialPosition());
		lo = glm::min(lo, q);
		hi = glm::max(hi, q);
	}
	// The surface reaches beyond the atom centres, hence 40 pixels of slack on each side; the 70%
	// checks then rule out a small patch.
	EXPECT_GE(drawn.lo.x, lo.x - 40);
	EXPECT_GE(drawn.lo.y, lo.y - 40);
	EXPECT_LE(drawn.hi.x, hi.x + 40);
	EXPECT_LE(drawn.hi.y, hi.y + 40);
	EXPECT_GT(drawn.hi.x - drawn.lo.x, (hi.x - lo.x) * 0.7f);
	EXPECT_GT(drawn.hi.y - drawn.lo.y, (hi.y - lo.y) * 0.7f);

	// Two-sided, the calculated map has nothing below zero to colour apart.
	unit->refreshDensity(map.get(), true);
	settle();
	EXPECT_GT(density_pixels(Frame::grab()).count, 20000);

	unit->resetDensityMap();
	settle();
	EXPECT_EQ(unit->guiDensity, nullptr);
	// Not compared with zero, as the atoms' own pixels may match the colour.
	EXPECT_LE(density_pixels(Frame::grab()).count, none.count);
}
