/*
 * Shows a row of four atoms in a real display and checks what a user would see and point at: pixel
 * colours, the index picked at a point, and the floating label. Row holds the atoms and their
 * bonds, and ShownBalls puts them on screen and takes them off again. An atom's position is
 * projected either to device coordinates, for checkIndex(), or to window pixels, for reading
 * colours and placing the mouse. After a change, the window has to tick and draw before pixels or
 * picks are compared.
 */
#include "gui_support.h"

#include <memory>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/BondLength.h"
#include "display/Display.h"
#include "display/GuiAtom.h"
#include "display/GuiBalls.h"
#include "toolkit/FloatingText.h"

namespace
{
// Four atoms of one residue, 6 A apart in a row about the origin, bonded
// in a row: far enough apart on screen to hover one at a time.
struct Row
{
	// Declared before the group, so destroyed after it: the group is handed bare pointers to these
	// atoms.
	std::vector<std::unique_ptr<Atom>> atoms;
	AtomGroup group;

	Row()
	{
		const char *names[] = {"N", "CA", "OG", "SG"};
		const char *elements[] = {"N", "C", "O", "S"};
		for (int i = 0; i < 4; i++)
		{
			auto a = std::make_unique<Atom>("CYS", names[i]);
			a->setElementSymbol(elements[i]);
			a->setChain("B");
			a->setResidueId("12");
			// Gives x = -9, -3, 3 and 9, so the row is centred on zero.
			a->setInitialPosition(glm::vec3(6.f * i - 9, 0, 0));
			group.add(a.get());
			atoms.push_back(std::move(a));
		}
		// No pointer to the bonds made below is kept here, so ownership has to be settled on the
		// group.
		group.setOwnsBondstraints(true);
		for (int i = 1; i < 4; i++)
		{
			new BondLength(&group, atoms[i - 1].get(), atoms[i].get(), 1.5);
		}
	}
};

struct ShownBalls
{
	// Held by value, so it is destroyed only after the destructor's body has cleared the scene.
	Row row;
	Display *display = nullptr;
	GuiAtom *atoms = nullptr;

	ShownBalls()
	{
		display = new Display(nullptr);
		gui::showInstead(display);
		atoms = new GuiAtom();
		atoms->watchAtoms(&row.group);
		atoms->startBackgroundWatch();
		atoms->balls()->setDisplay(display);
		display->addObject(atoms);
		display->addIndexResponder(atoms->balls());
		display->registerPosition(row.group.initialCentre());
		for (int i = 0; i < 3; i++)
		{
			Window::tick();
		}
		gui::drawNow();
	}

	~ShownBalls()
	{
		// The display, its drawing and the watch thread go before the atoms.
		gui::freshScene();
	}

	// Projects a model position and divides by w; what is in view lands between -1 and 1 in x and
	// y.
	glm::vec3 ndc(glm::vec3 p)
	{
		glm::vec4 c = display->projectionMatrix() * display->modelMatrix()
		              * glm::vec4(p, 1);
		return glm::vec3(c) / c.w;
	}

	// Uses the initial position, so it does not follow an atom whose derived position has been
	// moved.
	glm::ivec2 pixelOf(int i)
	{
		return gui::toWindow(ndc(row.atoms[i]->initialPosition()));
	}

	// Non-paper pixels near the middle of the segment from a to b.
	int inkBetween(glm::ivec2 a, glm::ivec2 b)
	{
		// The row runs along x, so a column of five pixels still meets a bond line that lies up to
		// two pixels off the rounded middle. The result is 0 to 5.
		glm::ivec2 gap((a.x + b.x) / 2, (a.y + b.y) / 2);
		int inked = 0;
		for (int dy = -2; dy <= 2; dy++)
		{
			inked += !gui::isPaper(gui::pixelAt(gap.x, gap.y + dy));
		}
		return inked;
	}

	// The motion event is only queued by the push; the tick lets the window handle it, so the
	// label can be checked on return.
	void hover(glm::ivec2 p)
	{
		gui::pushMouse(SDL_MOUSEMOTION, p.x, p.y);
		Window::tick();
	}
};
}

TEST(Balls, AtomsAreDrawnInTheirElementColoursAndPickedByIndex)
{
	ShownBalls s;
	struct Case
	{
		int atom;
		const char *what;
		// A plain function pointer, so the lambdas below cannot capture anything.
		bool (*looks)(std::array<int, 3>);
	} cases[] = {
		{0, "nitrogen blue",
		 [](std::array<int, 3> c) { return c[2] > c[0] + 40 && c[2] > c[1] + 40; }},
		{1, "carbon grey",
		 [](std::array<int, 3> c) { return std::abs(c[0] - c[2]) < 20 && c[0] < 200; }},
		{2, "oxygen red",
		 [](std::array<int, 3> c) { return c[0] > c[2] + 40 && c[0] > c[1] + 40; }},
		{3, "sulphur yellow",
		 [](std::array<int, 3> c) { return c[0] > c[2] + 40 && c[1] > c[2] + 40; }},
	};

	for (const Case &c : cases)
	{
		glm::ivec2 p = s.pixelOf(c.atom);
		std::array<int, 3> colour = gui::pixelAt(p.x, p.y);
		EXPECT_TRUE(c.looks(colour)) << c.what << ": " << colour[0] << " "
		                             << colour[1] << " " << colour[2];
		glm::vec3 n = s.ndc(s.row.atoms[c.atom]->initialPosition());
		// The picked index is the atom's place in the row, which relies on atoms joining the group
		// and the vector in the same order.
		EXPECT_EQ(s.display->checkIndex(n.x, n.y), c.atom) << c.what;
	}

	// Outside multi-position mode the bond lines are not drawn.
	glm::ivec2 a = s.pixelOf(1), b = s.pixelOf(2);
	EXPECT_EQ(s.inkBetween(a, b), 0);
}

TEST(Balls, HoverLabelsTheAtomUnderThePointerAndFollowsItsMoves)
{
	ShownBalls s;
	s.hover(s.pixelOf(0));
	FloatingText *label = s.display->floatingText();
	ASSERT_NE(label, nullptr);
	EXPECT_EQ(label->text(), "B-CYS12:N");

	// The label leaves its ball uncovered: moving over it keeps a label.
	gui::drawNow();
	s.hover(s.pixelOf(0) + glm::ivec2(1, -1));
	ASSERT_NE(s.display->floatingText(), nullptr);
	EXPECT_EQ(s.display->floatingText()->text(), "B-CYS12:N");
	std::array<int, 3> ball = gui::pixelAt(s.pixelOf(0).x, s.pixelOf(0).y);
	EXPECT_GT(ball[2], ball[0] + 40) << "the ball is still seen";

	s.hover(s.pixelOf(3));
	ASSERT_NE(s.display->floatingText(), nullptr);
	EXPECT_EQ(s.display->floatingText()->text(), "B-CYS12:SG");

	// Window y grows downwards, so this is 200 pixels below the last ball, clear of the whole row.
	glm::ivec2 empty = s.pixelOf(3) + glm::ivec2(0, 200);
	s.hover(empty);
	EXPECT_EQ(s.display->floatingText(), nullptr);

	// A ball moved by the watch thread is found where it now is.
	s.row.atoms[0]->setDerivedPosition(glm::vec3(-9, 6, 0));
	// The watch thread passes the move on at no fixed moment, so each try draws again before
	// picking.
	ASSERT_TRUE(gui::tickUntil([&]
	{
		gui::drawNow();
		glm::vec3 n = s.ndc(glm::vec3(-9, 6, 0));
		return s.display->checkIndex(n.x, n.y) == 0;
	}));
	// pixelOf(0) would still point at the old place, so the new position is projected directly.
	s.hover(gui::toWindow(s.ndc(glm::vec3(-9, 6, 0))));
	ASSERT_NE(s.display->floatingText(), nullptr);
	EXPECT_EQ(s.display->floatingText()->text(), "B-CYS12:N");
}

TEST(Balls, MultiPositionModeDrawsBondLinesInsteadOfBalls)
{
	ShownBalls s;
	s.atoms->setMultiBond(true);
	// The condition is never true, so this just keeps the window ticking until the time limit.
	gui::tickUntil([] { return false; }, 100);
	gui::drawNow();
	glm::ivec2 a = s.pixelOf(1), b = s.pixelOf(2);
	EXPECT_GT(s.inkBetween(a, b), 0) << "a grey bond line";
	std::array<int, 3> line = gui::pixelAt((a.x + b.x) / 2, (a.y + b.y) / 2);
	EXPECT_LT(std::abs(line[0] - line[2]), 30) << "grey";

	for (int i = 0; i < 4; i++)
	{
		glm::vec3 n = s.ndc(s.row.atoms[i]->initialPosition());
		// With the balls gone nothing may be picked, which checkIndex() reports as -1.
		EXPECT_EQ(s.display->checkIndex(n.x, n.y), -1) << i;
	}
	glm::ivec2 p = s.pixelOf(0);
	std::array<int, 3> c = gui::pixelAt(p.x, p.y);
	EXPECT_FALSE(c[2] > c[0] + 40) << "no blue nitrogen ball";

	// Leaving the mode must bring picking back as well, not just the drawing.
	s.atoms->setMultiBond(false);
	gui::tickUntil([] { return false; }, 100);
	gui::drawNow();
	glm::vec3 n = s.ndc(s.row.atoms[0]->initialPosition());
	EXPECT_EQ(s.display->checkIndex(n.x, n.y), 0);
}
