// Dialogs as the user meets them: answers by pushed clicks and keys, the
// layout of their texts and buttons, what clicks outside do, the quit
// question behind Escape, and dialogs asked for while one is open.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "gui_support.h"
#include "toolkit/AskMultipleChoice.h"
#include "toolkit/AskYesNo.h"
#include "toolkit/BadChoice.h"
#include "toolkit/Menu.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"

namespace
{
	struct Answers : public ButtonResponder
	{
		virtual void buttonPressed(std::string tag, Button *button)
		{
			tags.push_back(tag);
			buttons.push_back(button);
		}
		std::vector<std::string> tags;
		std::vector<Button *> buttons;
	};

	struct Extent
	{
		int x0, y0, x1, y1;
		glm::ivec2 centre() const
		{
			return {(x0 + x1) / 2, (y0 + y1) / 2};
		}
		int width() const
		{
			return x1 - x0;
		}
	};

	Extent extentOf(Renderable *r)
	{
		glm::vec3 lo, hi;
		r->boundaries(&lo, &hi);
		glm::ivec2 a = gui::toWindow(glm::vec3(lo.x, hi.y, 0));
		glm::ivec2 b = gui::toWindow(glm::vec3(hi.x, lo.y, 0));
		return {a.x, a.y, b.x, b.y};
	}

	void clickAt(int x, int y, int button = SDL_BUTTON_LEFT)
	{
		gui::pushMouse(SDL_MOUSEBUTTONDOWN, x, y, button);
		gui::pushMouse(SDL_MOUSEBUTTONUP, x, y, button);
		Window::tick();
	}

	void pushKey(int sym, bool down)
	{
		SDL_Event e{};
		e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
		e.key.keysym.sym = sym;
		SDL_PushEvent(&e);
	}

	void pressKey(int sym)
	{
		pushKey(sym, true);
		pushKey(sym, false);
		Window::tick();
	}

	std::string textOf(Renderable *r)
	{
		Text *t = dynamic_cast<Text *>(r);
		return t ? t->text() : "";
	}

	// Counts its own destruction, so a test sees when the scene frees it.
	struct CountedBadChoice : public BadChoice
	{
		CountedBadChoice(Scene *s, std::string m, int *gone)
		: BadChoice(s, m), _gone(gone) {}
		~CountedBadChoice()
		{
			(*_gone)++;
		}
		int *_gone;
	};
}

TEST(Dialogs, YesNoAnswersThePressedChoiceJoinedToItsTag)
{
	struct Case
	{
		glm::ivec2 at;
		std::string answer;
	} cases[] = {{{1120, 650}, "yes_quit"}, {{480, 650}, "no_quit"}};

	for (const Case &c : cases)
	{
		TestScene *scene = gui::freshScene();
		Answers answers;
		AskYesNo *ask = new AskYesNo(scene, "Remove the model?", "quit", &answers);
		scene->setModal(ask);
		Window::tick();

		// The buttons sit at (0.3, 0.65) and (0.7, 0.65) of the window.
		Extent no = extentOf(ask->objects()[1]);
		Extent yes = extentOf(ask->objects()[2]);
		EXPECT_NEAR(no.centre().x, 480, 2);
		EXPECT_NEAR(yes.centre().x, 1120, 2);
		EXPECT_NEAR(yes.centre().y, 650, 2);
		EXPECT_EQ(textOf(ask->objects()[2]), "Yes");

		clickAt(c.at.x, c.at.y);
		EXPECT_EQ(answers.tags, std::vector<std::string>{c.answer});
		EXPECT_EQ(answers.buttons, std::vector<Button *>{nullptr});
		EXPECT_EQ(scene->modal(), nullptr);
		EXPECT_TRUE(scene->tags.empty());
	}
}

TEST(Dialogs, QuestionWiderThanTheBoxIsSqueezedToNinetyPercent)
{
	TestScene *scene = gui::freshScene();
	Answers answers;
	std::string longQuestion(80, 'W');
	AskYesNo *wide = new AskYesNo(scene, longQuestion, "q", &answers);
	Text reference(longQuestion, Font::Thin);
	// Unsqueezed, the question would be wider than the 0.6 box.
	ASSERT_GT(reference.maximalWidth() / 2, 0.6);
	EXPECT_NEAR(wide->question()->maximalWidth() / 2, 0.6 * 0.9, 1e-4);

	AskYesNo *narrow = new AskYesNo(scene, "Sure?", "q", &answers);
	Text same("Sure?", Font::Thin);
	EXPECT_NEAR(narrow->question()->maximalWidth(), same.maximalWidth(), 1e-6);

	scene->setModal(wide);
	gui::drawNow();
	Extent e = extentOf(wide->question());
	EXPECT_NEAR(e.width(), 0.54 * 1600, 3);
	EXPECT_NEAR(e.centre().x, 800, 2);
	EXPECT_NEAR(e.centre().y, 450, 2);
	EXPECT_GT(gui::inkPixels(e.x0, e.y0, e.x1, e.y1), 500);
	delete narrow;
}

TEST(Dialogs, MultipleChoiceAnswersItsTagFirstAndListsChoicesDownwards)
{
	TestScene *scene = gui::freshScene();
	Answers answers;
	AskMultipleChoice *ask = new AskMultipleChoice(scene, "Export how?",
	                                               "format", &answers);
	TextButton *one = ask->addChoice("One file", "single");
	TextButton *per = ask->addChoice("Per structure", "per_structure");
	scene->setModal(ask);
	// The pointer rests off the dialog: a hovered choice grows by 1.1
	// about its centre, and the server's pointer may start on a row.
	SDL_WarpMouseInWindow(Window::_window, 100, 100);
	gui::pushMouse(SDL_MOUSEMOTION, 100, 100, 0);
	Window::tick();

	// Left edges at x 0.35; rows at y 0.43 and 0.50.
	Extent a = extentOf(one), b = extentOf(per);
	EXPECT_NEAR(a.x0, 560, 2);
	EXPECT_NEAR(b.x0, 560, 2);
	EXPECT_NEAR(a.centre().y, 430, 2);
	EXPECT_NEAR(b.centre().y, 500, 2);

	// Outside: a multiple choice stays open.
	clickAt(100, 100);
	EXPECT_EQ(scene->modal(), ask);

	clickAt(b.centre().x, b.centre().y);
	EXPECT_EQ(answers.tags, std::vector<std::string>{"format_per_structure"});
	EXPECT_EQ(scene->modal(), nullptr);
}

TEST(Dialogs, BadChoiceShowsItsMessageAnswersNobodyAndIsFreedAfterOK)
{
	TestScene *scene = gui::freshScene();
	int gone = 0;
	CountedBadChoice *bad = new CountedBadChoice(scene,
	    "Could not open kelvo.json for writing", &gone);
	scene->setModal(bad);
	gui::drawNow();

	Extent msg = extentOf(bad->messageText());
	EXPECT_NEAR(msg.centre().x, 800, 2);
	EXPECT_NEAR(msg.centre().y, 500, 2);
	EXPECT_GT(gui::inkPixels(msg.x0, msg.y0, msg.x1, msg.y1), 300);
	// The shade dims the paper around the box.
	auto dimmed = gui::pixelAt(100, 100);
	EXPECT_FALSE(gui::isPaper(dimmed));
	EXPECT_LT(dimmed[0], 160);

	// Outside, Escape: neither closes it.
	clickAt(100, 900);
	pressKey(SDLK_ESCAPE);
	EXPECT_EQ(scene->modal(), bad);

	clickAt(800, 650);
	EXPECT_EQ(scene->modal(), nullptr);
	EXPECT_TRUE(scene->tags.empty());
	Window::tick();
	EXPECT_EQ(gone, 1);
	gui::drawNow();
	EXPECT_TRUE(gui::isPaper(gui::pixelAt(100, 100)));
}

TEST(Dialogs, KeysMoveTheFocusWithinTheDialogAndReturnChoosesIt)
{
	TestScene *scene = gui::freshScene();
	TextButton *behind = new TextButton("Behind", scene);
	behind->setReturnTag("behind");
	behind->setCentre(0.5, 0.9);
	scene->addObject(behind);

	Answers answers;
	scene->setModal(new AskYesNo(scene, "Proceed?", "go", &answers));
	Window::tick();
	pressKey(SDLK_TAB);
	pressKey(SDLK_TAB);
	pressKey(SDLK_TAB);
	pressKey(SDLK_RETURN);
	ASSERT_EQ(answers.tags.size(), 1u);
	EXPECT_TRUE(answers.tags[0] == "no_go" || answers.tags[0] == "yes_go");
	EXPECT_TRUE(scene->tags.empty());
}

TEST(Dialogs, EscapeAsksToQuitASecondEscapeClosesAndYesEndsTheLoop)
{
	TestScene *scene = gui::freshScene();
	pressKey(SDLK_ESCAPE);
	AskYesNo *ask = dynamic_cast<AskYesNo *>(scene->modal());
	ASSERT_NE(ask, nullptr);
	EXPECT_EQ(textOf(ask->question()), "Are you sure you want to quit?");
	gui::drawNow();
	Extent q = extentOf(ask->question());
	EXPECT_GT(gui::inkPixels(q.x0, q.y0, q.x1, q.y1), 300);

	pressKey(SDLK_ESCAPE);
	EXPECT_EQ(scene->modal(), nullptr);

	// Outside the quit question closes it too, without an answer.
	pressKey(SDLK_ESCAPE);
	ASSERT_NE(scene->modal(), nullptr);
	clickAt(100, 900);
	EXPECT_EQ(scene->modal(), nullptr);
	EXPECT_TRUE(scene->tags.empty());

	pressKey(SDLK_ESCAPE);
	gui::pushMouse(SDL_MOUSEBUTTONDOWN, 1120, 650);
	gui::pushMouse(SDL_MOUSEBUTTONUP, 1120, 650);
	EXPECT_FALSE(Window::tick());
	EXPECT_EQ(scene->tags, std::vector<std::string>{"yes_quit"});
}

TEST(Dialogs, ADialogAskedForWhileOneIsOpenIsShownAfterIt)
{
	TestScene *scene = gui::freshScene();
	Answers answers;
	AskYesNo *first = new AskYesNo(scene, "First?", "first", &answers);
	BadChoice *second = new BadChoice(scene, "Second message");
	scene->setModal(first);
	scene->setModal(second);
	EXPECT_EQ(scene->modal(), first);
	EXPECT_EQ(scene->waitingModals(), 1u);

	Window::tick();
	clickAt(1120, 650);
	EXPECT_EQ(answers.tags, std::vector<std::string>{"yes_first"});
	EXPECT_EQ(scene->modal(), second);
	gui::drawNow();
	Extent msg = extentOf(second->messageText());
	EXPECT_GT(gui::inkPixels(msg.x0, msg.y0, msg.x1, msg.y1), 300);

	clickAt(800, 650);
	EXPECT_EQ(scene->modal(), nullptr);
	EXPECT_EQ(scene->waitingModals(), 0u);
}

TEST(Dialogs, ConvCoordsMapsBoxFractionsToTheWindow)
{
	TestScene *scene = gui::freshScene();
	BadChoice bad(scene, "x");
	double x = 0, y = 1;
	bad.conv_coords(&x, &y);
	EXPECT_DOUBLE_EQ(x, 0.2);
	EXPECT_DOUBLE_EQ(y, 0.7);
	x = 0.5, y = 0.5;
	bad.conv_coords(&x, &y);
	EXPECT_DOUBLE_EQ(x, 0.5);
	EXPECT_DOUBLE_EQ(y, 0.5);
}
