// The one window of the program and the owner of its main loop. Abstract:
// the application window supplies setup() and its own window flags.
// tick, render, deleteQueued and handleWindowEvent: main thread only.
// setDelete: any thread (guarded by _deleteMutex). _next: any thread, atomic.
#ifndef KELVO_TOOLKIT_WINDOW_H
#define KELVO_TOOLKIT_WINDOW_H

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "toolkit/HasRenderables.h"

struct SDL_Window;
union SDL_Event;
class Scene;
class Renderable;

class Window : public HasRenderables
{
public:
	struct Rect
	{
		int x = 0;
		int y = 0;
		int w = 0;
		int h = 0;
	};

	Window();
	virtual ~Window();

	virtual void extraWindowFlags(unsigned int &flags) = 0;
	virtual void setup(int argc, char **argv) = 0;
	virtual void mainThreadActivities() {}

	// Throws std::runtime_error with the reason when SDL, the OpenGL
	// context or SDL2_image cannot be started.
	void windowSetup();
	void instateWindow();
	void instateGlew();
	static void glSetup();
	static void updateDimensions(int, int);
	static void reinstateOpenGL();
	static void giveUpOpenGL() {}

	static bool tick();
	static void handleWindowEvent(SDL_Event &event);
	static void render();
	static void deleteQueued();
	// Deletes the current and queued scenes and the scenes they came from.
	static void deleteScenes();

	static void setCurrentScene(Scene *scene, bool setup);
	static void reloadScene(Scene *scene);

	static void setDelete(Scene *scene);
	static void setDelete(Renderable *r);

	// Asks the main loop to end at the next tick, as a quit event would.
	static void requestQuit()
	{
		_quitRequested = true;
	}

	// Display bounds reduced so that the width is at most 1.6 heights.
	static Rect clampToRatio(Rect bounds);

	static bool onMainThread();

	static Window *_myWindow;
	static SDL_Window *_window;
	static void *_context;
	static Rect _rect;
	static int _width;
	static int _height;
	static double _ratio;
	static Scene *_current;
	static std::atomic<Scene *> _next;
	static std::set<Scene *> _toDelete;
	static std::set<Renderable *> _deleteRenderables;
	static std::mutex _deleteMutex;
	static std::mutex _switchMutex;
	static int _milliseconds;

	static std::atomic<bool> _quitRequested;
	static std::thread::id _mainThread;
	// OpenGL checks seen on a thread other than the main thread.
	static std::atomic<int> _offThreadCalls;
};

// Reads and reports one OpenGL error; true when there was one.
bool checkErrors(std::string what);
char pressedKey(int key);
bool window_tick();

#endif
