// The application window in this process, with a command host that
// records what it is asked: the command list, the main menu as drawn, its
// file menu and the scenes it opens, the progress bar fed from worker
// threads, the tools button and the loading view.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "app/CommandHost.h"
#include "app/Dictator.h"
#include "app/EnvironmentHost.h"
#include "app/DrovWindow.h"
#include "app/MainMenu.h"
#include "app/ProgressBar.h"
#include "app/ProgressView.h"
#include "app/ProjectMenu.h"
#include "app/Reporter.h"
#include "app/Toolkit.h"
#include "program_output.h"
#include "core/entities/Progressor.h"
#include "toolkit/AskYesNo.h"
#include "toolkit/BadChoice.h"
#include "toolkit/Menu.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"

namespace
{
	// A Progressor whose name is set by the test. ProgressView keys its lines by that name, so two
	// objects with different names get separate lines.
	struct Named : public Progressor
	{
		Named(std::string n) : name(n) {}
		virtual std::string progressName() const
		{
			return name;
		}
		std::string name;
	};

	// One object plays both roles: DrovWindow takes it as the command host and Toolkit takes it as
	// its source of counts. Commands reach it on the command thread while the tests read it on
	// theirs, so the call list is touched under the mutex only.
	struct RecordingHost : public CommandHost, public Toolkit::Counts
	{
		virtual void loadState(const std::string &path)
		{
			record("state:" + path);
		}
		virtual void finishProgress() {}
		virtual bool acceptFile(const std::string &) { return false; }
		virtual bool addMetadata(const std::string &) { return false; }
		// Stands in for a long command. Three threads tick once each, which puts the bar of the
		// Toolkit test at three ticks out of four, 0.75, and the closing "done" has to come from
		// finishTicker.
		virtual void autoModel()
		{
			record("automodel");
			// Work ticks from threads of its own, as the managers do.
			std::vector<std::thread> workers;
			for (int i = 0; i < 3; i++)
			{
				workers.emplace_back([this] { work.clickTicker(); });
			}
			for (std::thread &t : workers)
			{
				// All ticks are in before the hold and before finishTicker, so "done" cannot
				// overtake one of them.
				t.join();
			}
			// Parks the command thread here so a test can look at the part-filled bar for as long
			// as it likes. A test that raises holdDone must lower it again, or this command does
			// not return.
			while (holdDone)
			{
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
			}
			work.finishTicker();
		}
		virtual void rescan()
		{
			record("rescan");
		}
		virtual void loadGlobFiles() {}
		virtual std::vector<std::string> modelIds() { return {}; }
		virtual std::string findModel(const std::string &) { return ""; }
		virtual std::string exportModel(const std::string &) { return ""; }
		virtual void saveState(bool)
		{
			// Recorded before the throw, so a failed save shows up in the call list as well.
			record("save");
			if (!saveFails.empty())
			{
				throw std::runtime_error(saveFails);
			}
		}
		virtual ReportData reportData() { return ReportData(); }
		// Matches the three worker threads in autoModel; changing one without the other alters the
		// fraction the Toolkit test expects.
		virtual int coordinateFiles() { return 3; }
		// Atomic because the test thread writes it while the command thread polls it in autoModel.
		std::atomic<bool> holdDone{false};
		virtual int models() { return 2; }

		void record(const std::string &s)
		{
			std::lock_guard<std::mutex> lock(mutex);
			calls.push_back(s);
		}
		void clearCalls()
		{
			std::lock_guard<std::mutex> lock(mutex);
			calls.clear();
		}
		// Hands back a copy made under the lock, so the caller can compare it at leisure while the
		// command thread goes on recording.
		std::vector<std::string> callsNow()
		{
			std::lock_guard<std::mutex> lock(mutex);
			return calls;
		}

		std::mutex mutex;
		std::vector<std::string> calls;
		// Text of the error saveState throws; while it is empty, saves succeed. A test that sets
		// it must clear it for the tests that follow.
		std::string saveFails;
		Named work{"models"};
	};

	// Both are made once in SetUp and shared by all the tests, so each test has to leave the
	// window on the main menu without a modal.
	RecordingHost *_host = nullptr;
	DrovWindow *_window = nullptr;
	// Not to be touched after set-up: the chooser is gone by then.
	ProjectMenu *_firstShown = nullptr;
	Scene *_firstParent = nullptr;
	// The progress responder as it was before the first tick. Null here shows that set-up attached
	// no loading view.
	Responder<Progressor> *_responderAtStart = nullptr;

	class AppEnvironment : public ::testing::Environment
	{
	public:
		// The order matters: the host is installed before the window receives its arguments,
		// because the commands made from them run against that host on another thread.
		virtual void SetUp()
		{
			// Assets from the repository top, the working folder.
			setenv("MAC_NATIVE_APP", "1", 1);
			_host = new RecordingHost();
			DrovWindow::setCommandHost(_host);
			_window = new DrovWindow();
			// The arguments live in strings because argv needs writable characters. The program
			// name is dropped and the state file put in front, so the commands become
			// "environment=kelvo.json" and "rescan".
			std::string a0 = "kelvo", a1 = "rescan";
			char *argv[] = {&a0[0], &a1[0]};
			_window->setup(2, argv);
			// Under MAC_NATIVE_APP the first frame shows the project
			// chooser; it is recorded and sent back to the main menu.
			_responderAtStart = Progressor::progressResponder();
			Window::tick();
			_firstShown = dynamic_cast<ProjectMenu *>(Window::_current);
			if (_firstShown != nullptr)
			{
				// Read while the chooser still exists; after back and the following tick its
				// pointer may only be compared with null.
				_firstParent = _firstShown->previous();
				_firstShown->back(0);
				Window::tick();
			}
		}
		virtual void TearDown()
		{
			// The window goes before the host, since it was given commands that call into the
			// host.
			delete _window;
			delete _host;
		}
	};
	::testing::Environment *const _env =
	::testing::AddGlobalTestEnvironment(new AppEnvironment());

	// Runs frames until the condition holds or the time is up. The condition is tested after each
	// tick, so it sees the effect of jobs that other threads queued for this one. Sleeping instead
	// of ticking would leave those jobs waiting.
	bool tickUntil(const std::function<bool()> &done, int ms = 3000)
	{
		auto until = std::chrono::steady_clock::now() +
		             std::chrono::milliseconds(ms);
		while (std::chrono::steady_clock::now() < until)
		{
			Window::tick();
			if (done())
			{
				return true;
			}
		}
		return false;
	}

	// Draws the current scene and the window's objects into the back
	// buffer, as the main loop does before its swap.
	void drawNow()
	{
		Scene *s = Window::_current;
		s->setViewChanged();
		glViewport(0, 0, Window::_width, Window::_height);
		s->render();
		for (Renderable *r : _window->objects())
		{
			r->render(s);
		}
		// Waits for the drawing to complete, as the callers go on to read the back buffer.
		glFinish();
	}

	// Takes coordinates from the top left, as the mouse does, while OpenGL counts rows from the
	// bottom. In a window 1000 high, y = 100 is read from row 899.
	std::array<int, 3> pixelAt(int x, int y)
	{
		unsigned char rgba[4] = {0, 0, 0, 0};
		glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
		glReadBuffer(GL_BACK);
		glReadPixels(x, Window::_height - 1 - y, 1, 1, GL_RGBA,
		             GL_UNSIGNED_BYTE, rgba);
		return {rgba[0], rgba[1], rgba[2]};
	}

	// Accepts light colours that do not lean towards blue: (240, 235, 215) is paper, while (225,
	// 220, 230) is not, because its blue exceeds its red. Pure white counts as paper too.
	bool isPaper(const std::array<int, 3> &c)
	{
		return c[0] > 220 && c[1] > 215 && c[2] > 195 && c[0] >= c[2];
	}

	// Pixels in the rectangle that are not the paper background.
	int notPaper(int x0, int y0, int x1, int y1)
	{
		// Samples every fourth pixel both ways, so the result is a number of samples, not an area:
		// a square of 120 by 120 gives at most 900. The right and bottom edges are excluded, and a
		// stroke thinner than four pixels can slip between samples.
		int count = 0;
		for (int y = y0; y < y1; y += 4)
		{
			for (int x = x0; x < x1; x += 4)
			{
				count += isPaper(pixelAt(x, y)) ? 0 : 1;
			}
		}
		return count;
	}

	// Centre of the box around every non-paper pixel in the rectangle,
	// read in one go; (-1, -1) when it is all paper.
	glm::ivec2 inkCentre(int x0, int y0, int x1, int y1)
	{
		int w = x1 - x0, h = y1 - y0;
		// Four bytes a pixel keep every row a multiple of four, so the default pack alignment adds
		// no padding and the plain index below is right.
		std::vector<unsigned char> rgba((size_t)w * h * 4);
		glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
		glReadBuffer(GL_BACK);
		// y1 is excluded, so the lowest row wanted is y1 - 1, which is row height - y1 when
		// counted from the bottom.
		glReadPixels(x0, Window::_height - y1, w, h, GL_RGBA,
		             GL_UNSIGNED_BYTE, rgba.data());
		// Each bound starts beyond its far side, so the first ink pixel sets all four. hx stays at
		// -1 when there is no ink, which is what the test after the loops relies on.
		int lx = x1, hx = -1, ly = y1, hy = -1;
		for (int r = 0; r < h; r++)
		{
			for (int c = 0; c < w; c++)
			{
				const unsigned char *p = &rgba[((size_t)r * w + c) * 4];
				if (isPaper({p[0], p[1], p[2]}))
				{
					continue;
				}
				// Row 0 of the buffer is the bottom one. For a rectangle from 430 to 470, r = 0 is
				// y 469 and r = 39 is y 430.
				int x = x0 + c, y = y1 - 1 - r;
				lx = std::min(lx, x);
				hx = std::max(hx, x);
				ly = std::min(ly, y);
				hy = std::max(hy, y);
			}
		}
		if (hx < 0)
		{
			return {-1, -1};
		}
		// The middle of the extremes, not an average over the ink, so a single stray pixel at the
		// edge of the rectangle moves it.
		return {(lx + hx) / 2, (ly + hy) / 2};
	}

	// Queues a press and a release at the same point through SDL, then runs one tick so the window
	// handles them the way it handles real input.
	void clickAt(int x, int y, int button = SDL_BUTTON_LEFT)
	{
		SDL_Event e{};
		e.type = SDL_MOUSEBUTTONDOWN;
		e.button.x = x;
		e.button.y = y;
		e.button.button = button;
		SDL_PushEvent(&e);
		e.type = SDL_MOUSEBUTTONUP;
		SDL_PushEvent(&e);
		Window::tick();
	}

	// An empty result means no BadChoice is on top. It does not mean there is no modal: an open
	// Menu gives an empty string as well.
	std::string modalMessage(Scene *s)
	{
		BadChoice *b = dynamic_cast<BadChoice *>(s->modal());
		return b ? b->message() : "";
	}

	void closeModal(Scene *s)
	{
		// Repeats until none is left, so one modal behind another is removed too.
		while (s->modal() != nullptr)
		{
			s->removeModal();
		}
		Window::tick();
	}
}

// The program name is dropped whatever it is, and an "environment=" argument is added after the
// default state file instead of replacing it.
TEST(CommandList, StateFileFirstThenTheArgumentsInOrder)
{
	struct Case
	{
		std::vector<std::string> argv;
		std::vector<std::string> expect;
	} cases[] = {
		{{"kelvo"}, {"environment=kelvo.json"}},
		{{"kelvo", "load=a.pdb,b.pdb", "report"},
		 {"environment=kelvo.json", "load=a.pdb,b.pdb", "report"}},
		{{"drovenel", "environment=other.json"},
		 {"environment=kelvo.json", "environment=other.json"}},
	};
	for (Case &c : cases)
	{
		std::vector<char *> argv;
		for (std::string &s : c.argv)
		{
			// The pointers lead into the strings of the case itself, hence the loops by reference;
			// copies would be gone before the call.
			argv.push_back(&s[0]);
		}
		EXPECT_EQ(DrovWindow::commandList((int)argv.size(), argv.data()),
		          c.expect);
	}
}

TEST(DrovWindow, StartsOnTheMainMenuAndRunsTheCommandsOnTheirThread)
{
	EXPECT_EQ(Window::_myWindow, _window);
	ASSERT_NE(_window->mainMenu(), nullptr);
	EXPECT_EQ(Window::_current, _window->mainMenu());
	EXPECT_EQ(DrovWindow::dictator()->args(),
	          (std::vector<std::string>{"environment=kelvo.json", "rescan"}));
	// The start-up commands run on their own thread, so the test keeps ticking until both are
	// recorded before it compares their order.
	ASSERT_TRUE(tickUntil([] { return _host->callsNow().size() >= 2; }));
	EXPECT_EQ(_host->callsNow(), (std::vector<std::string>{
	    "state:kelvo.json", "rescan"}));
	_host->clearCalls();

	int runs = 0;
	std::thread::id where;
	std::thread worker([&] {
		_window->addMainThreadJob([&] {
			runs++;
			where = std::this_thread::get_id();
		});
	});
	// The job is queued but not run by the time the worker ends. The tick below runs it on this
	// thread, so runs and where need no lock.
	worker.join();
	EXPECT_TRUE(Window::tick());
	EXPECT_EQ(runs, 1);
	EXPECT_EQ(where, std::this_thread::get_id());
}

TEST(DrovWindow, ResumeRaisesAFlagThatTheNextTickLowers)
{
	EXPECT_FALSE(_window->resumed());
	_window->resume();
	EXPECT_TRUE(_window->resumed());
	EXPECT_TRUE(Window::tick());
	EXPECT_FALSE(_window->resumed());
}

// Looks at what SetUp recorded, as the chooser shows up in the first frame only.
TEST(DrovWindow, AsADesktopAppItFirstShowsTheProjectChooserAndNoLoadingView)
{
	EXPECT_NE(_firstShown, nullptr);
	EXPECT_EQ(_firstParent, _window->mainMenu());
	EXPECT_EQ(_responderAtStart, nullptr);
	EXPECT_EQ(Window::_current, _window->mainMenu());
	// The state file of the start folder is still the first command.
	EXPECT_EQ(DrovWindow::dictator()->args().front(), "environment=kelvo.json");
}

TEST(MainMenu, ShowsItsTitleFourPicturesAndCaptionsWhereTheyBelong)
{
	Window::tick();
	drawNow();
	// Pictures centred at (0.2, 0.3), (0.5, 0.3), (0.8, 0.3), (0.2, 0.65).
	for (glm::ivec2 at : {glm::ivec2(320, 300), glm::ivec2(800, 300),
	                      glm::ivec2(1280, 300), glm::ivec2(320, 650)})
	{
		// The positions are the fractions times a window of 1600 by 1000, so (0.2, 0.3) is (320,
		// 300). More than 50 of the 900 samples around each must be ink.
		EXPECT_GT(notPaper(at.x - 60, at.y - 60, at.x + 60, at.y + 60), 50)
		<< at.x << "," << at.y;
	}
	// Captions 0.15 below each picture, the title at (0.5, 0.1), the
	// Menu button left of x 0.9; paper between them.
	for (glm::ivec2 at : {glm::ivec2(320, 450), glm::ivec2(800, 450),
	                      glm::ivec2(1280, 450), glm::ivec2(320, 800),
	                      glm::ivec2(800, 100), glm::ivec2(1400, 100)})
	{
		EXPECT_GT(notPaper(at.x - 80, at.y - 12, at.x + 80, at.y + 12), 10)
		<< at.x << "," << at.y;
	}
	// No picture belongs in the lower right, and the strip from 1460 on lies past the Menu
	// button's right edge at 0.9 * 1600 = 1440.
	EXPECT_EQ(notPaper(1000, 600, 1500, 900), 0);
	EXPECT_EQ(notPaper(1460, 80, 1590, 120), 0);
}

TEST(MainMenu, PicturesAndCaptionsAreCentredAtTheirFractions)
{
	Window::tick();
	drawNow();
	struct Case
	{
		const char *what;
		glm::ivec2 centre;
		// The half sizes keep neighbours out of the rectangle: the files picture is searched from
		// y 180 to 420 and its caption from 430 to 470.
		int halfWidth, halfHeight, tolerance;
	} cases[] = {
	    // Pictures at (0.2, 0.3), (0.5, 0.3), (0.8, 0.3), (0.2, 0.65);
	    // the files drawing sits a little right of and below its image's
	    // centre. Captions 0.15 below each picture.
	    {"files picture", {320, 300}, 200, 120, 20},
	    {"entities picture", {800, 300}, 200, 120, 8},
	    {"models picture", {1280, 300}, 200, 120, 8},
	    {"metadata picture", {320, 650}, 200, 120, 8},
	    {"files caption", {320, 450}, 220, 20, 8},
	    {"entities caption", {800, 450}, 220, 20, 8},
	    {"models caption", {1280, 450}, 220, 20, 8},
	    {"metadata caption", {320, 800}, 220, 20, 8},
	    {"title", {800, 100}, 300, 30, 8},
	};
	for (const Case &c : cases)
	{
		glm::ivec2 at = inkCentre(c.centre.x - c.halfWidth,
		                          c.centre.y - c.halfHeight,
		                          c.centre.x + c.halfWidth,
		                          c.centre.y + c.halfHeight);
		// An item that was not drawn gives (-1, -1), which is outside every tolerance here.
		EXPECT_NEAR(at.x, c.centre.x, c.tolerance) << c.what;
		EXPECT_NEAR(at.y, c.centre.y, c.tolerance) << c.what;
	}
}

TEST(MainMenu, MenuSaveSavesAndAFailedSaveShowsTheReason)
{
	Scene *menu = _window->mainMenu();
	Window::tick();
	_host->clearCalls();
	clickAt(1420, 100);
	Menu *m = dynamic_cast<Menu *>(menu->modal());
	ASSERT_NE(m, nullptr);
	ASSERT_EQ(m->options().size(), 2u);
	glm::vec3 lo, hi;
	m->options()[0]->boundaries(&lo, &hi);
	// Boundaries run from -1 to 1 with y upwards. Half the sum is the middle, and half of that
	// times 1600 plus 800 is the pixel: a middle of 0.5 gives 1200. For y the sign turns, so a
	// middle of 0.8 gives 100.
	int sx = (int)((lo.x + hi.x) / 4 * 1600 + 800);
	int sy = (int)(500 - (lo.y + hi.y) / 4 * 1000);
	clickAt(sx, sy);
	EXPECT_EQ(_host->callsNow(), std::vector<std::string>{"save"});
	EXPECT_EQ(menu->modal(), nullptr);

	_host->saveFails = "Could not write kelvo.json: Permission denied";
	clickAt(1420, 100);
	// The menu opens in the same place each time, so the position worked out above still hits its
	// first option.
	clickAt(sx, sy);
	EXPECT_EQ(modalMessage(menu), _host->saveFails);
	_host->saveFails.clear();
	closeModal(menu);
}

TEST(MainMenu, ASaveTheRealEnvironmentCannotWriteShowsWhy)
{
	// kelvo.json is a folder there, so the state file cannot replace it.
	std::string dir = "/tmp/kelvo_save_fails_" + std::to_string(getpid());
	// The folder has another one inside it, because an empty folder could be easier to replace
	// than one with contents.
	ASSERT_EQ(system(("rm -rf " + dir + " && mkdir -p " + dir +
	                  "/kelvo.json/inside").c_str()), 0);
	char here[4096];
	ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
	ASSERT_EQ(chdir(dir.c_str()), 0);
	EnvironmentHost real;
	// The real host is a local object, so the recording one must be back in place before this test
	// ends.
	CommandHost *was = DrovWindow::commandHost();
	DrovWindow::setCommandHost(&real);

	Scene *menu = _window->mainMenu();
	Window::tick();
	clickAt(1420, 100);
	Menu *m = dynamic_cast<Menu *>(menu->modal());
	ASSERT_NE(m, nullptr);
	glm::vec3 lo, hi;
	m->options()[0]->boundaries(&lo, &hi);
	clickAt((int)((lo.x + hi.x) / 4 * 1600 + 800),
	        (int)(500 - (lo.y + hi.y) / 4 * 1000));
	// Copied now, so the working folder and the host are restored before the text is judged.
	std::string message = modalMessage(menu);

	DrovWindow::setCommandHost(was);
	EXPECT_EQ(chdir(here), 0);
	EXPECT_NE(message.find("kelvo.json"), std::string::npos) << message;
	// The file name has 10 characters, so the message needs more than 20: the name alone is no
	// reason.
	EXPECT_GT(message.size(), std::string("kelvo.json").size() + 10) << message;
	drawNow();
	EXPECT_GT(notPaper(560, 480, 1040, 520), 20);
	closeModal(menu);
	system(("rm -rf " + dir).c_str());
}

TEST(MainMenu, AnUnreadableStateFileIsShownAndReplacedOnlyWhenTheUserSaysYes)
{
	std::string dir = "/tmp/kelvo_unread_state_" + std::to_string(getpid());
	// Two closing braces are missing, so this is cut-off JSON that no parser can accept.
	const std::string broken = "{\"file_manager\": {\"files\": [\"a.pdb\"]";
	ASSERT_EQ(system(("rm -rf " + dir + " && mkdir -p " + dir).c_str()), 0);
	char here[4096];
	ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
	ASSERT_EQ(chdir(dir.c_str()), 0);
	{
		// The inner block closes the stream, which puts the text on disk before loadState reads
		// it.
		std::ofstream out("kelvo.json");
		out << broken;
	}
	EnvironmentHost real;
	CommandHost *was = DrovWindow::commandHost();
	DrovWindow::setCommandHost(&real);
	Scene *menu = _window->mainMenu();

	// What "environment=kelvo.json" does on the command thread.
	EXPECT_THROW(real.loadState("kelvo.json"), std::runtime_error);
	// The failure goes two ways: it is thrown to the caller, and it reaches the window as a
	// message that appears during a later tick.
	EXPECT_TRUE(tickUntil([&] { return !modalMessage(menu).empty(); }));
	std::string shown = modalMessage(menu);
	drawNow();
	int ink = notPaper(560, 480, 1040, 520);

	// Save asks first; Yes replaces the file and keeps the old one.
	closeModal(menu);
	Window::tick();
	clickAt(1420, 100);
	Menu *m = dynamic_cast<Menu *>(menu->modal());
	ASSERT_NE(m, nullptr);
	glm::vec3 lo, hi;
	m->options()[0]->boundaries(&lo, &hi);
	clickAt((int)((lo.x + hi.x) / 4 * 1600 + 800),
	        (int)(500 - (lo.y + hi.y) / 4 * 1000));
	AskYesNo *ask = dynamic_cast<AskYesNo *>(menu->modal());
	ASSERT_NE(ask, nullptr);
	std::string question = dynamic_cast<Text *>(ask->question())->text();
	// Read while the question is still open, to show that asking alone leaves the file untouched.
	std::string before = slurp("kelvo.json");
	TextButton *yes = nullptr;
	for (Renderable *r : ask->objects())
	{
		TextButton *b = dynamic_cast<TextButton *>(r);
		// Picks the button by its return tag, so the search does not depend on the order of the
		// objects or on the caption.
		yes = (b != nullptr && b->returnTag() == "yes") ? b : yes;
	}
	ASSERT_NE(yes, nullptr);
	yes->boundaries(&lo, &hi);
	clickAt((int)((lo.x + hi.x) / 4 * 1600 + 800),
	        (int)(500 - (lo.y + hi.y) / 4 * 1000));
	std::string after = slurp("kelvo.json");
	std::string backup = slurp("kelvo.json.bak");
	std::string problem = modalMessage(menu);

	DrovWindow::setCommandHost(was);
	EXPECT_EQ(chdir(here), 0);
	// A reverse search limited to position 0 tests for a prefix, so the parser's own wording after
	// the colon may vary.
	EXPECT_EQ(shown.rfind("State file kelvo.json is not valid JSON: ", 0), 0u) << shown;
	EXPECT_GT(ink, 20) << "the message is not drawn";
	EXPECT_EQ(question, "kelvo.json could not be read when it was loaded. "
	                    "Replace it?");
	EXPECT_EQ(before, broken);
	EXPECT_EQ(problem, "");
	EXPECT_NE(after.find("\"model_manager\""), std::string::npos) << after;
	EXPECT_EQ(backup, broken);
	closeModal(menu);
	system(("rm -rf " + dir).c_str());
}

TEST(MainMenu, PicturesAndTheFileMenuOpenTheirScenes)
{
	Scene *menu = _window->mainMenu();
	struct Case
	{
		glm::ivec2 at;
		std::string tag, title;
	} cases[] = {
		{{320, 300}, "", "Kelvo file system"},
		{{1280, 300}, "", "Model menu"},
		{{320, 650}, "", "Metadata summary - master"},
		{{800, 650}, "", "Dataset menu"},
		{{0, 0}, "file_options", "Kelvo options"},
	};
	for (const Case &c : cases)
	{
		// Cases with a tag go straight to buttonPressed and ignore their position; the others are
		// clicked where the picture is drawn.
		if (c.tag.empty())
		{
			clickAt(c.at.x, c.at.y);
		}
		else
		{
			menu->buttonPressed(c.tag, nullptr);
		}
		Window::tick();
		Scene *opened = Window::_current;
		// Stops here if nothing opened, as back would otherwise be called on the main menu.
		ASSERT_NE(opened, menu) << c.title;
		EXPECT_EQ(modalMessage(menu), "") << c.title;
		ASSERT_NE(opened->title(), nullptr) << c.title;
		EXPECT_EQ(opened->title()->text(), c.title);
		opened->back(0);
		Window::tick();
		EXPECT_EQ(Window::_current, menu);
	}

	// The entity metrics open their own scene.
	menu->buttonPressed("entities_metrics", nullptr);
	Window::tick();
	ASSERT_NE(Window::_current, menu);
	ASSERT_NE(Window::_current->title(), nullptr);
	EXPECT_EQ(Window::_current->title()->text(), "Entity metrics");
	Window::_current->back(0);
	Window::tick();
	EXPECT_EQ(Window::_current, menu);

	// A right click on the entities opens their small menu instead.
	clickAt(800, 300, SDL_BUTTON_RIGHT);
	Menu *m = dynamic_cast<Menu *>(menu->modal());
	ASSERT_NE(m, nullptr);
	ASSERT_EQ(m->options().size(), 2u);
	EXPECT_EQ(m->options()[1]->returnTag(), "metrics");
	closeModal(menu);
}

TEST(ProgressBar, FillsFromWorkerTicksAndGoesWhenFull)
{
	// Asked for from another thread, which may not build the bar itself; the bar exists after the
	// next tick on this one.
	std::thread asker([] { DrovWindow::requestProgressBar(3, ""); });
	asker.join();
	Window::tick();
	ProgressBar *bar = _window->progressBar();
	ASSERT_NE(bar, nullptr);
	EXPECT_EQ(bar->name(), "Progress bar");
	EXPECT_EQ(bar->label()->text(), "Loading...");
	EXPECT_EQ(Progressor::progressResponder(),
	          static_cast<Responder<Progressor> *>(bar));

	Named work("models");
	std::thread a([&] { work.clickTicker(); });
	std::thread b([&] { work.clickTicker(); });
	a.join();
	b.join();
	// A response other than a tick must not count, so the fraction stays at two of three.
	work.sendResponse("other", &work);
	EXPECT_FLOAT_EQ(bar->fraction(), 2.f / 3.f);
	Window::tick();
	drawNow();
	EXPECT_GT(notPaper(700, 860, 900, 900), 20);

	std::thread c([&] { work.clickTicker(); });
	c.join();
	// The third tick fills the bar at once, but its removal waits for the next window tick, so the
	// pointer is still good for these two checks.
	EXPECT_TRUE(bar->finished());
	EXPECT_FLOAT_EQ(bar->fraction(), 1.f);
	Window::tick();
	EXPECT_EQ(_window->progressBar(), nullptr);
	EXPECT_EQ(Progressor::progressResponder(), nullptr);
	Window::tick();
	drawNow();
	EXPECT_EQ(notPaper(700, 860, 900, 900), 0);
}

// Two removals of the first bar are queued around the request for the second. The late one must
// notice that the current bar is not its own and leave both the bar and the responder alone.
TEST(ProgressBar, FinishingTwiceRemovesOnlyItsOwnBar)
{
	DrovWindow::requestProgressBar(5, "First");
	Window::tick();
	ProgressBar *first = _window->progressBar();
	ASSERT_NE(first, nullptr);
	first->sendObject("tick", nullptr);
	first->sendObject("done", nullptr);
	// A newer bar is asked for before the first one's removal runs.
	DrovWindow::requestProgressBar(4, "Second");
	first->sendObject("done", nullptr);
	Window::tick();
	ProgressBar *second = _window->progressBar();
	ASSERT_NE(second, nullptr);
	EXPECT_NE(second, first);
	EXPECT_EQ(second->label()->text(), "Second");
	Window::tick();
	EXPECT_EQ(_window->progressBar(), second);
	EXPECT_EQ(Progressor::progressResponder(),
	          static_cast<Responder<Progressor> *>(second));

	// A bar of no ticks goes at once; "done" before any tick too.
	DrovWindow::requestProgressBar(0, "none");
	// One tick makes the bar and the next one takes it away.
	Window::tick();
	Window::tick();
	EXPECT_EQ(_window->progressBar(), nullptr);
	DrovWindow::requestProgressBar(2, "x");
	Window::tick();
	_window->progressBar()->sendObject("done", nullptr);
	Window::tick();
	EXPECT_EQ(_window->progressBar(), nullptr);
}

TEST(Toolkit, AutomodelShowsABarThatFillsAndGoesWhileTheCommandRuns)
{
	Scene *menu = _window->mainMenu();
	Toolkit *tools = new Toolkit(menu, _host);
	menu->addObject(tools);
	Window::tick();
	_host->clearCalls();

	clickAt(1472, 120);
	Menu *m = dynamic_cast<Menu *>(menu->modal());
	ASSERT_NE(m, nullptr);
	ASSERT_EQ(m->options().size(), 2u);
	EXPECT_EQ(m->options()[0]->returnTag(), "automodel");
	EXPECT_EQ(m->options()[1]->returnTag(), "rescan");

	// Choose "automodel": the bar is made on the next tick; the command
	// thread's ticks, one per file as it starts, fill it short of the end,
	// and only its "done" takes it away.
	_host->holdDone = true;
	m->buttonPressed("automodel", m->options()[0]);
	ASSERT_TRUE(tickUntil([&] {
		// The null check comes first because the early rounds may run before the bar exists.
		return _window->progressBar() != nullptr &&
		       _window->progressBar()->fraction() >= 0.75f;
	}));
	// Extra frames give a wrongly queued removal the chance to show itself while the command is
	// still held.
	for (int i = 0; i < 20; i++)
	{
		Window::tick();
	}
	ASSERT_NE(_window->progressBar(), nullptr);
	EXPECT_FLOAT_EQ(_window->progressBar()->fraction(), 0.75f);
	_host->holdDone = false;
	ASSERT_TRUE(tickUntil([&] { return _window->progressBar() == nullptr; }));
	EXPECT_EQ(_host->callsNow(), std::vector<std::string>{"automodel"});
	EXPECT_EQ(Progressor::progressResponder(), nullptr);

	// Taken out of the menu before it is handed over for deletion, so the menu holds no pointer to
	// it when it goes.
	menu->removeObject(tools);
	Window::setDelete(tools);
	Window::tick();
}

TEST(ProgressView, ShowsOneLinePerProgressorAndReturnsOnFinish)
{
	Scene *menu = _window->mainMenu();
	ProgressView *view = new ProgressView(menu);
	// The progressors below are never given the view, so their ticks reach it through this call
	// alone.
	view->attachToEnvironment();
	view->show();
	Window::tick();
	ASSERT_EQ(Window::_current, view);
	EXPECT_EQ(view->title()->text(), "Loading...");

	Named models("models"), files("files");
	std::thread worker([&] {
		models.clickTicker();
		models.clickTicker();
		files.clickTicker();
		// "done" from one progressor does not close the view: the same object ticks again further
		// down and its line goes on to 3.
		models.sendResponse("done", &models);
	});
	worker.join();
	Window::tick();
	ASSERT_EQ(view->lines().size(), 2u);
	Text *m = view->lines().at("models");
	Text *f = view->lines().at("files");
	EXPECT_EQ(m->text(), "Loaded 2 models");
	EXPECT_EQ(f->text(), "Loaded 1 files");
	// The line of the progressor heard from first stands higher, as y grows downwards and the
	// first line sits at 0.3.
	EXPECT_LT(m->anchor().y, f->anchor().y);
	EXPECT_NEAR(m->anchor().y, 0.3, 1e-6);

	std::thread again([&] { models.clickTicker(); });
	again.join();
	Window::tick();
	EXPECT_EQ(view->lines().size(), 2u);
	EXPECT_EQ(m->text(), "Loaded 3 models");

	std::thread end([&] {
		files.clickTicker();
		// Sent from the worker, so the return to the menu takes place in the tick after the join.
		view->sendObject("finish", nullptr);
	});
	end.join();
	Window::tick();
	EXPECT_EQ(Window::_current, menu);
	EXPECT_EQ(Progressor::progressResponder(), nullptr);
	Window::tick();
}
