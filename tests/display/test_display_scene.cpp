/*
 * Compares what reaches the window with where the atoms should be. A Shown loads a structure and
 * opens a display on it, onScreen gives the expected window points, and frames, the floating label
 * or the object count give the result. The drawing test sets a frame with the molecule against one
 * without it, while the other two push mouse events. Those events are handled in later frames, so
 * settle has to run between an event and its checks.
 */
#include "gui_support.h"
#include "test_display_scene_support.h"

#include "core/atoms/Atom.h"
#include "core/atoms/AtomContent.h"
#include "core/atoms/BondTorsion.h"
#include "core/engine/PositionRefinery.h"
#include "core/entities/Model.h"
#include "display/Display.h"
#include "display/DisplayUnit.h"
#include "display/GuiAtom.h"
#include "display/GuiBalls.h"
#include "display/model_display.h"
#include "toolkit/FloatingText.h"
#include "toolkit/TextButton.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
struct Drawn
{
	const char *file;
	int minAtoms;
};

class DisplayDraws : public ::testing::TestWithParam<Drawn> {};
}

TEST_P(DisplayDraws, MoleculeFillsItsProjectedBoxWithNitrogenBlue)
{
	Shown s(GetParam().file);
	Display *d = s.display;
	ASSERT_GE((int)s.drawing()->atoms().size(), GetParam().minAtoms);
	EXPECT_FALSE(d->alwaysRender()) << "frames only when something changed";

	// Where the atoms land on screen.
	glm::vec2 lo(1e9f), hi(-1e9f);
	// The bounds start inverted, so the first atom replaces both; with no atoms hi would stay
	// below lo and the size checks would stop the test.
	for (Atom *a : s.drawing()->atoms())
	{
		glm::vec2 q = onScreen(d, a->initialPosition());
		lo = glm::min(lo, q);
		hi = glm::max(hi, q);
	}
	// A large molecule reaches beyond the window.
	lo = glm::max(lo, glm::vec2(0.f));
	hi = glm::min(hi, glm::vec2(Window::_width - 1, Window::_height - 1));
	const glm::vec2 size = hi - lo;
	ASSERT_GT(size.x, 100);
	ASSERT_GT(size.y, 100);

	Frame shown = Frame::grab();
	// The order matters: stopGui takes the drawings away, so the second frame holds what else is
	// in the window and cancels it out of the comparison.
	d->stopGui();
	Frame background = Frame::grab();

	// Pixels that differ from the background, and the box they span.
	glm::ivec2 dlo(1 << 30), dhi(-1);
	int differing = 0, nitrogen = 0, oxygen = 0;
	for (int y = 0; y < Window::_height; y++)
	{
		for (int x = 0; x < Window::_width; x++)
		{
			const unsigned char *a = shown.at(x, y), *b = background.at(x, y);
			// The limit is on the sum over red, green and blue: a change of 8 in each gives 24 and
			// counts as background, 9 in each gives 27 and counts as drawn.
			if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) <= 24)
			{
				continue;
			}
			differing++;
			dlo = glm::min(dlo, glm::ivec2(x, y));
			dhi = glm::max(dhi, glm::ivec2(x, y));
			// (0.5, 0.5, 1.4) through the sprite: blue saturates, red and
			// green stay equal at about half.
			if (a[2] > 200 && std::abs(a[0] - a[1]) < 16 && a[0] > 60 && a[0] < 170)
			{
				nitrogen++;
			}
			if (a[0] > 200 && std::abs(a[1] - a[2]) < 16 && a[1] > 60 && a[1] < 170)
			{
				oxygen++;
			}
		}
	}

	// The drawing covers the atoms' box, balls' radius aside, and no more.
	const float slack = 0.06f * std::max(size.x, size.y) + 12;
	// For a box 500 pixels on its longer side the slack is 0.06 * 500 + 12 = 42 pixels at each
	// edge.
	EXPECT_NEAR(dlo.x, lo.x, slack);
	EXPECT_NEAR(dlo.y, lo.y, slack);
	EXPECT_NEAR(dhi.x, hi.x, slack);
	EXPECT_NEAR(dhi.y, hi.y, slack);
	// Gaps between balls are allowed for: a 400 by 300 box needs more than 18000 changed pixels.
	EXPECT_GT(differing, 0.15 * size.x * size.y);
	EXPECT_GT(nitrogen, 200);
	EXPECT_GT(oxygen, 200);
}

INSTANTIATE_TEST_SUITE_P(Structures, DisplayDraws,
                         ::testing::Values(Drawn{"1ubi.pdb", 600},
                                           Drawn{"1tii.pdb", 5000}),
                         [](const ::testing::TestParamInfo<Drawn> &info)
                         {
	                         return std::string(info.param.file).substr(0, 4);
                         });

TEST(DisplayScene, HoverOverABallLabelsItsAtomAndEmptySpaceTakesTheLabelAway)
{
	Shown s("1ubi.pdb");
	Display *d = s.display;
	std::vector<Atom *> visible = atomsFoundAtTheirPlace(d);
	ASSERT_GT(visible.size(), 100u);

	// Both come from atoms whose own ball is on top at their place; over a hidden atom the label
	// would name the ball in front.
	Atom *first = visible[visible.size() / 3];
	Atom *second = visible[2 * visible.size() / 3];
	const size_t unlabelled = d->objectCount();
	for (Atom *atom : {first, second})
	{
		glm::vec2 q = onScreen(d, atom->derivedPosition());
		gui::pushMouse(SDL_MOUSEMOTION, (int)q.x, (int)q.y);
		settle(2);
		ASSERT_NE(d->floatingText(), nullptr) << atom->desc();
		EXPECT_EQ(d->floatingText()->text(), atom->desc());
		EXPECT_TRUE(d->hasObject(d->floatingText()));
		// The second label takes the first one's place.
		EXPECT_EQ(d->objectCount(), unlabelled + 1);
	}

	// The label shown again stays.
	FloatingText *label = d->floatingText();
	Renderable *asObject = label;
	d->supplyFloatingText(label);
	EXPECT_EQ(d->floatingText(), label);
	EXPECT_TRUE(d->hasObject(asObject));

	gui::pushMouse(SDL_MOUSEMOTION, 20, Window::_height / 2);
	settle(2);
	EXPECT_EQ(d->floatingText(), nullptr);
	EXPECT_FALSE(d->hasObject(asObject));
	// Nothing under the pointer and no label: nothing happens.
	const size_t objects = d->objectCount();
	d->interactedWithNothing(false, true);
	EXPECT_EQ(d->objectCount(), objects);
}

TEST(DisplayScene, LeftDragTurnsThePicture)
{
	Shown s("1ubi.pdb");
	Display *d = s.display;
	Frame before = Frame::grab();
	glm::vec2 c = onScreen(d, s.group()->initialCentre());
	const int x = (int)c.x, y = (int)c.y;
	gui::pushMouse(SDL_MOUSEMOTION, x, y);
	gui::pushMouse(SDL_MOUSEBUTTONDOWN, x, y, SDL_BUTTON_LEFT);
	// Six moves of (30, 10) end at (x + 180, y + 60), where the button is released, so the release
	// adds no travel of its own.
	for (int step = 1; step <= 6; step++)
	{
		gui::pushMouse(SDL_MOUSEMOTION, x + 30 * step, y + 10 * step);
	}
	gui::pushMouse(SDL_MOUSEBUTTONUP, x + 180, y + 60, SDL_BUTTON_LEFT);
	settle();
	Frame after = Frame::grab();
	EXPECT_GT(after.differences(before), 5000);
	// Turned about the molecule's centre: it stays where it was.
	glm::vec2 c2 = onScreen(d, s.group()->initialCentre());
	EXPECT_NEAR(c2.x, c.x, 2);
	EXPECT_NEAR(c2.y, c.y, 2);
}
