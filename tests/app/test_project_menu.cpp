// The project chooser in the application window of this test program.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <SDL2/SDL.h>

#include "app/Dictator.h"
#include "app/EnvironmentHost.h"
#include "app/ProjectMenu.h"
#include "core/entities/Model.h"
#include "core/entities/ModelManager.h"
#include "core/files/Environment.h"
#include "core/files/FileManager.h"
#include "toolkit/AskYesNo.h"
#include "toolkit/BadChoice.h"
#include "toolkit/ImageButton.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"
#include "toolkit/TextEntry.h"
#include "toolkit/Window.h"

namespace
{
// The least a Scene needs to be current: no scene before it and nothing on its page. The chooser
// gets it as the scene to go back to.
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
	// The order matters: the list is written and the working folder changed before the menu is
	// made and shown, because the menu reads projects.txt from the folder it starts in. A test
	// whose list must name the start folder passes an empty list, writes the file afterwards and
	// calls findExistingProjects itself.
	explicit Chooser(const std::string &list)
	{
		original = here();
		// mkdtemp writes the final name over the X letters, so it needs a writable array and not a
		// string literal.
		char tmpl[] = "/tmp/kelvo_projects_XXXXXX";
		start = mkdtemp(tmpl);
		for (std::string p : {"a", "b"})
		{
			mkdir((start + "/" + p).c_str(), 0755);
			write_all(start + "/" + p + "/kelvo.json", "{\"project\":\"" + p + "\"}");
		}
		// Assets are looked up relative to the working folder, so the link keeps them within reach
		// after the chdir. It needs the test to be started where assets lies.
		symlink((original + "/assets").c_str(), (start + "/assets").c_str());
		if (!list.empty())
		{
			write_all(start + "/projects.txt", list);
		}
		chdir(start.c_str());
		// Commands are recorded, not run. The lambda holds this, so a Chooser must stay where it
		// was made and must clear the hook before it goes.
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
		// The hook goes first because it points into this object. The earlier scene is made
		// current again before the test's own scenes are queued for deletion.
		ProjectMenu::_queueCommand = nullptr;
		Window::setCurrentScene(saved, false);
		Window::setDelete(parent);
		// A menu that is leaving is deleted by the window, so queuing it here as well would free
		// it twice. gone is tested first, which keeps leaving() from being called on a freed menu.
		if (!gone && !menu->leaving())
		{
			Window::setDelete(menu);
		}
		Window::deleteQueued();
		// The working folder may be inside the start folder by now, so the process steps out
		// before the tree is removed.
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
			// The state is taken before each tick, while the menu can still be asked. Comparing
			// the pointer with the current scene comes before leaving(), so a menu that has been
			// replaced is never dereferenced.
			gone = gone || Window::_current != menu || menu->leaving();
			Window::tick();
		}
		gone = gone || Window::_current != menu;
	}

	// Once true it stays true, and from then on menu must be treated as a dangling pointer.
	bool gone = false;
	std::string original, start;
	std::vector<std::string> queued;
	Scene *saved;
	Parent *parent;
	ProjectMenu *menu;
};

// What entering a project must queue, in this order: the state file is restored before the folder
// is searched for files.
const std::vector<std::string> loading = {"environment=kelvo.json",
                                          "get-files-native-app"};

// A pushed click at a window point, as the user's mouse makes it.
void clickMenuAt(int x, int y)
{
	// The motion comes first so that the pointer is already at the point when the button goes
	// down. SDL copies a pushed event, so one variable serves for all three.
	SDL_Event e{};
	e.type = SDL_MOUSEMOTION;
	e.motion.x = x;
	e.motion.y = y;
	SDL_PushEvent(&e);
	// SDL_Event is a union, so the motion's values would otherwise show through in button fields
	// that are not set below.
	e = SDL_Event{};
	e.button.x = x;
	e.button.y = y;
	e.button.button = SDL_BUTTON_LEFT;
	for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP})
	{
		e.type = type;
		e.button.state = (type == SDL_MOUSEBUTTONDOWN) ? SDL_PRESSED
		                                                : SDL_RELEASED;
		SDL_PushEvent(&e);
	}
	Window::tick();
}

void clickAtFraction(double x, double y)
{
	// Fractions count from the top left corner: (0.8, 0.3) in a 1600x1000 window is pixel (1280,
	// 300).
	clickMenuAt((int)(x * Window::_width), (int)(y * Window::_height));
}

void clickOn(Renderable *r)
{
	// A failed ASSERT returns from this helper only; the calling test goes on, with the failure
	// recorded and no click sent.
	ASSERT_NE(r, nullptr);
	// Scene coordinates run from -1 to 1 with y upwards, window fractions from 0 to 1 with y
	// downwards. A centroid of (0.5, 0.5) becomes (0.75, 0.25), the upper right part of the
	// window.
	glm::vec3 c = r->centroid();
	clickAtFraction((c.x + 1) / 2, (1 - c.y) / 2);
}

// The first button among a scene's page objects (or their parts) that
// shows the text, or that returns the tag.
template <class B>
B *findOnPage(Scene *scene, const std::string &text)
{
	for (Renderable *r : scene->temps())
	{
		// The object itself is tried before its parts, and parts of parts are not searched. The
		// text or tag must match whole, so "alpha" does not find "alphabet". Without a match the
		// result is null, which clickOn reports as a failure.
		std::vector<Renderable *> parts = r->objects();
		parts.insert(parts.begin(), r);
		for (Renderable *part : parts)
		{
			B *b = dynamic_cast<B *>(part);
			Text *t = dynamic_cast<Text *>(part);
			Button *button = dynamic_cast<Button *>(part);
			if (b != nullptr && ((t != nullptr && t->text() == text) ||
			                     (button != nullptr &&
			                      button->returnTag() == text)))
			{
				return b;
			}
		}
	}
	return nullptr;
}

std::vector<std::string> modelIds()
{
	std::vector<std::string> ids;
	for (Model &m : Environment::environment().modelManager()->models())
	{
		ids.push_back(m.id());
	}
	return ids;
}

// A state file in the folder holding one model made from its copy of
// 1tii, made where the assets are.
void writeStateFileWithOneModel(const std::string &folder)
{
	// The file is copied twice, to the working folder and to the project folder. It is accepted
	// under its bare name, so the name in the saved state is found again once the working folder
	// is the project's.
	std::string copy = "cp " + std::string(KELVO_TEST_DATA_DIR) + "/1tii.pdb ";
	ASSERT_EQ(system((copy + ". && " + copy + folder).c_str()), 0);
	Environment &env = Environment::environment();
	env.fileManager()->acceptFile("1tii.pdb");
	Environment::autoModel();
	ASSERT_EQ(modelIds(), std::vector<std::string>{"1tii"});
	env.save(folder + "/kelvo.json");
	// Clearing the environment and removing the working copy mean that a model seen later can only
	// have come from the state file and the copy beside it.
	env.clear();
	remove("1tii.pdb");
}

}

TEST(ProjectMenu, ReadsNamesAndFoldersAndWritesBackWithoutEmptyLines)
{
	Chooser c("alpha:/data/a\n\nbeta:/data/b\nplain\n");
	EXPECT_EQ(c.menu->lines(),
	          (std::vector<std::string>{"alpha:/data/a", "beta:/data/b", "plain"}));
	EXPECT_EQ(c.menu->names(), (std::set<std::string>{"alpha", "beta", "plain"}));
	// A line without a colon serves as both name and folder. Otherwise the first colon divides
	// them, so later colons stay in the folder: "x:/a:b" gives "/a:b".
	EXPECT_EQ(ProjectMenu::folderOfLine("plain"), "plain");
	EXPECT_EQ(ProjectMenu::folderOfLine("x:/a:b"), "/a:b");
	EXPECT_TRUE(c.menu->writeProjects());
	EXPECT_EQ(read_all(c.start + "/projects.txt"),
	          "alpha:/data/a\nbeta:/data/b\nplain\n");
}

TEST(ProjectMenu, ChoosingAProjectMovesIntoItsFolderComparingNamesWhole)
{
	Chooser c("");
	// "alphabet" stands first on purpose: a search by prefix for "alpha" would stop there and move
	// into b instead of a.
	write_all(c.start + "/projects.txt", "alphabet:" + c.start +
	          "/b\nalpha:" + c.start + "/a\n");
	c.menu->findExistingProjects();

	c.menu->chooserAnswered("alpha");
	EXPECT_EQ(here(), c.start + "/a");
	EXPECT_EQ(read_all("kelvo.json"), "{\"project\":\"a\"}");
	EXPECT_EQ(c.queued, loading);
	// The start folder is remembered from before the move and does not follow the working folder.
	EXPECT_EQ(ProjectMenu::startFolder(), c.start);
	c.tick();
	EXPECT_EQ(Window::_current, c.parent);
}

TEST(ProjectMenu, DeletingAProjectRemovesOnlyTheLineOfThatName)
{
	Chooser c("alphabet:/data/b\nalpha:/data/a\nbeta:/data/c\n");
	// A deletion arrives through the same call as a choice, marked by the "__del_" prefix. It
	// rewrites the list and neither moves nor queues anything.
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
	// The menu has not left, so the message hangs on the menu itself, which is still the current
	// scene.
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
	// The name entry exists once a folder is chosen and the page is made again. It is fetched anew
	// after each refresh, since a refresh replaces the entry.
	ASSERT_NE(c.menu->nameEntry(), nullptr);
	EXPECT_EQ(c.menu->nameEntry()->text(), "Enter...");
	// Choosing the same folder again keeps the name.
	c.menu->nameEntry()->_scratch = "first";
	c.menu->buttonPressed("enter_name", nullptr);
	c.menu->folderChosen(c.start + "/a");
	c.menu->refresh();
	c.menu->nameEntry()->_scratch = "first";
	c.menu->buttonPressed("create", nullptr);
	// Finding the list in the start folder shows that it was written before the move; written
	// afterwards, the relative name would have landed in a.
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
	// A list that cannot be written does not hold the user back: the project is entered all the
	// same. The menu has left by then, so the message appears on the parent.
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
	// The name is checked before anything is done, so a refusal leaves the folder and the command
	// queue as they were.
	EXPECT_EQ(here(), c.start);
	EXPECT_TRUE(c.queued.empty());
	c.menu->removeModal();
}

TEST(ProjectMenu, ChoosingAlphaInTheListLoadsItsStateFileInItsFolder)
{
	Chooser c("");
	write_all(c.start + "/projects.txt", "alphabet:" + c.start +
	          "/b\nalpha:" + c.start + "/a\n");
	c.menu->findExistingProjects();
	// The helper's ASSERTs only end the helper; this wrapper ends the test too. The call must
	// follow the making of c, because the helper works in the current folder.
	ASSERT_NO_FATAL_FAILURE(writeStateFileWithOneModel(c.start + "/a"));
	ASSERT_TRUE(modelIds().empty());

	// The commands go to an interpreter on the real environment.
	EnvironmentHost host;
	std::ostringstream said;
	Dictator commands(&host, said);
	// Atomic because the quit callback sets it from the interpreter's side while this thread polls
	// it.
	std::atomic<bool> ended{false};
	commands.setQuit([&] { ended = true; });
	commands.setup();
	commands.start();
	// This replaces the recording hook with one that records and also passes the command on. It
	// refers to locals that are destroyed before c, whose destructor then clears the hook.
	ProjectMenu::_queueCommand = [&](const std::string &command)
	{
		c.queued.push_back(command);
		commands.addArg(command);
	};

	clickAtFraction(0.8, 0.3);
	ChooseHeader *list = dynamic_cast<ChooseHeader *>(Window::_current);
	ASSERT_NE(list, nullptr);
	EXPECT_EQ(list->title()->text(), "Choose project");
	// The keys come in name order, although the file lists alphabet first.
	EXPECT_EQ(list->keys(), (std::vector<std::string>{"alpha", "alphabet"}));
	TextButton *alpha = findOnPage<TextButton>(list, "alpha");
	ASSERT_NE(alpha, nullptr);
	// Capturing starts before the click because the click queues the commands, and the interpreter
	// may print at once.
	testing::internal::CaptureStdout();
	clickOn(alpha);
	c.tick();
	EXPECT_EQ(Window::_current, c.parent);
	EXPECT_EQ(here(), c.start + "/a");
	EXPECT_EQ(FileManager::_dataDir, c.start);
	EXPECT_EQ(c.queued, loading);

	// Queued after the two loading commands, so the interpreter reaches it only when they have
	// been run.
	commands.addArg("exit");
	auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (!ended && std::chrono::steady_clock::now() < until)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	commands.wait();
	// The captured output is taken back before the ASSERT below, so a failing test does not leave
	// standard output redirected for the tests that follow.
	std::string out = testing::internal::GetCapturedStdout();
	ASSERT_TRUE(ended);
	size_t loaded = out.find("Loading json environment kelvo.json...\n");
	ASSERT_NE(loaded, std::string::npos) << out;
	// Searching from the loading line on makes sure that this "done." comes after it.
	EXPECT_NE(out.find("done.\n", loaded), std::string::npos) << out;
	EXPECT_EQ(modelIds(), std::vector<std::string>{"1tii"});
	Environment::environment().clear();
	// _dataDir is static and outlives the Chooser, so it is emptied for the next test.
	FileManager::_dataDir.clear();
}

TEST(ProjectMenu, AfterADeletionInTheListAChoiceFromItStillCounts)
{
	Chooser c("");
	write_all(c.start + "/projects.txt", "alpha:" + c.start + "/a\nalphabet:" +
	          c.start + "/b\nbeta:/data/c\n");
	c.menu->findExistingProjects();

	clickAtFraction(0.8, 0.3);
	ChooseHeader *list = c.menu->openChooser();
	ASSERT_EQ(Window::_current, list);
	// The delete button is an image without text, so it is found by its return tag. The click only
	// opens the question; the line goes after "yes".
	clickOn(findOnPage<ImageButton>(list, "__del_alpha"));
	AskYesNo *ask = dynamic_cast<AskYesNo *>(list->modal());
	ASSERT_NE(ask, nullptr);
	ask->buttonPressed("yes", nullptr);
	Window::tick();
	EXPECT_EQ(read_all(c.start + "/projects.txt"),
	          "alphabet:" + c.start + "/b\nbeta:/data/c\n");
	EXPECT_EQ(Window::_current, list);
	EXPECT_EQ(list->keys(), (std::vector<std::string>{"alphabet", "beta"}));
	EXPECT_EQ(findOnPage<TextButton>(list, "alpha"), nullptr);

	// The button is looked up after the deletion because the list has made its page again, and a
	// pointer from before could be stale.
	clickOn(findOnPage<TextButton>(list, "alphabet"));
	c.tick();
	EXPECT_EQ(here(), c.start + "/b");
	EXPECT_EQ(c.queued, loading);
	EXPECT_EQ(Window::_current, c.parent);
	FileManager::_dataDir.clear();
}

TEST(ProjectMenu, AFolderFromTheNavigatorAndCreateMakeAProjectNamedAsShown)
{
	Chooser c("");
	const char *old = getenv("HOME");
	// The value is copied before setenv, which may invalidate the pointer getenv returned.
	std::string oldHome = old ? old : "";
	// The navigator opens in the home folder, so this makes it start beside the two project
	// folders.
	setenv("HOME", c.start.c_str(), 1);

	clickAtFraction(0.8, 0.38);
	FileNavi *navi = c.menu->openNavigator();
	ASSERT_NE(navi, nullptr);
	ASSERT_EQ(Window::_current, navi);
	EXPECT_EQ(navi->path(), c.start);
	clickOn(findOnPage<TextButton>(navi, "a"));
	EXPECT_EQ(navi->path(), c.start + "/a");
	// "[choose]" takes the folder the navigator is in, which the click before made a.
	clickOn(findOnPage<TextButton>(navi, "[choose]"));
	Window::tick();
	setenv("HOME", oldHome.c_str(), 1);

	// Back on the chooser with the folder's options.
	ASSERT_EQ(Window::_current, c.menu);
	EXPECT_EQ(c.menu->openNavigator(), nullptr);
	EXPECT_EQ(c.menu->folder(), c.start + "/a");
	ASSERT_NE(c.menu->nameEntry(), nullptr);
	EXPECT_EQ(c.menu->nameEntry()->text(), "Enter...");
	EXPECT_NE(findOnPage<Text>(c.menu, c.start + "/a"), nullptr);

	// "Create" with the entry untouched takes the name it shows.
	clickOn(findOnPage<TextButton>(c.menu, "Create"));
	c.tick();
	// The text shown in an untouched entry counts as a name like any other, dots included.
	EXPECT_EQ(read_all(c.start + "/projects.txt"),
	          "Enter...:" + c.start + "/a\n");
	EXPECT_EQ(here(), c.start + "/a");
	EXPECT_EQ(c.queued, loading);
	EXPECT_EQ(Window::_current, c.parent);
	FileManager::_dataDir.clear();
}

TEST(ProjectMenu, TheNameFieldClickedTwiceAndFinishedLeavesTheKeyboardWhenItGoes)
{
	Chooser c("");
	c.menu->folderChosen(c.start + "/a");
	c.menu->refresh();
	Window::tick();
	TextEntry *entry = c.menu->nameEntry();
	ASSERT_NE(entry, nullptr);
	clickOn(entry);
	clickOn(entry);
	ASSERT_EQ(c.menu->keyResponder(), entry);
	entry->keyPressed((int)SDLK_RETURN);
	// Another folder makes the page again and frees the old field.
	c.menu->folderChosen(c.start + "/b");
	c.menu->refresh();
	// refresh only queues the old field; this frees it. From here entry dangles, so the scene must
	// have dropped it as key responder or the next key would go to freed memory.
	Window::deleteQueued();
	EXPECT_EQ(c.menu->keyResponder(), nullptr);
}
