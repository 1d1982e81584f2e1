// Pop-up menus: their answers, where they open near the edges of the
// window, an empty menu, and clicks outside, all by pushed clicks.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "gui_support.h"
#include "toolkit/Menu.h"
#include "toolkit/TextButton.h"

namespace
{
	struct MenuAnswers : public ButtonResponder
	{
		virtual void buttonPressed(std::string tag, Button *button)
		{
			tags.push_back(tag);
			objects.push_back(button ? button->returnObject() : nullptr);
		}
		std::vector<std::string> tags;
		std::vector<void *> objects;
	};

	// Window rectangle in fractions of the window.
	struct Frac
	{
		double x0, y0, x1, y1;
		double cx() const { return (x0 + x1) / 2; }
		double cy() const { return (y0 + y1) / 2; }
	};

	Frac fracOf(Renderable *r)
	{
		glm::vec3 lo, hi;
		r->boundaries(&lo, &hi);
		return {(lo.x + 1) / 2, (1 - hi.y) / 2, (hi.x + 1) / 2, (1 - lo.y) / 2};
	}

	void clickAt(double fx, double fy, int button = SDL_BUTTON_LEFT)
	{
		int x = (int)(fx * 1600), y = (int)(fy * 1000);
		gui::pushMouse(SDL_MOUSEBUTTONDOWN, x, y, button);
		gui::pushMouse(SDL_MOUSEBUTTONUP, x, y, button);
		Window::tick();
	}

	Menu *fileMenu(TestScene *scene, ButtonResponder *to, std::string tag,
	               double x, double y)
	{
		Menu *m = new Menu(scene, to, tag);
		m->addOption("Save", "save");
		m->addOption("Options", "options");
		m->addOption("Quit");
		m->setup(x, y, 1);
		scene->setModal(m);
		Window::tick();
		return m;
	}
}

TEST(Menus, AnswerIsTheOptionTagOrTheMenuTagJoinedToIt)
{
	struct Case
	{
		std::string menuTag;
		int option;
		std::string answer;
	} cases[] = {
		{"", 0, "save"},
		{"file", 0, "file_save"},
		{"file", 1, "file_options"},
		{"", 2, "Quit"}, // an option without a tag answers its text
	};

	for (const Case &c : cases)
	{
		TestScene *scene = gui::freshScene();
		MenuAnswers answers;
		Menu *m = fileMenu(scene, &answers, c.menuTag, 0.3, 0.2);
		Frac f = fracOf(m->options()[c.option]);
		clickAt(f.cx(), f.cy());
		EXPECT_EQ(answers.tags, std::vector<std::string>{c.answer}) << c.answer;
		EXPECT_EQ(scene->modal(), nullptr);
		EXPECT_TRUE(scene->tags.empty());
	}
}

TEST(Menus, WithoutResponderTheSceneAnswersAndOptionsCarryTheReturnObject)
{
	TestScene *scene = gui::freshScene();
	int about = 0;
	Menu *m = new Menu(scene, nullptr, "item");
	m->setReturnObject(&about);
	m->addOption("rename");
	m->setup(0.5, 0.5, 1);
	scene->setModal(m);
	Window::tick();
	Frac f = fracOf(m->options()[0]);
	clickAt(f.cx(), f.cy());
	ASSERT_EQ(scene->tags, std::vector<std::string>{"item_rename"});
}

TEST(Menus, OptionsOpenBelowTheAnchorAndAwayFromTheEdges)
{
	TestScene *scene = gui::freshScene();
	MenuAnswers answers;

	// Opening down and to the right: first row centred 0.04 below the
	// point, the option's left edge 0.02 to its right.
	Menu *m = fileMenu(scene, &answers, "", 0.3, 0.2);
	Frac first = fracOf(m->options()[0]);
	Frac second = fracOf(m->options()[1]);
	EXPECT_NEAR(first.cy(), 0.24, 0.004);
	EXPECT_NEAR(second.cy(), 0.28, 0.004);
	EXPECT_NEAR(first.x0, 0.32, 0.004);
	Frac box = fracOf(m);
	EXPECT_NEAR(box.x0, 0.3, 0.002);
	EXPECT_NEAR(box.y0, 0.2, 0.002);
	EXPECT_NEAR(box.y1 - box.y0, 0.12 + 0.025, 0.003);
	gui::drawNow();
	EXPECT_GT(gui::inkPixels((int)(first.x0 * 1600), (int)(first.y0 * 1000),
	                         (int)(first.x1 * 1600), (int)(first.y1 * 1000)),
	          50);
	m->hide();

	// Near the right edge it opens to the left of the point.
	Menu *left = fileMenu(scene, &answers, "", 0.95, 0.2);
	for (TextButton *o : left->options())
	{
		EXPECT_LT(fracOf(o).x1, 0.95);
	}
	EXPECT_NEAR(fracOf(left).x1, 0.95, 0.002);
	left->hide();

	// Near the bottom with three options it opens upwards, its last
	// option centred 0.02 above the point.
	Menu *up = fileMenu(scene, &answers, "", 0.3, 0.98);
	EXPECT_NEAR(fracOf(up->options()[2]).cy(), 0.96, 0.004);
	// The box grows upwards from the point.
	EXPECT_LT(fracOf(up).y0, 0.98 - 0.12);
	EXPECT_LT(fracOf(up).y1, 0.99);
	EXPECT_LT(fracOf(up->options()[0]).cy(), fracOf(up->options()[2]).cy());
	up->hide();
	EXPECT_TRUE(answers.tags.empty());
}

TEST(Menus, AnEmptyMenuShowsItsSmallBoxAndAnswersNothing)
{
	TestScene *scene = gui::freshScene();
	MenuAnswers answers;
	Menu *m = new Menu(scene, &answers, "none");
	m->setup(0.5, 0.5, 1);
	scene->setModal(m);
	Window::tick();
	Frac box = fracOf(m);
	EXPECT_NEAR(box.x1 - box.x0, 0.025, 0.002);
	EXPECT_NEAR(box.y1 - box.y0, 0.025, 0.002);
	clickAt(box.cx(), box.cy());
	EXPECT_EQ(scene->modal(), m);
	EXPECT_TRUE(answers.tags.empty());
}

TEST(Menus, ClickingOutsideClosesWithoutAnAnswerButARightClickDoesNot)
{
	TestScene *scene = gui::freshScene();
	MenuAnswers answers;
	Menu *m = fileMenu(scene, &answers, "file", 0.3, 0.2);
	clickAt(0.8, 0.8, SDL_BUTTON_RIGHT);
	EXPECT_EQ(scene->modal(), m);
	clickAt(0.8, 0.8);
	EXPECT_EQ(scene->modal(), nullptr);
	Window::tick();
	EXPECT_TRUE(answers.tags.empty());
	EXPECT_TRUE(scene->tags.empty());

	// Escape closes a menu the same way.
	fileMenu(scene, &answers, "file", 0.3, 0.2);
	SDL_Event e{};
	e.type = SDL_KEYUP;
	e.key.keysym.sym = SDLK_ESCAPE;
	SDL_PushEvent(&e);
	Window::tick();
	EXPECT_EQ(scene->modal(), nullptr);
	EXPECT_TRUE(answers.tags.empty());
}

TEST(Menus, OptionLimitsAddToTheValuesGiven)
{
	TestScene *scene = gui::freshScene();
	Menu m(scene, nullptr, "");
	TextButton *a = m.addOption("short");
	TextButton *b = m.addOption("a much longer option");
	double w = 0.01, h = 1;
	m.optionLimits(w, h);
	EXPECT_DOUBLE_EQ(w, b->maximalWidth());
	EXPECT_GT(w, a->maximalWidth());
	EXPECT_NEAR(h, 1.08, 1e-12);
}
