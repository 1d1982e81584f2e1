/*
 * Opens an SDL window with an OpenGL context and shows one scene at a time in it. windowSetup has
 * to come first; after that tick is called repeatedly until it returns false. A tick drains the
 * event queue into the current scene, switches to the scene waiting in _next, draws, and then
 * frees what setDelete collected. This state is static, so the free-standing callers and the
 * window object share it, and the destructor takes it down in reverse: objects, scenes, context,
 * window, SDL.
 */
#include "toolkit/Window.h"

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <vector>

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include "toolkit/Library.h"
#include "toolkit/Renderable.h"
#include "toolkit/Scene.h"
#include "core/utils/Line.h"

Window *Window::_myWindow = nullptr;
SDL_Window *Window::_window = nullptr;
void *Window::_context = nullptr;
Window::Rect Window::_rect;
int Window::_width = 0;
int Window::_height = 0;
double Window::_ratio = 1.0;
Scene *Window::_current = nullptr;
std::atomic<Scene *> Window::_next{nullptr};
std::set<Scene *> Window::_toDelete;
std::set<Renderable *> Window::_deleteRenderables;
std::mutex Window::_deleteMutex;
std::mutex Window::_switchMutex;
// Pause at the end of a tick; 20 ms caps the loop at about 50 ticks a second.
int Window::_milliseconds = 20;
std::atomic<bool> Window::_quitRequested{false};
std::thread::id Window::_mainThread;
std::atomic<int> Window::_offThreadCalls{0};

Window::Window()
{
}

Window::~Window()
{
	// Objects free OpenGL names, so they go while the context still exists.
	if (_context != nullptr)
	{
		SDL_GL_MakeCurrent(_window, (SDL_GLContext)_context);
	}
	deleteObjects();
	deleteQueued();

	// _myWindow is set as the last stage of windowSetup, so a window that never got that far
	// leaves the shared state alone.
	if (_myWindow == this)
	{
		deleteScenes();
		// The next window's context knows none of these names.
		Library::getLibrary()->dropKept();
		_myWindow = nullptr;
		if (_context != nullptr)
		{
			SDL_GL_DeleteContext((SDL_GLContext)_context);
			_context = nullptr;
		}
		if (_window != nullptr)
		{
			SDL_DestroyWindow(_window);
			_window = nullptr;
		}
		_current = nullptr;
		_next = nullptr;
		IMG_Quit();
		SDL_Quit();
	}
}

void Window::deleteScenes()
{
	// The current scene, the one queued to follow it and every scene they
	// were opened from (kept for going back) go with the window, each
	// before the scene it was opened from, which it may still reach.
	std::set<Scene *> owned;
	std::vector<Scene *> order;
	// Example: C is queued, B is current, and C was opened from B, B from A. The first walk
	// collects C, B, A; the second starts at B, finds it already in the set and stops, so nothing
	// is deleted twice.
	for (Scene *s : {_next.exchange(nullptr), _current})
	{
		for (; s != nullptr && owned.insert(s).second; s = s->previous())
		{
			order.push_back(s);
		}
	}
	_current = nullptr;
	for (Scene *s : order)
	{
		delete s;
	}
	// Collects whatever the scene destructors queued while they ran.
	deleteQueued();
}

Window::Rect Window::clampToRatio(Rect bounds)
{
	// A 1920 x 1080 display gives 1.6 * 1080 = 1728, so the width drops to 1728; 1280 x 1024 is
	// under the limit and stays as it is.
	if (bounds.w > 1.6 * bounds.h)
	{
		bounds.w = (int)(1.6 * bounds.h);
	}
	return bounds;
}

bool Window::onMainThread()
{
	// A default id means windowSetup has not run yet, and then every thread counts as the main
	// one.
	return _mainThread == std::thread::id() ||
	       std::this_thread::get_id() == _mainThread;
}

// Call it on the thread that will run tick, since that thread is recorded as the main one. GLEW
// needs the current context that instateWindow creates, and glSetup needs the window to measure.
void Window::windowSetup()
{
	_mainThread = std::this_thread::get_id();
	instateWindow();
	instateGlew();
	glSetup();
	_myWindow = this;
	_current = nullptr;
}

void Window::instateWindow()
{
	SDL_SetHintWithPriority("SDL_VIDEO_MAC_FULLSCREEN_SPACES", "1",
	                        SDL_HINT_OVERRIDE);

	if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) != 0)
	{
		throw std::runtime_error(std::string("Unable to initialize SDL: ")
		                         + SDL_GetError());
	}

	SDL_Rect bounds{0, 0, 0, 0};
	if (SDL_GetDisplayBounds(0, &bounds) != 0)
	{
		throw std::runtime_error(std::string("Unable to read the display "
		                                     "bounds: ") + SDL_GetError());
	}
	_rect = clampToRatio(Rect{bounds.x, bounds.y, bounds.w, bounds.h});

	// SDL reads these attributes when it creates the window and context, so they must be set
	// before both.
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
	                    SDL_GL_CONTEXT_PROFILE_CORE);

	unsigned int flags = SDL_WINDOW_OPENGL;
	extraWindowFlags(flags);
	// Added after extraWindowFlags, so a subclass cannot drop it by overwriting the flags.
	flags |= SDL_WINDOW_ALLOW_HIGHDPI;

	_window = SDL_CreateWindow("Kelvo", 0, 0,
	                           (int)(_rect.w * _ratio),
	                           (int)(_rect.h * _ratio), flags);
	if (_window == nullptr)
	{
		throw std::runtime_error(std::string("Unable to create the window: ")
		                         + SDL_GetError());
	}

	_context = SDL_GL_CreateContext(_window);
	if (_context == nullptr)
	{
		// The text is copied first because destroying the window may replace SDL's stored error.
		std::string error = SDL_GetError();
		SDL_DestroyWindow(_window);
		_window = nullptr;
		throw std::runtime_error("Unable to create an OpenGL 4.0 core "
		                         "context: " + error);
	}
}

void Window::instateGlew()
{
	// Core contexts hide the extension string GLEW reads without this.
	glewExperimental = GL_TRUE;
	GLenum err = glewInit();
	if (err != GLEW_OK)
	{
		Line() << "GLEW Error: " << glewGetErrorString(err);
	}
	// glewInit may leave an error from its probing behind.
	while (glGetError() != GL_NO_ERROR)
	{
	}

	const GLubyte *version = glGetString(GL_VERSION);
	Line() << "OpenGL version: "
	       << (version ? (const char *)version : "unknown");

	int wanted = IMG_INIT_PNG;
	if ((IMG_Init(wanted) & wanted) == 0)
	{
		throw std::runtime_error("Error SDL2_image Initialization");
	}
}

void Window::glSetup()
{
	updateDimensions(0, 0);
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glClearColor(1, 1, 1, 1);
	glEnable(GL_PROGRAM_POINT_SIZE);
}

// The arguments are ignored: sizes are read back from SDL. _width and _height are in drawable
// pixels, while _rect holds window units, which differ on high-density displays.
void Window::updateDimensions(int, int)
{
	int w = 0, h = 0;
	SDL_GL_GetDrawableSize(_window, &w, &h);
	glViewport(0, 0, w, h);
	_width = w;
	_height = h;

	int pw = 0, ph = 0;
	SDL_GetWindowSize(_window, &pw, &ph);
	_ratio = (pw > 0) ? (double)(w / pw) : 1.0;
	if (_ratio < 1)
	{
		_ratio = 1;
	}
}

void Window::reinstateOpenGL()
{
	SDL_GL_MakeCurrent(_window, (SDL_GLContext)_context);
	checkErrors("reinstated");
}

bool Window::tick()
{
	SDL_GL_GetCurrentContext();
	if (_myWindow != nullptr)
	{
		_myWindow->mainThreadActivities();
	}

	SDL_Event event;
	while (SDL_PollEvent(&event))
	{
		// Read again for each event, because a handler may have changed the current scene.
		Scene *s = _current;
		switch (event.type)
		{
			case SDL_QUIT:
			return false;

			case SDL_WINDOWEVENT:
			handleWindowEvent(event);
			break;

			case SDL_KEYDOWN:
			if (s)
			{
				s->keyPressEvent(event.key.keysym.sym);
			}
			break;

			case SDL_KEYUP:
			if (s)
			{
				if (event.key.keysym.sym == 27)
				{
					// The scene gets the quit request first and still receives the ordinary key
					// release after it.
					s->askToQuit();
				}
				s->keyReleaseEvent(event.key.keysym.sym);
			}
			break;

			case SDL_MOUSEMOTION:
			if (s)
			{
				s->mouseMoveEvent(event.motion.x, event.motion.y);
			}
			break;

			case SDL_MOUSEBUTTONDOWN:
			if (s)
			{
				s->mousePressEvent(event.button.x, event.button.y,
				                   event.button);
			}
			break;

			case SDL_MOUSEBUTTONUP:
			if (s)
			{
				s->mouseReleaseEvent(event.button.x, event.button.y,
				                     event.button);
			}
			break;

			case SDL_MOUSEWHEEL:
			if (s)
			{
				int notches = event.wheel.y;
				// A flipped wheel reports the opposite sign, so -3 becomes 3 and scenes see one
				// convention.
				if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
				{
					notches = -notches;
				}
				s->mouseWheelEvent(notches);
			}
			break;

			default:
			break;
		}
	}

	// The exchange consumes the request, so it ends one tick only.
	if (_quitRequested.exchange(false))
	{
		return false;
	}

	// Switching happens between event handling and drawing, never in the middle of a frame. If
	// several scenes were stored since the last tick, only the latest is found here.
	Scene *next = _next.exchange(nullptr);
	if (next != nullptr)
	{
		setCurrentScene(next, true);
	}

	render();
	// Deletion waits until event handlers and drawing have returned, so an object may queue itself
	// from its own method.
	deleteQueued();

	SDL_Delay(_milliseconds);
	return true;
}

bool window_tick()
{
	return Window::tick();
}

void Window::handleWindowEvent(SDL_Event &event)
{
	if (event.window.event != SDL_WINDOWEVENT_RESIZED)
	{
		return;
	}

	_rect.w = event.window.data1;
	_rect.h = event.window.data2;
	glSetup();

	if (_current != nullptr)
	{
		// The projection and targets are refreshed for the new size, then the view is marked
		// changed because render skips unchanged scenes.
		_current->setWindowSize(_rect.w, _rect.h);
		_current->updateProjection(0.5);
		_current->resizeTargets();
		_current->setViewChanged();
	}
}

void Window::render()
{
	Scene *scene = nullptr;
	{
		std::lock_guard<std::mutex> s(_switchMutex);
		std::lock_guard<std::mutex> d(_deleteMutex);
		scene = _current;
	}
	if (scene == nullptr)
	{
		return;
	}

	// Runs on every tick, even when the frame below is skipped.
	scene->doThingsCircuit();

	// Returning before the swap leaves the previous frame on screen.
	if (!scene->viewChanged() && !scene->alwaysRender())
	{
		return;
	}

	checkErrors("before drawable_size");
	int w = 0, h = 0;
	SDL_GL_GetDrawableSize(_window, &w, &h);
	checkErrors("after drawable_size");
	glViewport(0, 0, w, h);
	checkErrors("after viewpport");

	scene->render();
	if (_myWindow != nullptr)
	{
		for (Renderable *r : _myWindow->_objects)
		{
			if (r != nullptr)
			{
				r->render(scene);
			}
		}
	}

	SDL_GL_SwapWindow(_window);
}

void Window::deleteQueued()
{
	// Taken out under the lock, deleted outside it: a destructor may take
	// its own locks (a scene waiting for its workers), which others hold
	// while they queue a deletion.
	std::set<Scene *> scenes;
	std::set<Renderable *> renderables;
	{
		std::lock_guard<std::mutex> lock(_deleteMutex);
		// Swapping with empty sets clears the queues in one step; anything queued during the
		// deletions waits for the next call.
		scenes.swap(_toDelete);
		renderables.swap(_deleteRenderables);
	}
	for (Scene *s : scenes)
	{
		delete s;
	}
	for (Renderable *r : renderables)
	{
		delete r;
	}
}

void Window::setCurrentScene(Scene *scene, bool setup)
{
	{
		std::lock_guard<std::mutex> lock(_switchMutex);
		if (_current != nullptr)
		{
			_current->resetMouseKeyboard();
		}
		_current = scene;
		if (scene != nullptr)
		{
			scene->setWindowSize(_rect.w, _rect.h);
			scene->updateProjection(0.5);
			scene->resizeTargets();
			// A scene that becomes current is drawn at least once.
			scene->setViewChanged();
		}
	}

	// preSetup runs after _switchMutex is released, so it may switch scenes itself without
	// deadlocking.
	if (setup && scene != nullptr)
	{
		scene->preSetup();
	}
}

void Window::reloadScene(Scene *scene)
{
	std::lock_guard<std::mutex> lock(_switchMutex);
	_current = scene;
	if (scene != nullptr)
	{
		scene->setWindowSize(_rect.w, _rect.h);
		scene->updateProjection(0.5);
		scene->resizeTargets();
		scene->setViewChanged();
		// Still under _switchMutex, which is not recursive: refresh must not call setCurrentScene,
		// reloadScene or render.
		scene->refresh();
	}
}

// The scene must stay valid until deleteQueued runs. Queuing it twice before then still deletes it
// once, as the queue is a set.
void Window::setDelete(Scene *scene)
{
	std::lock_guard<std::mutex> lock(_deleteMutex);
	_toDelete.insert(scene);
}

void Window::setDelete(Renderable *r)
{
	std::lock_guard<std::mutex> lock(_deleteMutex);
	_deleteRenderables.insert(r);
}

// Off the main thread it counts the call and returns true without asking OpenGL; with no context
// it returns false. Reading an error clears it, so a later check reports only newer or remaining
// ones.
bool checkErrors(std::string what)
{
	if (!Window::onMainThread())
	{
		Window::_offThreadCalls++;
		Line() << "Warning: OpenGL used off the main thread doing "
		       << what;
		return true;
	}

	if (SDL_GL_GetCurrentContext() == nullptr)
	{
		Line() << "No context for " << what;
		return false;
	}

	GLenum err = glGetError();
	if (err == GL_NO_ERROR)
	{
		return false;
	}

	Line() << "Error doing " << what << ":" << err;
	switch (err)
	{
		case 1280:
		Line() << "Invalid enumeration";
		break;
		case 1281:
		Line() << "Invalid value";
		break;
		case 1282:
		Line() << "Invalid operation";
		break;
		case 1283:
		Line() << "Stack overflow";
		break;
		case 1284:
		Line() << "Stack underflow";
		break;
		case 1285:
		Line() << "Out of memory";
		break;
		case 1286:
		Line() << "Invalid framebuffer op";
		break;
		default:
		break;
	}
	return true;
}

// Maps 'a' to 'z' onto capitals, so 'c' gives 'C'; any other key, digits included, gives 0.
char pressedKey(int key)
{
	if (key >= 'a' && key <= 'z')
	{
		return (char)(key - 'a' + 'A');
	}
	return 0;
}
