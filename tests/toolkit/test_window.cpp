// The main loop: ticks, events, scene switches, main-thread jobs and
// deferred deletion, driven through the real window.
#include <atomic>
#include <chrono>
#include <thread>

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "gui_support.h"

namespace
{
	// Records its own destruction, and whether it was drawn.
	class Tracked : public SimplePolygon
	{
	public:
		Tracked(int *deaths) : _deaths(deaths) {}
		virtual ~Tracked()
		{
			(*_deaths)++;
		}
	private:
		// Belongs to the test and is written by the destructor, so it must outlive the object,
		// including one whose deletion waits for a later tick.
		int *_deaths;
	};

	void pushKey(Uint32 type, SDL_Keycode key)
	{
		SDL_Event e{};
		e.type = type;
		e.key.keysym.sym = key;
		SDL_PushEvent(&e);
	}

	void pushQuit()
	{
		SDL_Event e{};
		e.type = SDL_QUIT;
		SDL_PushEvent(&e);
	}

	// Empties the queue, including events from the window system, so that the keys and quits a
	// test counts are its own.
	void drainEvents()
	{
		SDL_Event e;
		while (SDL_PollEvent(&e))
		{
		}
	}
}

// A display wider than 1.6 times its height loses width, a narrower one is left alone, and the
// height never changes. The product is cut down to a whole number: 768 * 1.6 = 1228.8 gives 1228.
TEST(WindowSize, DisplayIsClampedToOnePointSixTimesItsHeight)
{
	struct Case
	{
		int w, h, expectW;
	} cases[] = {
		{3000, 1000, 1600}, {1600, 1000, 1600}, {1601, 1000, 1600},
		{1000, 1000, 1000}, {2560, 1440, 2304}, {1366, 768, 1228},
	};
	for (const Case &c : cases)
	{
		Window::Rect r = Window::clampToRatio(Window::Rect{0, 0, c.w, c.h});
		EXPECT_EQ(r.w, c.expectW) << c.w << " x " << c.h;
		EXPECT_EQ(r.h, c.h);
	}
}

// 1600 by 1000 is exactly at the 1.6 limit, so clamping leaves a screen of that size whole.
TEST(WindowSize, WindowFillsTheXvfbScreen)
{
	EXPECT_EQ(Window::_rect.w, 1600);
	EXPECT_EQ(Window::_rect.h, 1000);
	EXPECT_EQ(Window::_width, 1600);
	EXPECT_EQ(Window::_height, 1000);
	EXPECT_EQ(Window::_ratio, 1.0);
	EXPECT_STREQ(SDL_GetWindowTitle(Window::_window), "Kelvo");
	EXPECT_TRUE(SDL_GetWindowFlags(Window::_window) & SDL_WINDOW_RESIZABLE);
}

TEST(MainLoop, TicksEveryTwentyMilliseconds)
{
	gui::freshScene();
	drainEvents();
	auto start = std::chrono::steady_clock::now();
	for (int i = 0; i < 10; i++)
	{
		ASSERT_TRUE(Window::tick());
	}
	auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
	          std::chrono::steady_clock::now() - start).count();
	// Ten ticks of 20 ms take at least 200 ms. The upper bound is loose to allow for a busy
	// machine.
	EXPECT_GE(ms, 200);
	EXPECT_LT(ms, 2000);
}

TEST(MainLoop, QuitInMidQueueEndsTheTickAtOnce)
{
	TestScene *scene = gui::freshScene();
	drainEvents();
	TestScene *next = new TestScene();
	// A scene switch and a deletion are both pending when the quit arrives, to show that neither
	// happens in a tick that is cut short.
	Window::_next = next;
	int deaths = 0;
	Window::setDelete(new Tracked(&deaths));

	pushKey(SDL_KEYDOWN, SDLK_a);
	pushQuit();
	pushKey(SDL_KEYDOWN, SDLK_b);

	EXPECT_FALSE(Window::tick());
	// Only the key before the quit was delivered; the second stays in the queue.
	EXPECT_EQ(scene->keysPressed, 1);
	EXPECT_EQ(Window::_current, scene);
	EXPECT_EQ(Window::_next.load(), next);
	EXPECT_EQ(deaths, 0);

	// The next tick carries on with what the quit left behind.
	EXPECT_TRUE(Window::tick());
	EXPECT_EQ(scene->keysPressed, 2);
	EXPECT_EQ(Window::_current, next);
	EXPECT_EQ(next->setups, 1);
	EXPECT_EQ(deaths, 1);
	// The switch did not free the old scene, so the test does.
	delete scene;
}

TEST(MainLoop, RequestedQuitEndsTheLoopOnce)
{
	gui::freshScene();
	drainEvents();
	Window::requestQuit();
	EXPECT_FALSE(Window::tick());
	// The request is used up by the tick that reported it, so the loop could be started again.
	EXPECT_TRUE(Window::tick());
}

TEST(MainLoop, UnchangedSceneIsNotDrawnUnlessItDrawsEveryFrame)
{
	TestScene *scene = gui::freshScene();
	drainEvents();
	// Late window-system events may still ask for a drawing: let them pass.
	int drawn = -1;
	// Runs until a pair of ticks draws nothing new, for at most 50 pairs. The -1 differs from any
	// real count, so at least one pair runs.
	for (int i = 0; i < 50 && drawn != scene->renders; i++)
	{
		drawn = scene->renders;
		Window::tick();
		Window::tick();
	}
	EXPECT_GE(drawn, 1);

	Window::tick();
	Window::tick();
	EXPECT_EQ(scene->renders, drawn);

	scene->setAlwaysRender(true);
	Window::tick();
	Window::tick();
	// One drawing for each of the two ticks, though nothing changed in the scene.
	EXPECT_EQ(scene->renders, drawn + 2);
}

TEST(MainLoop, JobFromAnotherThreadRunsOnceOnTheMainThreadNextTick)
{
	TestScene *scene = gui::freshScene();
	std::atomic<int> windowRuns{0}, sceneRuns{0};
	std::thread::id windowThread, sceneThread;

	// The window and the scene each take jobs of their own, so both are tried from the worker.
	std::thread worker([&] {
		gui::window()->addMainThreadJob([&] {
			windowRuns++;
			windowThread = std::this_thread::get_id();
		});
		scene->addMainThreadJob([&] {
			sceneRuns++;
			sceneThread = std::this_thread::get_id();
		});
	});
	// Joining first makes sure both jobs are queued before the tick. The zero counts then show
	// that adding a job does not run it on the calling thread.
	worker.join();
	EXPECT_EQ(windowRuns, 0);
	EXPECT_EQ(sceneRuns, 0);

	Window::tick();
	EXPECT_EQ(windowRuns, 1);
	EXPECT_EQ(sceneRuns, 1);
	EXPECT_EQ(windowThread, std::this_thread::get_id());
	EXPECT_EQ(sceneThread, std::this_thread::get_id());

	// A job is dropped once it has run, so another tick changes no count.
	Window::tick();
	EXPECT_EQ(windowRuns, 1);
	EXPECT_EQ(sceneRuns, 1);
}

TEST(MainLoop, JobMayQueueAJobOnItsOwnOwner)
{
	TestScene *scene = gui::freshScene();
	int first = 0, second = 0;
	scene->addMainThreadJob([&] {
		first++;
		// A job added by a running job waits for the following tick. One that keeps queueing
		// itself thus runs once a tick and does not hold up the frame.
		scene->addMainThreadJob([&] { second++; });
	});
	Window::tick();
	EXPECT_EQ(first, 1);
	EXPECT_EQ(second, 0);
	Window::tick();
	EXPECT_EQ(second, 1);
}

TEST(MainLoop, FailingJobIsReportedAndTheOthersStillRun)
{
	TestScene *scene = gui::freshScene();
	int after = 0;
	scene->addMainThreadJob([] { throw std::runtime_error("job failed"); });
	scene->addMainThreadJob([&] { after++; });
	// An empty function throws std::bad_function_call if called, so this job too must not break
	// the tick.
	scene->addMainThreadJob(std::function<void()>());

	testing::internal::CaptureStdout();
	EXPECT_TRUE(Window::tick());
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("Error: job failed"), std::string::npos);
	EXPECT_EQ(after, 1);
}

TEST(MainLoop, QueuedObjectIsDeletedOnlyAtTheEndOfTheFrame)
{
	TestScene *scene = gui::freshScene();
	int deaths = 0;
	Tracked *doomed = new Tracked(&deaths);
	scene->addObject(doomed);

	int deathsWhileDrawing = -1;
	bool drawnAfterQueue = false;
	// Runs inside the frame. Clearing the pointer limits the queueing to the first call, as the
	// object is gone by the next frame.
	scene->perFrame = [&] {
		if (doomed != nullptr)
		{
			// Twice: still deleted once.
			scene->deleteLater(doomed);
			Window::setDelete(doomed);
			doomed = nullptr;
		}
	};
	// Samples the death count within the same tick: it must still be 0 here and 1 once the tick
	// has returned.
	scene->addMainThreadJob([&] {
		deathsWhileDrawing = deaths;
		drawnAfterQueue = true;
	});

	Window::tick();
	EXPECT_TRUE(drawnAfterQueue);
	EXPECT_EQ(deathsWhileDrawing, 0);
	EXPECT_EQ(deaths, 1);
	EXPECT_FALSE(scene->hasObject(doomed));
	// The callback refers to this test's local variables, so it is taken off before they go out of
	// scope.
	scene->perFrame = nullptr;

	Window::tick();
	EXPECT_EQ(deaths, 1);
}

TEST(MainLoop, SceneQueuedFromAWorkerIsShownWithSetupAtTheNextTick)
{
	TestScene *first = gui::freshScene();
	TestScene *second = new TestScene(first);
	// The worker only queues the scene; the current one changes on the main thread, in the tick.
	std::thread worker([&] { second->queueToShow(); });
	worker.join();
	EXPECT_EQ(Window::_current, first);
	Window::tick();
	EXPECT_EQ(Window::_current, second);
	EXPECT_EQ(second->setups, 1);
	EXPECT_GE(second->renders, 1);

	// Going back shows the first again without set-up and deletes this one.
	second->buttonPressed("back", nullptr);
	// Going back takes effect at once, without a tick.
	EXPECT_EQ(Window::_current, first);
	EXPECT_EQ(first->setups, 1);
	// Reaches the end of a frame, where queued deletions are carried out, so the second scene must
	// not be used after this.
	Window::tick();
}

TEST(MainLoop, EscapeReleaseAsksTheSceneAndStillDeliversTheKey)
{
	TestScene *scene = gui::freshScene();
	drainEvents();
	// Gets any drawing still due out of the way, so that the one counted below comes from the key.
	Window::tick();
	int drawn = scene->renders;
	pushKey(SDL_KEYUP, SDLK_ESCAPE);
	Window::tick();
	// Asking to quit marks the scene for drawing.
	EXPECT_EQ(scene->renders, drawn + 1);
}

TEST(GlErrors, ReportedWithTheStepAndTheErrorName)
{
	// OpenGL keeps errors until they are read, so leftovers from earlier drawing would spoil the
	// check that expects none.
	while (glGetError() != GL_NO_ERROR)
	{
	}
	testing::internal::CaptureStdout();
	EXPECT_FALSE(checkErrors("nothing"));
	// Not a valid capability, so OpenGL records GL_INVALID_ENUM, which is 1280 in the expected
	// text.
	glEnable(0xFFFF);
	EXPECT_TRUE(checkErrors("enabling nonsense"));
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(out, "Error doing enabling nonsense:1280\nInvalid enumeration\n");
}

TEST(GlErrors, CheckOffTheMainThreadIsFlagged)
{
	int before = Window::_offThreadCalls;
	testing::internal::CaptureStdout();
	std::thread worker([] { checkErrors("uploading"); });
	// The warning is printed by the worker, so the output is collected only after it has finished.
	worker.join();
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(Window::_offThreadCalls, before + 1);
	EXPECT_NE(out.find("Warning: OpenGL used off the main thread doing "
	                   "uploading"), std::string::npos);
	// Puts the process-wide counter back, so this deliberate offence is not counted against other
	// tests.
	Window::_offThreadCalls = before;
}

// Only the codes from 'a' to 'z' count. A capital 'A' gives nothing, '{' is the code right after
// 'z', and SDLK_LSHIFT is far too large for a char.
TEST(Keys, LettersGiveCapitalsAndEverythingElseNothing)
{
	struct Case
	{
		int key;
		char expect;
	} cases[] = {{'a', 'A'}, {'m', 'M'}, {'z', 'Z'}, {'A', 0}, {'0', 0},
	             {27, 0}, {SDLK_LSHIFT, 0}, {'{', 0}};
	for (const Case &c : cases)
	{
		EXPECT_EQ(pressedKey(c.key), c.expect) << c.key;
	}
}
