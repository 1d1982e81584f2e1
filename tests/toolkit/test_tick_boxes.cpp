/*
 * Checks tick-box groups and paged lists by clicking where their parts are drawn and reading back
 * the resulting state. Group makes three options with "b" ticked and sums them up as a string such
 * as "-b-". Lines is a list of numbered buttons whose helpers pick rows, page label and arrows out
 * of temps() by their type. Click positions come from centroids, so a group or list is drawn
 * before it is clicked, and each click is followed by a tick before anything is checked.
 */
#include "gui_support.h"

#include "toolkit/ImageButton.h"
#include "toolkit/ListView.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"
#include "toolkit/TickBoxes.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <mutex>

#include <string>
#include <vector>

namespace
{
struct Group
{
	// With a tag the group's answers carry it as a prefix, "kinds" and "a" giving "kinds_a"; with
	// the empty default the option's tag is sent alone.
	Group(bool oneChoice, std::string tag = "")
	{
		scene = gui::freshScene();
		boxes = new TickBoxes(scene, scene, tag);
		boxes->_oneChoice = oneChoice;
		boxes->addOption("Alpha", "a");
		boxes->addOption("Beta", "b", true);
		boxes->addOption("Gamma", "c");
		boxes->arrange(0.2, 0.3, 0.9, 0.8);
		scene->addObject(boxes);
		gui::drawNow();
	}

	// The tag must belong to an option, since optionForTag() gives null for others and the result
	// is used unchecked.
	void clickBox(const std::string &tag)
	{
		glm::ivec2 at = gui::toWindow(boxes->optionForTag(tag)->box->centroid());
		gui::pushMouse(SDL_MOUSEBUTTONDOWN, at.x, at.y);
		gui::pushMouse(SDL_MOUSEBUTTONUP, at.x, at.y);
		Window::tick();
	}

	void clickLabel(const std::string &tag)
	{
		glm::ivec2 at =
		gui::toWindow(boxes->optionForTag(tag)->label->centroid());
		gui::pushMouse(SDL_MOUSEBUTTONDOWN, at.x, at.y);
		gui::pushMouse(SDL_MOUSEBUTTONUP, at.x, at.y);
		Window::tick();
	}

	// Gives the tag of a ticked option and "-" for an unticked one, in the order they were added.
	// It also checks each box's picture against its flag, so every call tests both.
	std::string state()
	{
		std::string s;
		for (const TickBoxes::Option &o : boxes->options())
		{
			s += o.ticked ? o.tag : "-";
			EXPECT_EQ(o.box->imageFile(), image_for_state(o.ticked));
		}
		return s;
	}

	TestScene *scene;
	TickBoxes *boxes;
};

// A list of numbered lines.
class Lines : public ListView
{
public:
	explicit Lines(size_t n) : ListView(nullptr), n(n) {}

	size_t lineCount() override
	{
		return n;
	}

	Renderable *getLine(int i) override
	{
		TextButton *b = new TextButton("line " + std::to_string(i), this);
		b->setReturnTag("line_" + std::to_string(i));
		return b;
	}

	std::vector<std::string> shownLines()
	{
		std::vector<std::string> out;
		for (Renderable *r : temps())
		{
			TextButton *b = dynamic_cast<TextButton *>(r);
			if (b != nullptr)
			{
				out.push_back(b->text());
			}
		}
		return out;
	}

	std::string pageLabel()
	{
		for (Renderable *r : temps())
		{
			Text *t = dynamic_cast<Text *>(r);
			// Rows are ruled out by name, so a button that also passes as a Text is not mistaken
			// for the page label.
			if (t != nullptr && dynamic_cast<TextButton *>(r) == nullptr)
			{
				return t->text();
			}
		}
		return "";
	}

	// Null means the current page has no such arrow, which is what the tests expect at either end
	// of a list.
	ImageButton *arrow(const std::string &tag)
	{
		for (Renderable *r : temps())
		{
			ImageButton *b = dynamic_cast<ImageButton *>(r);
			if (b != nullptr && b->returnTag() == tag)
			{
				return b;
			}
		}
		return nullptr;
	}

	// Gives no mutex unless a test sets guarded, so the paging tests run without locking.
	std::mutex *itemsMutex() override
	{
		return guarded ? &items : nullptr;
	}

	size_t n;
	bool guarded = false;
	std::mutex items;
};
}

TEST(TickBoxes, OneChoiceGroupsTickOneOptionAtATime)
{
	Group g(true);
	EXPECT_EQ(g.state(), "-b-");
	g.clickBox("c");
	EXPECT_EQ(g.state(), "--c");
	// Clicking the ticked option clears it, so a one-choice group may have nothing ticked. The
	// click is still answered, which is why "c" appears twice in the tags.
	g.clickLabel("c");
	EXPECT_EQ(g.state(), "---");
	g.clickLabel("a");
	EXPECT_EQ(g.state(), "a--");
	EXPECT_EQ(g.scene->tags, (std::vector<std::string>{"c", "c", "a"}));

	g.boxes->tick("b", true);
	EXPECT_EQ(g.state(), "-b-");
	g.boxes->tick("b", false);
	EXPECT_EQ(g.state(), "---");
	// Gives the unknown tag something to clear: the group ends with nothing ticked although "zz"
	// matched no option.
	g.boxes->tick("a", true);
	testing::internal::CaptureStdout();
	g.boxes->tick("zz", true);
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
	          "?? something has gone wrong\n");
	EXPECT_EQ(g.state(), "---");
	EXPECT_FALSE(g.boxes->isTicked("zz"));
	EXPECT_EQ(g.boxes->optionForTag("zz"), nullptr);
}

TEST(TickBoxes, ManyChoiceGroupsToggleOnlyTheClickedOption)
{
	Group g(false, "kinds");
	g.clickBox("a");
	EXPECT_EQ(g.state(), "ab-");
	g.clickBox("b");
	EXPECT_EQ(g.state(), "a--");
	g.clickLabel("c");
	EXPECT_EQ(g.state(), "a-c");
	EXPECT_EQ(g.scene->tags,
	          (std::vector<std::string>{"kinds_a", "kinds_b", "kinds_c"}));
	g.boxes->tick("b", true);
	EXPECT_EQ(g.state(), "abc");
}

TEST(TickBoxes, ArrangeLaysOptionsOutOnceAcrossTheRegion)
{
	Group g(true);
	// The region is 0.7 wide and shared by three options, so they start at 0.2, 0.433 and 0.667.
	// Boxes sit 0.01 above the region's top and labels 0.01 right of their box.
	double xs[] = {0.2, 0.2 + 0.7 / 3, 0.2 + 1.4 / 3};
	for (int i = 0; i < 3; i++)
	{
		const TickBoxes::Option &o = g.boxes->options()[i];
		EXPECT_NEAR(o.box->anchor().x, xs[i], 1e-5);
		EXPECT_NEAR(o.box->anchor().y, 0.29, 1e-5);
		EXPECT_NEAR(o.label->anchor().x, xs[i] + 0.01, 1e-5);
		EXPECT_NEAR(o.label->anchor().y, 0.3, 1e-5);
		// The box is drawn where its anchor says.
		glm::vec3 c = o.box->centroid();
		// Anchors are fractions of the window with y going down, centroids run from -1 to 1 with y
		// going up. An anchor of (0.2, 0.29) is therefore a centroid of (-0.6, 0.42).
		EXPECT_NEAR((c.x + 1) / 2, xs[i], 1e-4);
		EXPECT_NEAR((1 - c.y) / 2, 0.29, 1e-4);
	}

	// Three boxes and three labels. A second arrange() with another region neither adds objects
	// nor moves them: the first box stays at 0.2.
	size_t objects = g.boxes->objectCount();
	EXPECT_EQ(objects, 6u);
	EXPECT_NO_THROW(g.boxes->arrange(0.1, 0.1, 0.5, 0.5));
	EXPECT_EQ(g.boxes->objectCount(), objects);
	EXPECT_NEAR(g.boxes->options()[0].box->anchor().x, 0.2, 1e-5);
}

TEST(TickBoxes, InertOptionsIgnoreClicks)
{
	Group g(true);
	g.boxes->setInert("a", true);
	g.clickBox("a");
	g.clickLabel("a");
	EXPECT_EQ(g.state(), "-b-");
	EXPECT_TRUE(g.scene->tags.empty());
	// The last click was on this label, yet it must not count as pointed at.
	EXPECT_FALSE(g.boxes->options()[0].label->mouseOver());
	EXPECT_FALSE(g.boxes->options()[0].label->isHighlighted());
	g.boxes->setInert("a", false);
	g.clickBox("a");
	EXPECT_EQ(g.state(), "a--");
}

// A page holds eight lines, so 17 items split into 8, 8 and 1.
TEST(PagedLists, SeventeenItemsMakeThreePages)
{
	Lines *list = new Lines(17);
	gui::showInstead(list);
	gui::drawNow();
	EXPECT_EQ(list->pageLabel(), "(1 / 3)");
	std::vector<std::string> first = list->shownLines();
	ASSERT_EQ(first.size(), 8u);
	EXPECT_EQ(first.front(), "line 0");
	EXPECT_EQ(list->arrow("scroll_back"), nullptr);
	ASSERT_NE(list->arrow("scroll_forward"), nullptr);

	for (int i = 0; i < 2; i++)
	{
		// The arrow is looked up anew for each click, as temps() reflects the page now shown.
		glm::ivec2 at = gui::toWindow(list->arrow("scroll_forward")->centroid());
		EXPECT_NEAR(at.x, 0.9 * Window::_width, 3);
		EXPECT_NEAR(at.y, 0.8 * Window::_height, 3);
		gui::pushMouse(SDL_MOUSEBUTTONDOWN, at.x, at.y);
		gui::pushMouse(SDL_MOUSEBUTTONUP, at.x, at.y);
		Window::tick();
	}
	EXPECT_EQ(list->pageLabel(), "(3 / 3)");
	EXPECT_EQ(list->shownLines(), std::vector<std::string>{"line 16"});
	EXPECT_NE(list->arrow("scroll_back"), nullptr);
	EXPECT_EQ(list->arrow("scroll_forward"), nullptr);
	// Looks for drawn pixels in a strip around 0.3 of the height, where a page's first line goes,
	// so the line is known to be on screen and not just in the list.
	EXPECT_GT(gui::inkPixels(0.15 * Window::_width, 0.27 * Window::_height,
	                         0.5 * Window::_width, 0.33 * Window::_height), 0);
}

// Eight is the most that fits on one page. With no label or arrows temps() holds just the lines,
// so its index is the row: the last one lies at 0.3 + 0.06 * 7 = 0.72.
TEST(PagedLists, ShortListsHaveNoLabelOrArrowsAndLinesStepDown)
{
	Lines *list = new Lines(8);
	gui::showInstead(list);
	EXPECT_EQ(list->pageLabel(), "");
	EXPECT_EQ(list->arrow("scroll_back"), nullptr);
	EXPECT_EQ(list->arrow("scroll_forward"), nullptr);
	std::vector<Renderable *> lines = list->temps();
	ASSERT_EQ(lines.size(), 8u);
	for (int i = 0; i < 8; i++)
	{
		EXPECT_NEAR(lines[i]->anchor().y, 0.3 + 0.06 * i, 1e-6);
		EXPECT_NEAR(lines[i]->anchor().x, 0.2, 1e-6);
	}

	// Going back from the first page must not take the start below zero.
	list->buttonPressed("scroll_back", nullptr);
	EXPECT_EQ(list->start(), 0);
	EXPECT_EQ(list->shownLines().size(), 8u);
}

// While another thread holds the items' mutex the page says so and reads
// no line; the first frame once it is free shows the lines, unasked.
TEST(PagedLists, ItemsBeingChangedElsewhereShowTheBusyTextOnly)
{
	Lines *list = new Lines(3);
	list->guarded = true;
	gui::showInstead(list);
	ASSERT_EQ(list->shownLines().size(), 3u);

	std::unique_lock<std::mutex> held(list->items);
	list->refresh();
	EXPECT_EQ(list->shownLines().size(), 0u);
	EXPECT_EQ(list->pageLabel(), "Busy, please wait");
	list->doThings();
	EXPECT_EQ(list->pageLabel(), "Busy, please wait");
	held.unlock();
	// No refresh() is called here: the per-frame work has to notice the free mutex itself.
	list->doThings();
	EXPECT_EQ(list->shownLines().size(), 3u);
}
