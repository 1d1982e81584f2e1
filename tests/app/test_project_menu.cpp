// The project chooser in the application window of this test program.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/ProjectMenu.h"
#include "toolkit/BadChoice.h"
#include "toolkit/TextEntry.h"
#include "toolkit/Window.h"

namespace
{
struct Parent : public Scene
{
	Parent() : Scene(nullptr) {}
	void setup() override {}
};

std::string read_all(const std::string &path)
{
	std::ifstream in(path);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

void write_all(const std::string &path, const std::string &text)
{
	std::ofstream out(path);
	out << text;
}

std::string here()
{
	char buf[1024] = {0};
	return getcwd(buf, sizeof(buf)) ? buf : "";
}

// A start folder with two project folders, each with a state file; the
// chooser shown over a stand-in main menu. Restores the working folder.
struct Chooser
{
	explicit Chooser(const std::string &list)
	{
		original = here();
		char tmpl[] = "/tmp/kelvo_projects_XXXXXX";
		start = mkdtemp(tmpl);
		for (std::string p : {"a", "b"})
		{
			mkdir((start + "/" + p).c_str(), 0755);
			write_all(start + "/" + p + "/kelvo.json", "{\"project\":\"" + p + "\"}");
		}
		symlink((original + "/assets").c_str(), (start + "/assets").c_str());
		if (!list.empty())
		{
			write_all(start + "/projects.txt", list);
		}
		chdir(start.c_str());
		ProjectMenu::_queueCommand = [this](const std::string &c)
		{
			queued.push_back(c);
		};
		saved = Window::_current;
		parent = new Parent();
		menu = new ProjectMenu(parent);
		Window::setCurrentScene(menu, true);
	}

	~Chooser()
	{
		ProjectMenu::_queueCommand = nullptr;
		Window::setCurrentScene(saved, false);
		Window::setDelete(parent);
		if (!gone && !menu->leaving())
		{
			Window::setDelete(menu);
		}
		Window::deleteQueued();
		chdir(original.c_str());
		std::string cmd = "rm -rf " + start;
		system(cmd.c_str());
	}

	// A chooser that has left is deleted by the tick it leaves in or the
	// next; once it is no longer the current scene it is not touched.
	void tick()
	{
		for (int i = 0; i < 2; i++)
		{
			gone = gone || Window::_current != menu || menu->leaving();
			Window::tick();
		}
		gone = gone || Window::_current != menu;
	}

	bool gone = false;
	std::string original, start;
	std::vector<std::string> queued;
	Scene *saved;
	Parent *parent;
	ProjectMenu *menu;
};

const std::vector<std::string> loading = {"environment=kelvo.json",
                                          "get-files-native-app"};
}

TEST(ProjectMenu, ReadsNamesAndFoldersAndWritesBackWithoutEmptyLines)
{
	Chooser c("alpha:/data/a\n\nbeta:/data/b\nplain\n");
	EXPECT_EQ(c.menu->lines(),
	          (std::vector<std::string>{"alpha:/data/a", "beta:/data/b", "plain"}));
	EXPECT_EQ(c.menu->names(), (std::set<std::string>{"alpha", "beta", "plain"}));
	EXPECT_EQ(ProjectMenu::folderOfLine("plain"), "plain");
	EXPECT_EQ(ProjectMenu::folderOfLine("x:/a:b"), "/a:b");
	EXPECT_TRUE(c.menu->writeProjects());
	EXPECT_EQ(read_all(c.start + "/projects.txt"),
	          "alpha:/data/a\nbeta:/data/b\nplain\n");
}

TEST(ProjectMenu, ChoosingAProjectMovesIntoItsFolderComparingNamesWhole)
{
	Chooser c("");
	write_all(c.start + "/projects.txt", "alphabet:" + c.start +
	          "/b\nalpha:" + c.start + "/a\n");
	c.menu->findExistingProjects();

	c.menu->chooserAnswered("alpha");
	EXPECT_EQ(here(), c.start + "/a");
	EXPECT_EQ(read_all("kelvo.json"), "{\"project\":\"a\"}");
	EXPECT_EQ(c.queued, loading);
	EXPECT_EQ(ProjectMenu::startFolder(), c.start);
	c.tick();
	EXPECT_EQ(Window::_current, c.parent);
}

TEST(ProjectMenu, DeletingAProjectRemovesOnlyTheLineOfThatName)
{
	Chooser c("alphabet:/data/b\nalpha:/data/a\nbeta:/data/c\n");
	c.menu->chooserAnswered("__del_alpha");
	EXPECT_EQ(read_all(c.start + "/projects.txt"),
	          "alphabet:/data/b\nbeta:/data/c\n");
	EXPECT_EQ(c.menu->names(), (std::set<std::string>{"alphabet", "beta"}));
	EXPECT_EQ(here(), c.start);
	EXPECT_TRUE(c.queued.empty());
}

TEST(ProjectMenu, AMissingFolderIsShownAndNothingIsLoaded)
{
	Chooser c("ghost:/no/such/folder\n");
	c.tick();
	c.menu->chooserAnswered("ghost");
	EXPECT_EQ(here(), c.start);
	EXPECT_TRUE(c.queued.empty());
	EXPECT_FALSE(c.menu->done());
	BadChoice *shown = dynamic_cast<BadChoice *>(Window::_current->modal());
	ASSERT_NE(shown, nullptr);
	EXPECT_NE(shown->message().find("/no/such/folder"), std::string::npos);
	c.tick();
	EXPECT_EQ(Window::_current, c.menu);
	Window::_current->removeModal();
}

TEST(ProjectMenu, CreatingAProjectWritesTheListThenMovesIntoTheFolder)
{
	Chooser c("");
	c.menu->folderChosen(c.start + "/a");
	c.menu->refresh();
	ASSERT_NE(c.menu->nameEntry(), nullptr);
	EXPECT_EQ(c.menu->nameEntry()->text(), "Enter...");
	// Choosing the same folder again keeps the name.
	c.menu->nameEntry()->_scratch = "first";
	c.menu->buttonPressed("enter_name", nullptr);
	c.menu->folderChosen(c.start + "/a");
	c.menu->refresh();
	c.menu->nameEntry()->_scratch = "first";
	c.menu->buttonPressed("create", nullptr);
	EXPECT_EQ(read_all(c.start + "/projects.txt"),
	          "first:" + c.start + "/a\n");
	EXPECT_EQ(here(), c.start + "/a");
	EXPECT_EQ(c.queued, loading);
	EXPECT_EQ(Window::_current, c.parent);
}

TEST(ProjectMenu, ADifferentFolderEmptiesTheNameAndAFailedWriteIsShown)
{
	Chooser c("");
	c.menu->folderChosen(c.start + "/a");
	c.menu->refresh();
	c.menu->nameEntry()->_scratch = "typed";
	c.menu->buttonPressed("enter_name", nullptr);
	c.menu->folderChosen(c.start + "/b");
	c.menu->refresh();
	EXPECT_EQ(c.menu->nameEntry()->text(), "Enter...");

	// A folder where the list should be: it cannot be written.
	mkdir((c.start + "/projects.txt").c_str(), 0755);
	c.menu->nameEntry()->_scratch = "second";
	c.menu->buttonPressed("create", nullptr);
	EXPECT_EQ(here(), c.start + "/b");
	EXPECT_EQ(Window::_current, c.parent);
	BadChoice *shown = dynamic_cast<BadChoice *>(c.parent->modal());
	ASSERT_NE(shown, nullptr);
	EXPECT_NE(shown->message().find("projects.txt"), std::string::npos);
	c.parent->removeModal();
}

TEST(ProjectMenu, ASecondProjectOfTheSameNameIsRefused)
{
	Chooser c("first:/somewhere\n");
	c.menu->folderChosen(c.start + "/a");
	c.menu->refresh();
	c.menu->nameEntry()->_scratch = "first";
	c.menu->buttonPressed("create", nullptr);
	BadChoice *shown = dynamic_cast<BadChoice *>(c.menu->modal());
	ASSERT_NE(shown, nullptr);
	EXPECT_EQ(shown->message(), "Project of same name already exists.");
	EXPECT_EQ(here(), c.start);
	EXPECT_TRUE(c.queued.empty());
	c.menu->removeModal();
}
