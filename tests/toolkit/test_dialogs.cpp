// Dialogs as the user meets them: answers by pushed clicks and keys, the
// layout of their texts and buttons, what clicks outside do, the quit
// question behind Escape, dialogs asked for while one is open, and the
// text and range questions.
#include <cmath>
#include <stdexcept>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "gui_support.h"
#include "toolkit/AskForText.h"
#include "toolkit/AskMultipleChoice.h"
#include "toolkit/AskYesNo.h"
#include "toolkit/BadChoice.h"
#include "toolkit/ChooseRange.h"
#include "toolkit/DraggableImage.h"
#include "toolkit/Menu.h"
#include "toolkit/Slider.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"
#include "toolkit/TextEntry.h"

namespace
{
	// Records what a dialog answers. Tags, buttons and returns grow together, one entry per
	// answer; ranges grows only when the button is a ChooseRange. The stored button pointers may
	// outlive their dialogs, so tests compare them but don't follow them.
	struct Answers : public ButtonResponder
	{
		virtual void buttonPressed(std::string tag, Button *button)
		{
			tags.push_back(tag);
			buttons.push_back(button);
			/* a dialog is freed once it has answered: read it now */
			returns.push_back(button ? button->returnObject() : nullptr);
			// A null button is fine here: the cast of a null pointer gives null.
			if (ChooseRange *range = dynamic_cast<ChooseRange *>(button))
			{
				ranges.push_back({range->_min, range->_max});
			}
		}
		std::vector<std::string> tags;
		std::vector<Button *> buttons;
		std::vector<void *> returns;
		std::vector<std::pair<float, float>> ranges;
	};

	struct Extent
	{
		int x0, y0, x1, y1;
		glm::ivec2 centre() const
		{
			// Integer division can lose half a pixel, and toWindow truncates as well, which is why
			// the tests compare centres within 2 pixels.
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
		// Device y grows upwards, so the top left corner pairs the lowest x with the highest y. In
		// a 1600 by 1000 window, x from -0.5 to 0.5 and y from -0.25 to 0.25 become 400 to 1200
		// and 375 to 625.
		glm::ivec2 a = gui::toWindow(glm::vec3(lo.x, hi.y, 0));
		glm::ivec2 b = gui::toWindow(glm::vec3(hi.x, lo.y, 0));
		return {a.x, a.y, b.x, b.y};
	}

	void clickAt(int x, int y, int button = SDL_BUTTON_LEFT)
	{
		// Press and release are queued together and handled by the one tick below. The tick's
		// result is dropped, so a test that checks whether the loop ends has to push the events
		// itself.
		gui::pushMouse(SDL_MOUSEBUTTONDOWN, x, y, button);
		gui::pushMouse(SDL_MOUSEBUTTONUP, x, y, button);
		Window::tick();
	}

	void pushKey(int sym, bool down)
	{
		SDL_Event e{};
		e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
		// The modifier state is not set; a test that wants Shift pushes it as a key of its own
		// around the others.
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
		// Anything that is not a Text gives an empty string, so a wrong object fails the
		// comparison instead of crashing the test.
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
		// Not owned: it points at a counter local to the test, which has to outlive the dialog.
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
		// An answer closes the dialog, so each case starts with a scene and a responder of its
		// own.
		TestScene *scene = gui::freshScene();
		Answers answers;
		AskYesNo *ask = new AskYesNo(scene, "Remove the model?", "quit", &answers);
		scene->setModal(ask);
		Window::tick();

		// The buttons sit at (0.3, 0.65) and (0.7, 0.65) of the window.
		Extent no = extentOf(ask->objects()[1]);
		Extent yes = extentOf(ask->objects()[2]);
		// 0.3 of 1600 is 480, 0.7 of 1600 is 1120, and 0.65 of 1000 is 650; the clicks in the
		// cases use the same points.
		EXPECT_NEAR(no.centre().x, 480, 2);
		EXPECT_NEAR(yes.centre().x, 1120, 2);
		EXPECT_NEAR(yes.centre().y, 650, 2);
		EXPECT_EQ(textOf(ask->objects()[2]), "Yes");

		clickAt(c.at.x, c.at.y);
		// The choice comes first, then an underscore and the dialog's tag: "yes" and "quit" give
		// "yes_quit".
		EXPECT_EQ(answers.tags, std::vector<std::string>{c.answer});
		// The answer carries no button, so a responder has the tag alone to go by.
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
	// Never shown; it measures the natural width of the same text in the same font.
	Text reference(longQuestion, Font::Thin);
	// Unsqueezed, the question would be wider than the 0.6 box.
	ASSERT_GT(reference.maximalWidth() / 2, 0.6);
	EXPECT_NEAR(wide->question()->maximalWidth() / 2, 0.6 * 0.9, 1e-4);

	AskYesNo *narrow = new AskYesNo(scene, "Sure?", "q", &answers);
	Text same("Sure?", Font::Thin);
	// A question that fits keeps its natural width; squeezing never stretches a short one.
	EXPECT_NEAR(narrow->question()->maximalWidth(), same.maximalWidth(), 1e-6);

	scene->setModal(wide);
	gui::drawNow();
	Extent e = extentOf(wide->question());
	EXPECT_NEAR(e.width(), 0.54 * 1600, 3);
	EXPECT_NEAR(e.centre().x, 800, 2);
	EXPECT_NEAR(e.centre().y, 450, 2);
	EXPECT_GT(gui::inkPixels(e.x0, e.y0, e.x1, e.y1), 500);
	// This dialog was never handed to the scene, so the test frees it.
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
	// The queued motion tells the toolkit where the pointer is in the same tick, without waiting
	// for the server to report the warp.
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
	// Here the dialog's tag leads and the choice follows, the reverse of the order AskYesNo uses.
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
	// Not being paper could also mean a different colour; the limit on red shows that the point
	// really is darker.
	EXPECT_LT(dimmed[0], 160);

	// Outside, Escape: neither closes it.
	clickAt(100, 900);
	pressKey(SDLK_ESCAPE);
	EXPECT_EQ(scene->modal(), bad);

	// OK sits at (0.5, 0.65) of the window.
	clickAt(800, 650);
	EXPECT_EQ(scene->modal(), nullptr);
	EXPECT_TRUE(scene->tags.empty());
	// The answer closes the dialog at once but the object lives on until a later frame, so a tick
	// has to pass before the count is read. A count of 1 also shows that it is freed just once.
	Window::tick();
	EXPECT_EQ(gone, 1);
	gui::drawNow();
	EXPECT_TRUE(gui::isPaper(gui::pixelAt(100, 100)));
}

TEST(Dialogs, KeysMoveTheFocusWithinTheDialogAndReturnChoosesIt)
{
	TestScene *scene = gui::freshScene();
	// A button of the scene itself, there to catch focus that escapes from the dialog: if Return
	// chose it, "behind" would appear in the scene's tags.
	TextButton *behind = new TextButton("Behind", scene);
	behind->setReturnTag("behind");
	behind->setCentre(0.5, 0.9);
	scene->addObject(behind);

	Answers answers;
	scene->setModal(new AskYesNo(scene, "Proceed?", "go", &answers));
	Window::tick();
	pressKey(SDLK_TAB);
	pressKey(SDLK_TAB);
	// Three Tabs against two buttons take the focus past the last one, where it must stay inside
	// the dialog.
	pressKey(SDLK_TAB);
	pressKey(SDLK_RETURN);
	ASSERT_EQ(answers.tags.size(), 1u);
	// Either answer will do; the test fixes where the focus stays, not the button it starts from.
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

	// While the quit question is open, Escape closes it and does not ask a second time.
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
	// Pushed by hand instead of with clickAt, because the result of this very tick is checked:
	// false tells the main loop to end.
	EXPECT_FALSE(Window::tick());
	// The scene is the responder of its own quit question, so the answer lands in its tags.
	EXPECT_EQ(scene->tags, std::vector<std::string>{"yes_quit"});
}

TEST(Dialogs, ADialogAskedForWhileOneIsOpenIsShownAfterIt)
{
	TestScene *scene = gui::freshScene();
	Answers answers;
	AskYesNo *first = new AskYesNo(scene, "First?", "first", &answers);
	BadChoice *second = new BadChoice(scene, "Second message");
	scene->setModal(first);
	// The second request neither replaces the open dialog nor gets lost: it is counted as waiting
	// until the first one closes.
	scene->setModal(second);
	EXPECT_EQ(scene->modal(), first);
	EXPECT_EQ(scene->waitingModals(), 1u);

	Window::tick();
	clickAt(1120, 650);
	EXPECT_EQ(answers.tags, std::vector<std::string>{"yes_first"});
	// The same click that answers the first dialog brings up the second, with no further call to
	// setModal.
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
	// A local object, never given to the scene, so it is freed at the end of the test.
	BadChoice bad(scene, "x");
	double x = 0, y = 1;
	// Converts in place. The box spans 0.2 to 0.8 of the window across and 0.3 to 0.7 down, so the
	// fraction (0, 1) is its lower left corner at (0.2, 0.7), and the middle stays where it is.
	bad.conv_coords(&x, &y);
	EXPECT_DOUBLE_EQ(x, 0.2);
	EXPECT_DOUBLE_EQ(y, 0.7);
	x = 0.5, y = 0.5;
	bad.conv_coords(&x, &y);
	EXPECT_DOUBLE_EQ(x, 0.5);
	EXPECT_DOUBLE_EQ(y, 0.5);
}

namespace
{
	void typeText(const std::string &text)
	{
		for (char c : text)
		{
			// SDL's key symbols for printable ASCII equal the character codes, but letters exist
			// in lower case only. Pass lower case and hold Shift for capitals.
			pushKey(c, true);
			pushKey(c, false);
		}
		Window::tick();
	}

	struct CountedAskForText : public AskForText
	{
		CountedAskForText(Scene *s, ButtonResponder *r, int *gone)
		: AskForText(s, "File name to save to:", "export_csv", r,
		             TextEntry::Anything), _gone(gone) {}
		~CountedAskForText()
		{
			(*_gone)++;
		}
		int *_gone;
	};

	// Window point of a proportion along a slider's track.
	glm::ivec2 alongTrack(Slider *s, double p)
	{
		glm::vec2 tl = s->dot()->topLeftLimit();
		glm::vec2 size = s->dot()->boxLimit();
		// The track's limits are fractions of the window, and 1600 by 1000 is written in, so this
		// holds for that window size. Half way along a track that starts at 0.3 and is 0.4 wide is
		// 0.5, or x 800.
		return {(int)std::lround((tl.x + size.x * p) * 1600),
		        (int)std::lround((tl.y + size.y * 0.5) * 1000)};
	}

	// Where the dot sits along its track, 0 at the left end.
	double dotProportion(Slider *s)
	{
		glm::vec2 tl = s->dot()->topLeftLimit();
		glm::vec2 size = s->dot()->boxLimit();
		glm::vec3 c = s->dot()->centroid();
		// First turns device x into a fraction of the window, then into one of the track: a centre
		// at 0 is 0.5, and on a track from 0.3 with width 0.4 that is again 0.5.
		return ((c.x + 1) / 2 - tl.x) / size.x;
	}

	void dragDot(Slider *s, double to)
	{
		// Both ends are worked out before any event is queued, since the drag itself moves the
		// dot. The first motion puts the pointer on the dot before the press, so that the press
		// takes hold of it.
		glm::ivec2 from = gui::toWindow(s->dot()->centroid());
		glm::ivec2 at = alongTrack(s, to);
		gui::pushMouse(SDL_MOUSEMOTION, from.x, from.y, 0);
		gui::pushMouse(SDL_MOUSEBUTTONDOWN, from.x, from.y);
		gui::pushMouse(SDL_MOUSEMOTION, at.x, at.y, 0);
		gui::pushMouse(SDL_MOUSEBUTTONUP, at.x, at.y);
		Window::tick();
	}
}

TEST(Dialogs, AskForTextTakesTheKeyboardAtOnceAndOKAnswersWithTheEntry)
{
	TestScene *scene = gui::freshScene();
	Answers answers;
	AskForText *ask = new AskForText(scene, "File name to save to:",
	                                 "export_csv", &answers,
	                                 TextEntry::Anything);
	// The entry takes the keyboard when the dialog is built, before it is made modal.
	EXPECT_EQ(scene->keyResponder(), ask->entry());
	EXPECT_TRUE(ask->entry()->editing());
	scene->setModal(ask);
	SDL_WarpMouseInWindow(Window::_window, 100, 100);
	gui::pushMouse(SDL_MOUSEMOTION, 100, 100, 0);
	Window::tick();

	// The responder reads the text from the entry during its answer.
	struct Reader : public ButtonResponder
	{
		virtual void buttonPressed(std::string tag, Button *button)
		{
			TextEntry *e = dynamic_cast<TextEntry *>(button);
			// A button that is not a TextEntry gives "?" in the answer, so the failure shows in
			// the comparison.
			answers.push_back(tag + ":" + (e ? e->_scratch : "?"));
		}
		std::vector<std::string> answers;
	} reader;
	AskForText *capitals = new AskForText(scene, "Name:", "name", &reader,
	                                      TextEntry::Anything);
	capitals->allowCapitals(true);
	scene->setModal(capitals);
	EXPECT_EQ(scene->waitingModals(), 1u);
	// Waiting, it leaves the keyboard to the open dialog's entry.
	EXPECT_EQ(scene->keyResponder(), ask->entry());

	// No click on the entry first: the keys go straight to it. Capitals
	// are off unless allowed.
	pushKey(SDLK_LSHIFT, true);
	// Shift is held, yet the entry must show "run": this dialog was not given allowCapitals.
	typeText("run");
	pushKey(SDLK_LSHIFT, false);
	typeText(" 2.csv");
	EXPECT_EQ(ask->entry()->_scratch, "run 2.csv");
	EXPECT_TRUE(answers.tags.empty());
	gui::drawNow();

	Extent prompt = extentOf(ask->prompt());
	Extent entry = extentOf(ask->entry());
	EXPECT_EQ(textOf(ask->prompt()), "File name to save to:");
	EXPECT_NEAR(prompt.centre().x, 800, 2);
	EXPECT_NEAR(prompt.centre().y, 450, 2);
	EXPECT_NEAR(entry.centre().x, 800, 2);
	EXPECT_NEAR(entry.centre().y, 500, 2);
	EXPECT_GT(gui::inkPixels(entry.x0, entry.y0, entry.x1, entry.y1), 100);
	EXPECT_FALSE(gui::isPaper(gui::pixelAt(100, 100)));

	// Checked with an assertion that stops the test, because the indices 2 and 3 below rely on it.
	ASSERT_EQ(ask->objects().size(), 4u);
	Extent cancel = extentOf(ask->objects()[2]);
	Extent ok = extentOf(ask->objects()[3]);
	EXPECT_EQ(textOf(ask->objects()[2]), "Cancel");
	EXPECT_EQ(textOf(ask->objects()[3]), "OK");
	EXPECT_NEAR(cancel.centre().x, 480, 2);
	EXPECT_NEAR(ok.centre().x, 1120, 2);
	EXPECT_NEAR(ok.centre().y, 650, 2);

	// Kept before the click, as the dialog may be freed once it has answered; afterwards only the
	// address is compared.
	Button *entryButton = ask->entry();
	clickAt(ok.centre().x, ok.centre().y);
	EXPECT_EQ(answers.tags, std::vector<std::string>{"export_csv"});
	ASSERT_EQ(answers.buttons.size(), 1u);
	EXPECT_EQ(answers.buttons[0], entryButton);
	EXPECT_TRUE(scene->tags.empty());

	// The waiting dialog opens and its own entry now gets the keys.
	ASSERT_EQ(scene->modal(), capitals);
	// Lets the new dialog take over the keyboard before any keys are pushed.
	Window::tick();
	EXPECT_EQ(scene->keyResponder(), capitals->entry());
	pushKey(SDLK_LSHIFT, true);
	typeText("b");
	pushKey(SDLK_LSHIFT, false);
	typeText("ig");
	// The second dialog has the same layout, so the point measured on the first still hits its OK
	// button.
	clickAt(ok.centre().x, ok.centre().y);
	EXPECT_EQ(reader.answers, std::vector<std::string>{"name:Big"});
	EXPECT_EQ(scene->modal(), nullptr);
	// After the tick that frees the dialog, its entry must be off the key stack as well.
	Window::tick();
	EXPECT_EQ(scene->keyResponder(), nullptr);
}

TEST(Dialogs, ReturnInTheTextEntryGivesTheSceneTextThenTheAnswerOnce)
{
	TestScene *scene = gui::freshScene();
	int gone = 0;
	scene->setModal(new CountedAskForText(scene, scene, &gone));
	Window::tick();
	typeText("out");
	pressKey(SDLK_RETURN);
	// Return reports twice: the entry's own "text" goes to the scene, then the dialog's tag goes
	// to its responder. Here the scene is both, so one list shows the order.
	EXPECT_EQ(scene->tags, (std::vector<std::string>{"text", "export_csv"}));
	EXPECT_EQ(scene->modal(), nullptr);
	EXPECT_EQ(scene->keyResponder(), nullptr);

	// Keys after the answer reach nobody; the dialog goes after a frame.
	pressKey(SDLK_RETURN);
	EXPECT_EQ(scene->tags.size(), 2u);
	Window::tick();
	EXPECT_EQ(gone, 1);
}

TEST(Dialogs, AnEntryClickedThenFinishedWithReturnLeavesNothingOnTheKeyStack)
{
	TestScene *scene = gui::freshScene();
	int gone = 0;
	CountedAskForText *ask = new CountedAskForText(scene, scene, &gone);
	scene->setModal(ask);
	Window::tick();
	// The entry has the keyboard already; a click on it asks again.
	Extent entry = extentOf(ask->entry());
	// Asking for the keyboard twice must not leave a second record of the entry, because finishing
	// the text would then remove one and leave the other.
	clickAt(entry.centre().x, entry.centre().y);
	typeText("out");
	pressKey(SDLK_RETURN);
	EXPECT_EQ(scene->modal(), nullptr);
	Window::tick();
	// Stops the test here if the dialog was not freed, since the check that follows is about a
	// freed entry.
	ASSERT_EQ(gone, 1);
	// A freed entry left on the stack would take the next key.
	ASSERT_EQ(scene->keyResponder(), nullptr);
	typeText("x");
	pressKey(SDLK_RETURN);
	// Still the two tags from before: the late "x" and Return reached no one.
	EXPECT_EQ(scene->tags, (std::vector<std::string>{"text", "export_csv"}));
}

TEST(Dialogs, CancelOrAClickOutsideClosesTextAndRangeQuestionsUnanswered)
{
	struct Case
	{
		std::string what;
		bool range;
		glm::ivec2 at;
	} cases[] = {
	    {"text, cancel", false, {480, 650}},
	    {"text, outside", false, {100, 900}},
	    {"range, cancel", true, {480, 650}},
	    {"range, outside", true, {1500, 100}},
	};
	for (const Case &c : cases)
	{
		TestScene *scene = gui::freshScene();
		Answers answers;
		int gone = 0;
		Modal *ask = nullptr;
		if (c.range)
		{
			ChooseRange *r = new ChooseRange(scene, "Residues", "residues",
			                                 &answers, true);
			// The step is (50 - 1) / 49 = 1.
			r->setRange(1, 50, 49);
			ask = r;
		}
		else
		{
			ask = new CountedAskForText(scene, &answers, &gone);
		}
		scene->setModal(ask);
		Window::tick();
		// The range question gets these keys too and must not take them for an answer.
		typeText("ab");

		clickAt(c.at.x, c.at.y);
		EXPECT_EQ(scene->modal(), nullptr) << c.what;
		EXPECT_TRUE(answers.tags.empty()) << c.what;
		EXPECT_TRUE(scene->tags.empty()) << c.what;

		// A Return that reaches the closed entry before it goes answers
		// nothing either; once freed, the entry is off the key stack.
		pressKey(SDLK_RETURN);
		EXPECT_TRUE(answers.tags.empty()) << c.what;
		Window::tick();
		EXPECT_EQ(scene->keyResponder(), nullptr) << c.what;
		// The counter belongs to the text dialog alone; the range dialog does not touch it, so 0
		// is expected there.
		EXPECT_EQ(gone, c.range ? 0 : 1) << c.what;
	}
}

TEST(Dialogs, DialogsThatMustAnswerRefuseANullResponder)
{
	TestScene *scene = gui::freshScene();
	EXPECT_THROW(new AskForText(scene, "p", "t", nullptr, TextEntry::Anything),
	             std::runtime_error);
	EXPECT_THROW(new ChooseRange(scene, "t", "t", nullptr, false),
	             std::runtime_error);
	EXPECT_THROW(new AskYesNo(scene, "q", "t", nullptr), std::runtime_error);
	// The AskForText that threw was never fully built, so an entry it had left on the key stack
	// would point at freed memory.
	EXPECT_EQ(scene->keyResponder(), nullptr);
}

TEST(Dialogs, ChooseRangeStartsAtItsDefaultAndOKAnswersThroughItsButtonPart)
{
	struct Case
	{
		float defaultValue, min, max, divisions;
		double value, proportion;
	} cases[] = {
	    // Value 4 on a 32-position slider sits at 3/32 of the bar.
	    {4, 1, 32, 31, 4, 3.0 / 32},
	    {0, 0, 10, 10, 0, 0},
	    // A default beyond the maximum starts at the right end.
	    {90, 0, 20, 10, 20, 1},
	};
	for (const Case &c : cases)
	{
		TestScene *scene = gui::freshScene();
		Answers answers;
		ChooseRange *ask = new ChooseRange(scene, "Residue", "residue",
		                                   &answers, false);
		EXPECT_FLOAT_EQ(ask->step(), 1);
		// Set before setRange, after which the slider already reports the starting value. In the
		// last case 90 is held to the maximum of 20.
		ask->_default = c.defaultValue;
		ask->setRange(c.min, c.max, c.divisions);
		// The cases give steps of 31 / 31 = 1, 10 / 10 = 1 and 20 / 10 = 2; before setRange the
		// step is 1.
		EXPECT_FLOAT_EQ(ask->step(), (c.max - c.min) / c.divisions);
		EXPECT_EQ(ask->rangeSlider(), nullptr);
		ASSERT_NE(ask->slider(), nullptr);
		EXPECT_DOUBLE_EQ(ask->slider()->value(), c.value);
		scene->setModal(ask);
		SDL_WarpMouseInWindow(Window::_window, 100, 100);
		gui::pushMouse(SDL_MOUSEMOTION, 100, 100, 0);
		Window::tick();
		gui::drawNow();

		EXPECT_NEAR(dotProportion(ask->slider()), c.proportion, 1e-4);
		Extent title = extentOf(ask->title());
		EXPECT_NEAR(title.centre().x, 800, 2);
		EXPECT_NEAR(title.centre().y, 450, 2);
		EXPECT_GT(gui::inkPixels(title.x0, title.y0, title.x1, title.y1), 100);
		glm::ivec2 mid = gui::toWindow(ask->slider()->centroid());
		EXPECT_NEAR(mid.x, 800, 2);
		EXPECT_NEAR(mid.y, 500, 2);
		glm::ivec2 dot = gui::toWindow(ask->slider()->dot()->centroid());
		EXPECT_NEAR(dot.x, alongTrack(ask->slider(), c.proportion).x, 2);

		// The button part carries the tag to the scene's side; the
		// answer goes to the responder with the dialog as return object.
		Button *part = ask;
		EXPECT_EQ(part->responder(), static_cast<ButtonResponder *>(scene));
		clickAt(1120, 650);
		ASSERT_EQ(answers.tags, std::vector<std::string>{"residue"});
		ASSERT_EQ(answers.buttons, std::vector<Button *>{part});
		// The return object is a void pointer to the ChooseRange itself. With several base classes
		// its address can differ from that of the button part, so the two are compared separately
		// and a responder must cast it back to ChooseRange.
		ASSERT_EQ(answers.returns, std::vector<void *>{ask});
		ASSERT_EQ(answers.ranges.size(), 1u);
		// With a single handle there is no second value, so minimum and maximum both carry the
		// chosen one.
		EXPECT_FLOAT_EQ(answers.ranges[0].first, c.value);
		EXPECT_FLOAT_EQ(answers.ranges[0].second, c.value);
		EXPECT_EQ(scene->modal(), nullptr);
		EXPECT_TRUE(scene->tags.empty());
	}
}

TEST(Dialogs, ChooseRangeWithTwoHandlesAnswersTheLowerEndAsMinimum)
{
	TestScene *scene = gui::freshScene();
	Answers answers;
	ChooseRange *ask = new ChooseRange(scene, "Residues", "residues",
	                                   &answers, true);
	ask->setRange(0, 100, 100);
	ASSERT_NE(ask->rangeSlider(), nullptr);
	// Without a default, the two handles start at the two ends and span the full range.
	EXPECT_DOUBLE_EQ(ask->slider()->value(), 0);
	EXPECT_DOUBLE_EQ(ask->rangeSlider()->value(), 100);
	scene->setModal(ask);
	Window::tick();
	gui::drawNow();
	// One bar, two handles: the second starts at the right end.
	glm::ivec2 a = gui::toWindow(ask->slider()->centroid());
	glm::ivec2 b = gui::toWindow(ask->rangeSlider()->centroid());
	EXPECT_EQ(a, b);
	EXPECT_NEAR(dotProportion(ask->rangeSlider()), 1, 1e-4);

	// The handles are dragged past each other: the first to 0.7 * 100 = 70, the second to 20. Each
	// slider keeps its own value, and the answer below puts them in order as 20 and 70.
	dragDot(ask->slider(), 0.7);
	dragDot(ask->rangeSlider(), 0.2);
	EXPECT_DOUBLE_EQ(ask->slider()->value(), 70);
	EXPECT_DOUBLE_EQ(ask->rangeSlider()->value(), 20);
	EXPECT_EQ(scene->modal(), ask);

	clickAt(1120, 650);
	ASSERT_EQ(answers.tags, std::vector<std::string>{"residues"});
	ASSERT_EQ(answers.ranges.size(), 1u);
	EXPECT_FLOAT_EQ(answers.ranges[0].first, 20);
	EXPECT_FLOAT_EQ(answers.ranges[0].second, 70);
	EXPECT_EQ(scene->modal(), nullptr);

	// Escape in the middle of a drag closes the dialog; the rest of the
	// drag, after the dialog is freed, moves nothing and answers nothing.
	ChooseRange *again = new ChooseRange(scene, "Residues", "residues",
	                                     &answers, true);
	again->setRange(0, 100, 100);
	scene->setModal(again);
	Window::tick();
	gui::drawNow();
	// Both points are taken while the dialog is alive, because its sliders cannot be asked after
	// Escape.
	glm::ivec2 from = gui::toWindow(again->slider()->dot()->centroid());
	glm::ivec2 to = alongTrack(again->slider(), 0.5);
	gui::pushMouse(SDL_MOUSEMOTION, from.x, from.y, 0);
	gui::pushMouse(SDL_MOUSEBUTTONDOWN, from.x, from.y);
	// The press is handled in a tick of its own, so the drag is under way when Escape arrives.
	Window::tick();
	pressKey(SDLK_ESCAPE);
	EXPECT_EQ(scene->modal(), nullptr);
	Window::tick();
	gui::pushMouse(SDL_MOUSEMOTION, to.x, to.y, 0);
	gui::pushMouse(SDL_MOUSEBUTTONUP, to.x, to.y);
	// The tick inside pressKey also handles the motion and release queued above.
	pressKey(SDLK_TAB);
	pressKey(SDLK_RETURN);
	// The one tag is the answer of the first dialog; the second added none.
	EXPECT_EQ(answers.tags.size(), 1u);
	EXPECT_EQ(scene->modal(), nullptr);
}
