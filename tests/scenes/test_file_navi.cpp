// The folder navigator over a small home folder: what it lists, where a
// click leads, what "[choose]" sends and what a vanished folder shows.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "gui_support.h"
#include "scenes/FileNavi.h"
#include "toolkit/BadChoice.h"
#include "toolkit/TextButton.h"

namespace
{
struct NaviAnswers : public Responder<FileNavi>
{
	virtual void sendObject(std::string tag, void *object)
	{
		tags.push_back(tag);
		objects.push_back(object);
	}

	std::vector<std::string> tags;
	std::vector<void *> objects;
};

// A home folder holding two folders (one empty), a file and a hidden
// file; the navigator opened over a fresh scene. Restores HOME.
struct Home
{
	Home()
	{
		char tmpl[] = "/tmp/kelvo_home_XXXXXX";
		home = mkdtemp(tmpl);
		mkdir((home + "/proj").c_str(), 0755);
		mkdir((home + "/proj/inner").c_str(), 0755);
		mkdir((home + "/empty").c_str(), 0755);
		std::ofstream(home + "/notes.txt") << "x";
		std::ofstream(home + "/.hidden") << "x";
		const char *old = getenv("HOME");
		oldHome = old ? old : "";
		setenv("HOME", home.c_str(), 1);

		parent = gui::freshScene();
		navi = new FileNavi(parent);
		navi->setResponder(&answers);
		navi->show();
		Window::tick();
	}

	~Home()
	{
		setenv("HOME", oldHome.c_str(), 1);
		system(("rm -rf " + home).c_str());
	}

	std::vector<TextButton *> lines()
	{
		std::vector<TextButton *> list;
		for (Renderable *r : navi->temps())
		{
			if (TextButton *b = dynamic_cast<TextButton *>(r))
			{
				list.push_back(b);
			}
		}
		return list;
	}

	std::vector<std::string> shown()
	{
		std::vector<std::string> texts;
		for (TextButton *b : lines())
		{
			texts.push_back(b->text());
		}
		return texts;
	}

	void click(const std::string &text)
	{
		for (TextButton *b : lines())
		{
			if (b->text() == text)
			{
				glm::ivec2 at = gui::toWindow(b->centroid());
				gui::pushMouse(SDL_MOUSEMOTION, at.x, at.y);
				gui::pushMouse(SDL_MOUSEBUTTONDOWN, at.x, at.y);
				gui::pushMouse(SDL_MOUSEBUTTONUP, at.x, at.y);
				Window::tick();
				return;
			}
		}
		ADD_FAILURE() << "no line " << text;
	}

	std::string home, oldHome;
	NaviAnswers answers;
	TestScene *parent;
	FileNavi *navi;
};
}

TEST(FileNavi, ListsTheHomeFolderUnderChooseAndUpWithFilesDimmedAndInert)
{
	Home h;
	EXPECT_EQ(h.navi->path(), h.home);
	EXPECT_EQ(h.navi->pathLabel()->text(), h.home);
	// The hidden file is not listed; the glob's order is kept.
	EXPECT_EQ(h.navi->entries(),
	          (std::vector<std::string>{"[choose]", "..", h.home + "/empty",
	                                    h.home + "/notes.txt",
	                                    h.home + "/proj"}));
	EXPECT_EQ(h.shown(), (std::vector<std::string>{"[choose]", "..", "empty",
	                                               "notes.txt", "proj"}));
	for (TextButton *b : h.lines())
	{
		EXPECT_EQ(b->isInert(), b->text() == "notes.txt") << b->text();
	}

	// The plain file's ink is faded: its darkest red is far from the
	// folder's below it.
	gui::drawNow();
	auto darkestRed = [](int i) {
		int y = (int)((0.3 + 0.06 * i) * Window::_height);
		int darkest = 255;
		for (int yy = y - 12; yy < y + 12; yy++)
		{
			for (int x = 0.19 * Window::_width; x < 0.4 * Window::_width; x++)
			{
				darkest = std::min(darkest, gui::pixelAt(x, yy)[0]);
			}
		}
		return darkest;
	};
	int folder = darkestRed(4), file = darkestRed(3);
	EXPECT_LT(folder, 150);
	EXPECT_GT(file, folder + 40) << folder;

	h.click("notes.txt");
	EXPECT_EQ(h.navi->path(), h.home);
	EXPECT_TRUE(h.answers.tags.empty());
}

TEST(FileNavi, ClicksWalkIntoFoldersAndUpAgain)
{
	Home h;
	h.click("proj");
	EXPECT_EQ(h.navi->path(), h.home + "/proj");
	EXPECT_EQ(h.navi->pathLabel()->text(), h.home + "/proj");
	EXPECT_EQ(h.shown(), (std::vector<std::string>{"[choose]", "..", "inner"}));
	h.click("..");
	EXPECT_EQ(h.navi->path(), h.home);

	h.click("empty");
	EXPECT_EQ(h.shown(), (std::vector<std::string>{"[choose]", ".."}));

	// Up from the home folder reaches its parent; up from a folder just
	// under the root reaches the root, not the empty path (the home).
	struct Case
	{
		std::string from, name, next;
	} cases[] = {
		{h.home, "..", "/tmp"},
		{h.home, "proj", h.home + "/proj"},
		{"/tmp", "..", "/"},
		{"/", "tmp", "/tmp"},
	};
	for (const Case &c : cases)
	{
		h.navi->getPathContents(c.from);
		EXPECT_EQ(h.navi->formNextPath(c.name), c.next) << c.from << " " << c.name;
	}
	h.navi->getPathContents("");
	EXPECT_EQ(h.navi->path(), h.home);

	// A home folder just under the root (as /root is): ".." clicked there
	// goes up to the root.
	setenv("HOME", "/tmp", 1);
	h.navi->getPathContents("");
	h.navi->refresh();
	h.click("..");
	EXPECT_EQ(h.navi->path(), "/");

	// Without a home folder the walk starts at the root.
	unsetenv("HOME");
	h.navi->getPathContents("");
	h.navi->refresh();
	EXPECT_EQ(h.navi->path(), "/");
	const std::vector<std::string> &entries = h.navi->entries();
	EXPECT_NE(std::find(entries.begin(), entries.end(), "/tmp"), entries.end());
	ASSERT_GT(entries.size(), 2u);
	EXPECT_EQ("/" + h.shown()[2], entries[2]);
}

TEST(FileNavi, ChooseSendsTheFolderAndLeavesWhileBackSendsNothing)
{
	{
		Home h;
		h.click("proj");
		h.click("[choose]");
		EXPECT_EQ(h.answers.tags, std::vector<std::string>{h.home + "/proj"});
		EXPECT_EQ(h.answers.objects, std::vector<void *>{h.navi});
		EXPECT_EQ(Window::_current, h.parent);
		Window::tick();
	}
	{
		Home h;
		h.navi->buttonPressed("back", nullptr);
		EXPECT_EQ(Window::_current, h.parent);
		EXPECT_TRUE(h.answers.tags.empty());
		Window::tick();
	}
}

TEST(FileNavi, AFolderThatVanishedIsShownAndTheListingStays)
{
	Home h;
	std::vector<std::string> before = h.navi->entries();
	rmdir((h.home + "/empty").c_str());
	h.click("empty");
	EXPECT_EQ(h.navi->path(), h.home);
	EXPECT_EQ(h.navi->entries(), before);
	BadChoice *shown = dynamic_cast<BadChoice *>(h.navi->modal());
	ASSERT_NE(shown, nullptr);
	EXPECT_EQ(shown->message(), "Could not read folder " + h.home +
	          "/empty: No such file or directory.");
	h.navi->removeModal();
	Window::tick();
}

// A long folder is paged; the arrow at the left points left (back) and
// the one at the right points right (forward), as the window shows them.
TEST(FileNavi, PageArrowsPointTheWayTheyTurnThePage)
{
	Home h;
	for (int i = 0; i < 20; i++)
	{
		mkdir((h.home + "/f" + std::to_string(10 + i)).c_str(), 0755);
	}
	h.navi->getPathContents(h.home);
	h.navi->refresh();

	// The column of an arrow that holds the most ink crosses its head
	// (both barbs and the shaft); the head's side is the way it points.
	auto headSide = [](double cx) {
		int x0 = (int)(cx * Window::_width) - 45, x1 = x0 + 90;
		int y0 = (int)(0.8 * Window::_height) - 45, y1 = y0 + 90;
		int first = -1, last = -1, best = -1, most = 0;
		for (int x = x0; x < x1; x++)
		{
			int ink = gui::inkPixels(x, y0, x + 1, y1);
			if (ink == 0)
			{
				continue;
			}
			first = first < 0 ? x : first;
			last = x;
			if (ink > most)
			{
				most = ink;
				best = x;
			}
		}
		EXPECT_GT(most, 0) << "no arrow at " << cx;
		return 2 * best > first + last ? 'R' : 'L';
	};
	gui::drawNow();
	EXPECT_EQ(headSide(0.9), 'R');
	h.navi->buttonPressed("scroll_forward", nullptr);
	gui::drawNow();
	EXPECT_EQ(headSide(0.1), 'L');
}
