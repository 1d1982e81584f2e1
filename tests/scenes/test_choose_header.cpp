// The header chooser: a click on a key chooses it, the cross asks before a
// deletion is sent, and a chooser that cannot choose shows inert keys.
#include <set>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "gui_support.h"
#include "core/data/Rule.h"
#include "core/data/TorsionData.h"
#include "scenes/ChooseHeader.h"
#include "scenes/ChooseHeaderValue.h"
#include "toolkit/AskYesNo.h"
#include "toolkit/ImageButton.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"

namespace
{
// Records what a chooser sends. Tags and objects grow together, so equal indices belong to one
// message; the object pointers are kept for comparison only.
struct Answers : public Responder<ChooseHeader>
{
	virtual void sendObject(std::string tag, void *object)
	{
		tags.push_back(tag);
		objects.push_back(object);
	}

	std::vector<std::string> tags;
	std::vector<void *> objects;
};

// A chooser of three keys shown over a fresh scene.
struct Keys
{
	// Headers, delete mode and title are all set before the chooser is shown, and the tick
	// afterwards lets the window work before a test looks at the page. The keys go in as a set, so
	// their order here does not matter and they come out sorted.
	explicit Keys(bool choosable, bool deleting = false, std::string title = "")
	{
		parent = gui::freshScene();
		chooser = new ChooseHeader(parent, choosable);
		std::set<std::string> keys = {"beta", "alpha", "alphabet"};
		chooser->setHeaders(keys);
		chooser->setDeleteMode(deleting);
		if (!title.empty())
		{
			chooser->setTitle(title);
		}
		chooser->setResponder(&answers);
		chooser->show();
		Window::tick();
	}

	// The key's button and its cross (or null) on the page.
	std::pair<TextButton *, ImageButton *> line(const std::string &key)
	{
		// Each line is a temporary object of the page that holds its button and, in delete mode,
		// its cross among its own parts, so the search goes one level down.
		for (Renderable *r : chooser->temps())
		{
			TextButton *button = nullptr;
			ImageButton *cross = nullptr;
			for (Renderable *part : r->objects())
			{
				if (TextButton *b = dynamic_cast<TextButton *>(part))
				{
					button = b;
				}
				cross = cross ? cross : dynamic_cast<ImageButton *>(part);
			}
			// The whole text is compared, because "alpha" is also the start of "alphabet".
			if (button != nullptr && button->text() == key)
			{
				return {button, cross};
			}
		}
		return {nullptr, nullptr};
	}

	// Goes through the event queue as a real click would, so position and inertness count. A
	// failed assertion leaves only this function, and the calling test carries on.
	static void click(Renderable *r)
	{
		ASSERT_NE(r, nullptr);
		// The centroid is in scene coordinates while mouse events need window pixels.
		glm::ivec2 at = gui::toWindow(r->centroid());
		gui::pushMouse(SDL_MOUSEMOTION, at.x, at.y);
		gui::pushMouse(SDL_MOUSEBUTTONDOWN, at.x, at.y);
		gui::pushMouse(SDL_MOUSEBUTTONUP, at.x, at.y);
		Window::tick();
	}

	Answers answers;
	TestScene *parent;
	ChooseHeader *chooser;
};
}

TEST(ChooseHeader, AClickedKeyIsSentWithTheChooserAndTheChooserLeaves)
{
	Keys k(true, false, "Choose project");
	EXPECT_EQ(k.chooser->title()->text(), "Choose project");
	EXPECT_EQ(k.chooser->keys(),
	          (std::vector<std::string>{"alpha", "alphabet", "beta"}));
	// Keys step down from (0.2, 0.3); no crosses outside delete mode.
	for (int i = 0; i < 3; i++)
	{
		// Lines follow the order of the keys, which puts them at 0.30, 0.36 and 0.42.
		Renderable *line = k.chooser->temps()[i];
		EXPECT_NEAR(line->anchor().y, 0.3 + 0.06 * i, 1e-6);
	}
	EXPECT_EQ(k.line("alpha").second, nullptr);

	// The chosen key itself is the tag and the chooser is the object; afterwards the parent is the
	// current scene again.
	Keys::click(k.line("alphabet").first);
	EXPECT_EQ(k.answers.tags, std::vector<std::string>{"alphabet"});
	EXPECT_EQ(k.answers.objects, std::vector<void *>{k.chooser});
	EXPECT_EQ(Window::_current, k.parent);
	Window::tick();

	// Without a title of its own the chooser falls back to a default one.
	Keys untitled(true);
	EXPECT_EQ(untitled.chooser->title()->text(), "Choose header");
}

TEST(ChooseHeader, ACrossAsksAndOnlyYesSendsTheDeletionWhileTheListStays)
{
	for (bool choosable : {true, false})
	{
		Keys k(choosable, true);
		auto alpha = k.line("alpha");
		ASSERT_NE(alpha.second, nullptr);
		// The prefix lets a responder tell a deletion from a choice, whose tag is the bare key.
		EXPECT_EQ(alpha.second->returnTag(), "__del_alpha");
		// The cross sits left of x 0.8, right of the key.
		glm::ivec2 at = gui::toWindow(alpha.second->centroid());
		EXPECT_LT(at.x, 0.8 * Window::_width);
		EXPECT_GT(at.x, gui::toWindow(alpha.first->centroid()).x);

		// Keys of a chooser that cannot choose are inert.
		Keys::click(alpha.first);
		EXPECT_EQ(k.answers.tags.size(), choosable ? 1u : 0u);
		// A chooser that can choose has sent its key and left by now, so its cross can no longer
		// be clicked. The question is therefore tried only in the other pass.
		if (choosable)
		{
			Window::tick();
			continue;
		}

		Keys::click(alpha.second);
		AskYesNo *ask = dynamic_cast<AskYesNo *>(k.chooser->modal());
		ASSERT_NE(ask, nullptr);
		Text *question = dynamic_cast<Text *>(ask->question());
		ASSERT_NE(question, nullptr);
		EXPECT_EQ(question->text(), "Are you sure you want to delete\nalpha?");
		// The question is answered directly instead of by a click on its button; a no must leave
		// the responder without any message.
		ask->buttonPressed("no", nullptr);
		Window::tick();
		EXPECT_TRUE(k.answers.tags.empty());

		Keys::click(alpha.second);
		// The first question was closed by its answer, so the new one has to be fetched again from
		// the chooser.
		ask = dynamic_cast<AskYesNo *>(k.chooser->modal());
		ASSERT_NE(ask, nullptr);
		ask->buttonPressed("yes", nullptr);
		Window::tick();
		EXPECT_EQ(k.answers.tags, std::vector<std::string>{"__del_alpha"});
		EXPECT_EQ(k.answers.objects, std::vector<void *>{k.chooser});
		// Unlike a choice, a deletion keeps the chooser open, so more keys can be deleted in turn.
		EXPECT_EQ(Window::_current, k.chooser);

		// Another question's Yes is the chooser's own business.
		k.chooser->buttonPressed("yes_other", nullptr);
		// The count is still the one from the confirmed deletion, so the unrelated tag added
		// nothing.
		EXPECT_EQ(k.answers.tags.size(), 1u);
	}
}

namespace
{
// A molecule whose row is given by the test.
struct Noted : public HasMetadata
{
	Noted(std::string name, KeyValues row) : name(name), row(row) {}
	KeyValues metadata(Metadata *) const override { return row; }
	std::string id() const override { return name; }
	bool displayable() const override { return true; }
	std::string name;
	KeyValues row;
};

// Three molecules for counting: all hold "temp", with 10 twice and 20 once, while "site" is
// missing from b. The group is given the addresses of the members, so the molecules have to live
// as long as it is used.
struct NotedGroup
{
	NotedGroup()
	: a("a", {{"temp", Value("10")}, {"site", Value("x")}}),
	  b("b", {{"temp", Value("10")}}),
	  c("c", {{"temp", Value("20")}, {"site", Value("")}}), group(0)
	{
		for (Noted *n : {&a, &b, &c})
		{
			// The angle list is empty because these tests only need the metadata rows.
			group.addMetadataArray(n, std::vector<Angular>());
		}
	}
	Noted a, b, c;
	TorsionData group;
};

// The cast to Text also matches text buttons, so a line yields its key or value first and then its
// count.
std::vector<std::string> line_texts(Scene *scene, int line)
{
	std::vector<std::string> texts;
	for (Renderable *part : scene->temps()[line]->objects())
	{
		if (Text *t = dynamic_cast<Text *>(part))
		{
			texts.push_back(t->text());
		}
	}
	return texts;
}
}

TEST(ChooseHeader, KeysOfADataGroupCarryTheNumberOfMoleculesThatHoldThem)
{
	NotedGroup g;
	TestScene *parent = gui::freshScene();
	ChooseHeader *chooser = new ChooseHeader(parent, true);
	chooser->setData(nullptr, &g.group);
	chooser->setData(nullptr, &g.group);
	// Filled twice: the keys of both calls, one after the other.
	EXPECT_EQ(chooser->keys(), (std::vector<std::string>{"site", "temp",
	                                                     "site", "temp"}));
	// Counts run parallel to the keys: "site" is held by a and c, "temp" by all three, and the
	// second call repeats both instead of adding to them.
	EXPECT_EQ(chooser->counts(), (std::vector<std::string>{"2", "3", "2",
	                                                       "3"}));
	chooser->show();
	Window::tick();
	EXPECT_EQ(line_texts(chooser, 1), (std::vector<std::string>{"temp", "3"}));
	Window::tick();
}

TEST(ChooseHeaderValue, ListsEachValueOnceWithItsCountAndWritesThePickedOne)
{
	NotedGroup g;
	Rule rule(Rule::ChangeIcon);
	rule.header = "temp";
	TestScene *parent = gui::freshScene();
	// The chooser works on the caller's rule: it reads the header from it and writes the picked
	// value back, so the rule must outlive the chooser.
	ChooseHeaderValue *chooser = new ChooseHeaderValue(parent, rule);
	chooser->setData(nullptr, &g.group);
	EXPECT_EQ(chooser->values(), (std::vector<std::string>{"10", "20"}));
	// Molecules a and b share the value 10, which gives one line with count 2; c alone gives the
	// other.
	EXPECT_EQ(chooser->counts(), (std::vector<std::string>{"2", "1"}));
	chooser->show();
	Window::tick();
	EXPECT_EQ(chooser->title()->text(), "Choose header value");
	EXPECT_EQ(line_texts(chooser, 0), (std::vector<std::string>{"10", "2"}));

	TextButton *twenty = nullptr;
	for (Renderable *part : chooser->temps()[1]->objects())
	{
		twenty = twenty ? twenty : dynamic_cast<TextButton *>(part);
	}
	ASSERT_NE(twenty, nullptr);
	// The tag carries a leading question mark that has to be taken off again before the value
	// reaches the rule, as the check after the click shows.
	EXPECT_EQ(twenty->returnTag(), "?20");
	Keys::click(twenty);
	EXPECT_EQ(rule.headervalue, "20");
	EXPECT_EQ(Window::_current, parent);
	Window::tick();

	// A header nobody holds gives an empty list.
	rule.header = "absent";
	// This one is never shown, so it can live on the stack; filling it is enough to see its list.
	ChooseHeaderValue empty(parent, rule);
	empty.setData(nullptr, &g.group);
	EXPECT_TRUE(empty.values().empty());
}
