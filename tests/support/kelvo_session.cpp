/*
 * Runs the real window on the calling thread and plays its user: mouse and key events go into
 * SDL's queue and a tick lets the window handle them. Starting a session redirects std::cout into
 * a recorder, enters the working folder and builds the host and window; ending it undoes this in
 * an order set by who still points to whom. Lookups walk the current scene's objects afresh on
 * each call. The waits share one loop that alternates a condition with a tick until the window
 * ends or time runs out.
 */
#include "kelvo_session.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <streambuf>
#include <unistd.h>

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <cstring>
#include <gtest/gtest.h>

#include "app/DrovWindow.h"
#include "app/EnvironmentHost.h"
#include "app/ProjectMenu.h"
#include "core/entities/Progressor.h"
#include "core/files/Environment.h"
#include "toolkit/AskForText.h"
#include "toolkit/AskYesNo.h"
#include "toolkit/BadChoice.h"
#include "toolkit/Button.h"
#include "toolkit/ChooseRange.h"
#include "toolkit/Library.h"
#include "toolkit/Modal.h"
#include "toolkit/Renderable.h"
#include "toolkit/Scene.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"
#include "toolkit/Window.h"

namespace fs = std::filesystem;

namespace
{
	// Passes everything on to the stream it replaces and keeps the lines;
	// workers print from their own threads, so every call takes the lock.
	class LineRecorder : public std::streambuf
	{
	public:
		// The old buffer is borrowed and has to outlive this object. No put area is set up, so
		// characters reach overflow or xsputn without waiting in a buffer.
		explicit LineRecorder(std::streambuf *out) : _out(out) {}

		// Answers a copy, so the caller can walk it while other threads go on printing. Text still
		// without its newline counts as a last line: "ab", a newline and "cd" give two entries,
		// and the second may be longer on the next call.
		std::vector<std::string> lines()
		{
			std::lock_guard<std::mutex> lock(_mutex);
			std::vector<std::string> all = _lines;
			if (!_partial.empty())
			{
				all.push_back(_partial);
			}
			return all;
		}
	protected:
		int overflow(int c) override
		{
			if (c == traits_type::eof())
			{
				return traits_type::not_eof(c);
			}
			char ch = (char)c;
			// xsputn takes the lock itself and the mutex is not recursive, so overflow must not
			// hold it here.
			xsputn(&ch, 1);
			return c;
		}

		std::streamsize xsputn(const char *s, std::streamsize n) override
		{
			std::lock_guard<std::mutex> lock(_mutex);
			_out->sputn(s, n);
			for (std::streamsize i = 0; i < n; i++)
			{
				if (s[i] == '\n')
				{
					_lines.push_back(_partial);
					_partial.clear();
				}
				else
				{
					_partial += s[i];
				}
			}
			return n;
		}

		int sync() override
		{
			std::lock_guard<std::mutex> lock(_mutex);
			return _out->pubsync();
		}
	private:
		std::streambuf *_out;
		std::mutex _mutex;
		std::vector<std::string> _lines;
		std::string _partial;
	};

	void collect(Renderable *r, std::vector<Renderable *> &out)
	{
		// A disabled object hides its whole subtree: its children are not visited, even if they
		// are enabled themselves.
		if (r == nullptr || r->isDisabled())
		{
			return;
		}
		out.push_back(r);
		for (Renderable *child : r->objects())
		{
			collect(child, out);
		}
	}

	void pushButton(Uint32 type, int x, int y, bool left)
	{
		SDL_Event e{};
		e.type = type;
		e.button.x = x;
		e.button.y = y;
		e.button.button = left ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
		e.button.state = (type == SDL_MOUSEBUTTONDOWN) ? SDL_PRESSED
		                                                : SDL_RELEASED;
		SDL_PushEvent(&e);
	}

	void pushMotion(int x, int y)
	{
		SDL_Event e{};
		e.type = SDL_MOUSEMOTION;
		e.motion.x = x;
		e.motion.y = y;
		SDL_PushEvent(&e);
	}

	void pushKey(int sym)
	{
		SDL_Event e{};
		e.type = SDL_KEYDOWN;
		e.key.keysym.sym = sym;
		e.key.state = SDL_PRESSED;
		SDL_PushEvent(&e);
		e.type = SDL_KEYUP;
		e.key.state = SDL_RELEASED;
		SDL_PushEvent(&e);
	}

	std::string testName()
	{
		const ::testing::TestInfo *info =
		::testing::UnitTest::GetInstance()->current_test_info();
		if (info == nullptr)
		{
			return "session";
		}
		return std::string(info->test_suite_name()) + "_" + info->name();
	}
}

// Kept out of the header so that its users need no definition of these types. stop() frees the
// members by hand because their order matters.
struct e2e::Session::Parts
{
	std::unique_ptr<EnvironmentHost> host;
	std::unique_ptr<DrovWindow> window;
	std::unique_ptr<LineRecorder> recorder;
	std::streambuf *coutWas = nullptr;
};

namespace e2e
{
	std::string textOf(Renderable *r)
	{
		Text *t = dynamic_cast<Text *>(r);
		return t == nullptr ? "" : t->text();
	}

	std::string hoverText(Renderable *r)
	{
		return r == nullptr ? "" : textOf(r->hover());
	}

	std::vector<Renderable *> allObjects(const std::vector<Renderable *> &top)
	{
		std::vector<Renderable *> out;
		for (Renderable *r : top)
		{
			collect(r, out);
		}
		return out;
	}

	std::string freshFolder(const std::string &name)
	{
		std::string safe;
		for (char c : name)
		{
			// Parametrised test names contain slashes, which would add folder levels: Suite/Case/0
			// becomes Suite_Case_0.
			safe += (isalnum((unsigned char)c) || c == '_') ? c : '_';
		}
		// The process id keeps test processes that run at the same time apart. Within one process
		// the same name gives the same path, so a second call empties the folder of the first.
		fs::path dir = fs::path(::testing::TempDir()) /
		               ("kelvo_e2e_" + safe + "_" + std::to_string(getpid()));
		// remove_all deletes a symbolic link and not what it points to, so the assets in the
		// checkout survive this.
		fs::remove_all(dir);
		fs::create_directories(dir);
		fs::create_directory_symlink(KELVO_E2E_ASSET_DIR, dir / "assets");
		return dir.string();
	}

	Session::Session(std::vector<std::string> args,
	                 std::vector<std::string> files, std::string folder)
	: _parts(new Parts())
	{
		char here[4096];
		_previous = getcwd(here, sizeof(here)) ? here : ".";
		if (folder.empty())
		{
			_folder = freshFolder(testName());
			_ownFolder = true;
		}
		else
		{
			_folder = folder;
		}
		for (const std::string &f : files)
		{
			fs::path from = f;
			if (from.is_relative())
			{
				from = fs::path(KELVO_E2E_TEST_DATA_DIR) / f;
			}
			fs::copy_file(from, fs::path(_folder) / from.filename(),
			              fs::copy_options::overwrite_existing);
		}
		start(args);
	}

	Session::~Session()
	{
		stop();
	}

	void Session::start(const std::vector<std::string> &args)
	{
		if (chdir(_folder.c_str()) != 0)
		{
			throw std::runtime_error("cannot enter " + _folder);
		}
		_parts->coutWas = std::cout.rdbuf();
		_parts->recorder.reset(new LineRecorder(_parts->coutWas));
		std::cout.rdbuf(_parts->recorder.get());

		// Assets come from the checkout; the program reads the folder
		// named by the working folder when it runs as a desktop app.
		setenv("MAC_NATIVE_APP", "1", 1);
		Library::_nativePath = KELVO_E2E_SOURCE_DIR;

		_parts->host.reset(new EnvironmentHost());
		DrovWindow::setCommandHost(_parts->host.get());
		_parts->window.reset(new DrovWindow());
		std::vector<std::string> argv0 = {"kelvo"};
		argv0.insert(argv0.end(), args.begin(), args.end());
		// The pointers refer into the strings of argv0, so they are taken after the last
		// insertion; growing that vector later would leave them dangling.
		std::vector<char *> argv;
		for (std::string &a : argv0)
		{
			argv.push_back(&a[0]);
		}
		_parts->window->setup((int)argv.size(), argv.data());
		_running = true;

		// As a desktop app the first frame shows the project chooser:
		// the session works in its folder already, so it goes back to
		// the main menu, as the loading view does once it is done.
		tick();
		ProjectMenu *chooser = dynamic_cast<ProjectMenu *>(Window::_current);
		if (chooser != nullptr)
		{
			chooser->back(0);
			tick();
		}
	}

	void Session::stop()
	{
		// A null window means the session was already taken down, so a second call does nothing.
		if (!_parts->window)
		{
			return;
		}
		if (_running)
		{
			Window::requestQuit();
			tick();
			_running = false;
		}
		// Commands stop first, while the window, host and recorder still exist for them to use.
		_parts->window->stopCommands();
		_parts->window.reset();
		DrovWindow::setCommandHost(nullptr);
		Progressor::setProgressResponder(nullptr);
		Environment::environment().clear();
		_parts->host.reset();

		std::cout.flush();
		// std::cout gets its old buffer back before the recorder is freed, or the next print would
		// go through a dangling pointer.
		std::cout.rdbuf(_parts->coutWas);
		_parts->recorder.reset();
		if (chdir(_previous.c_str()) != 0)
		{
			std::cerr << "cannot return to " << _previous << std::endl;
		}
		// The folder is left before it is deleted, and a failed test keeps its files. The error
		// code form stops a failed removal from throwing out of the destructor.
		if (_ownFolder && !::testing::Test::HasFailure())
		{
			std::error_code ec;
			fs::remove_all(_folder, ec);
		}
	}

	DrovWindow *Session::window() const
	{
		return _parts->window.get();
	}

	Scene *Session::scene() const
	{
		return Window::_current;
	}

	Modal *Session::dialog() const
	{
		Scene *s = scene();
		return s == nullptr ? nullptr : s->modal();
	}

	std::string Session::title() const
	{
		Scene *s = scene();
		return (s == nullptr) ? "" : textOf(s->title());
	}

	std::string Session::banner() const
	{
		Scene *s = scene();
		return (s == nullptr) ? "" : textOf(s->information());
	}

	std::string Session::dialogText() const
	{
		Modal *m = dialog();
		if (m == nullptr)
		{
			return "";
		}
		if (BadChoice *b = dynamic_cast<BadChoice *>(m))
		{
			return b->message();
		}
		if (AskYesNo *a = dynamic_cast<AskYesNo *>(m))
		{
			return textOf(a->question());
		}
		if (AskForText *a = dynamic_cast<AskForText *>(m))
		{
			return textOf(a->prompt());
		}
		if (ChooseRange *c = dynamic_cast<ChooseRange *>(m))
		{
			return textOf(c->title());
		}
		return "";
	}

	namespace
	{
		// Swapping leaves the back buffer's contents undefined, so the scene and then the window's
		// own objects are drawn again without a swap. With no current scene nothing is drawn, and
		// a read gets whatever the buffer holds.
		void drawBack()
		{
			Scene *scene = Window::_current;
			if (scene == nullptr)
			{
				return;
			}
			scene->setViewChanged();
			int w = 0, h = 0;
			SDL_GL_GetDrawableSize(Window::_window, &w, &h);
			glViewport(0, 0, w, h);
			scene->render();
			for (Renderable *r : Window::_myWindow->objects())
			{
				r->render(scene);
			}
			glFinish();
		}

		std::vector<unsigned char> readBack(int w, int h)
		{
			std::vector<unsigned char> px((size_t)w * h * 4);
			glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
			glReadBuffer(GL_BACK);
			glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
			return px;
		}
	}

	void Session::screenshot(const std::string &path)
	{
		drawBack();
		int w = Window::_width, h = Window::_height;
		std::vector<unsigned char> px = readBack(w, h);
		SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32,
		                                                SDL_PIXELFORMAT_RGBA32);
		for (int y = 0; y < h; y++)
		{
			// OpenGL delivers the bottom row first and a surface starts at the top: with h = 600,
			// row 0 is copied from row 599. The surface may pad its rows, hence pitch on one side
			// and w * 4 on the other.
			memcpy((unsigned char *)s->pixels + y * s->pitch,
			       &px[(size_t)(h - 1 - y) * w * 4], (size_t)w * 4);
		}
		IMG_SavePNG(s, path.c_str());
		SDL_FreeSurface(s);
	}

	std::array<int, 3> Session::pixelAt(int x, int y)
	{
		drawBack();
		unsigned char rgba[4] = {0, 0, 0, 0};
		glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
		glReadBuffer(GL_BACK);
		glReadPixels(x, Window::_height - 1 - y, 1, 1, GL_RGBA,
		             GL_UNSIGNED_BYTE, rgba);
		return {rgba[0], rgba[1], rgba[2]};
	}

	bool Session::centreOf(Renderable *r, int *x, int *y) const
	{
		Scene *s = scene();
		// Only the model matrix is applied below, so objects that use a projection are refused, as
		// are those without vertices. On false, x and y stay untouched.
		if (r == nullptr || s == nullptr || r->vertexCount() == 0 ||
		    r->usesProjection())
		{
			return false;
		}
		glm::vec3 lo, hi;
		r->boundaries(&lo, &hi);
		glm::vec4 c = r->modelMatrix() *
		              glm::vec4((lo + hi) / 2.f, 1.f);
		float px = c.x, py = c.y;
		s->convertToPixels(&px, &py);
		*x = (int)px;
		*y = (int)py;
		return true;
	}

	std::vector<Button *> Session::buttons(const std::string &tag) const
	{
		std::vector<Button *> found;
		Scene *s = scene();
		if (s == nullptr)
		{
			return found;
		}
		for (Renderable *r : allObjects(s->pertinentObjects()))
		{
			Button *b = dynamic_cast<Button *>(r);
			if (b != nullptr && b->returnTag() == tag)
			{
				found.push_back(b);
			}
		}
		return found;
	}

	namespace
	{
		// A point where the window's picking finds the button, if any:
		// its centre, else a few points across its box.
		bool pickPoint(Scene *s, Renderable *r, int *x, int *y)
		{
			glm::vec3 lo, hi;
			r->boundaries(&lo, &hi);
			glm::mat4 m = r->modelMatrix();
			// Up to 15 points are tried, the centre first, so a partly covered button can still be
			// pressed. For x from -0.1 to 0.3, f = 0.5 gives 0.1 and f = 0.3 gives 0.02.
			for (float f : {0.5f, 0.3f, 0.7f, 0.15f, 0.85f})
			{
				for (float g : {0.5f, 0.3f, 0.7f})
				{
					glm::vec4 p = m * glm::vec4(lo.x + (hi.x - lo.x) * f,
					                            lo.y + (hi.y - lo.y) * g,
					                            0.f, 1.f);
					// Picking is asked before the conversion to pixels and has to answer this very
					// object; another one on top rules the point out.
					if (s->findObject(p.x, p.y) != r)
					{
						continue;
					}
					float px = p.x, py = p.y;
					s->convertToPixels(&px, &py);
					*x = (int)px;
					*y = (int)py;
					return true;
				}
			}
			return false;
		}

		bool pressable(Scene *s, Button *b, int *x, int *y)
		{
			Renderable *r = dynamic_cast<Renderable *>(b);
			if (r == nullptr || b->isInert() || r->usesProjection() ||
			    r->vertexCount() == 0)
			{
				return false;
			}
			return pickPoint(s, r, x, y);
		}
	}

	Button *Session::button(const std::string &tag) const
	{
		Scene *s = scene();
		for (Button *b : buttons(tag))
		{
			int x = 0, y = 0;
			if (pressable(s, b, &x, &y))
			{
				return b;
			}
		}
		return nullptr;
	}

	std::vector<std::string> Session::tags() const
	{
		std::vector<std::string> out;
		Scene *s = scene();
		if (s == nullptr)
		{
			return out;
		}
		for (Renderable *r : allObjects(s->pertinentObjects()))
		{
			Button *b = dynamic_cast<Button *>(r);
			int x = 0, y = 0;
			if (b != nullptr && pressable(s, b, &x, &y))
			{
				out.push_back(b->returnTag());
			}
		}
		return out;
	}

	std::vector<std::string> Session::texts() const
	{
		std::vector<std::string> out;
		Scene *s = scene();
		if (s == nullptr)
		{
			return out;
		}
		// Takes the scene's object list, not the pertinent objects used for buttons, so texts
		// behind an open dialog are not filtered out.
		std::vector<Renderable *> top = s->objects();
		if (s->modal() != nullptr)
		{
			top.push_back(s->modal());
		}
		for (Renderable *r : allObjects(top))
		{
			Text *t = dynamic_cast<Text *>(r);
			if (t != nullptr)
			{
				out.push_back(t->text());
			}
		}
		return out;
	}

	bool Session::showsText(const std::string &piece) const
	{
		for (const std::string &t : texts())
		{
			if (t.find(piece) != std::string::npos)
			{
				return true;
			}
		}
		return false;
	}

	// True means that the events were queued and a frame was attempted, not that the button
	// reacted.
	bool Session::pressButton(Button *b, bool left)
	{
		int x = 0, y = 0;
		if (b == nullptr || !pressable(scene(), b, &x, &y))
		{
			return false;
		}
		pushMotion(x, y);
		clickAt(x, y, left);
		return true;
	}

	bool Session::press(const std::string &tag, bool left, int ms)
	{
		if (!waitUntil([&] { return button(tag) != nullptr; }, ms))
		{
			return false;
		}
		// The wait runs no tick after its condition held, so this second lookup sees the same
		// scene.
		return pressButton(button(tag), left);
	}

	void Session::clickAt(int x, int y, bool left)
	{
		pushButton(SDL_MOUSEBUTTONDOWN, x, y, left);
		pushButton(SDL_MOUSEBUTTONUP, x, y, left);
		tick();
	}

	void Session::drag(int x0, int y0, int x1, int y1)
	{
		pushMotion(x0, y0);
		pushButton(SDL_MOUSEBUTTONDOWN, x0, y0, true);
		tick();
		const int steps = 8;
		for (int i = 1; i <= steps; i++)
		{
			// Multiplying before dividing spreads the rounding and ends exactly on the target:
			// from 10 to 30 the first step is 10 + 20 / 8 = 12 and the eighth is 30.
			pushMotion(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
		}
		tick();
		pushButton(SDL_MOUSEBUTTONUP, x1, y1, true);
		tick();
	}

	void Session::key(int sym)
	{
		pushKey(sym);
		tick();
	}

	void Session::typeText(const std::string &text)
	{
		for (char c : text)
		{
			// SDL's key codes for lower case letters and digits equal their character codes, so m
			// is sent as 109. All keys are queued before the single tick.
			pushKey((unsigned char)c);
		}
		tick();
	}

	bool Session::tick()
	{
		if (!_running)
		{
			return false;
		}
		// Only exceptions derived from std::exception end the session this way; others pass
		// through to the test.
		try
		{
			_running = Window::tick();
		}
		catch (const std::exception &e)
		{
			// As the program's entry: the message, then status 1.
			std::cerr << e.what() << std::endl;
			_status = 1;
			_running = false;
		}
		return _running;
	}

	// The condition is tested before the clock, so it is tried even with ms = 0, and one that came
	// true in the last frame counts although the limit has passed.
	bool Session::waitUntil(const std::function<bool()> &done, int ms)
	{
		auto until = std::chrono::steady_clock::now() +
		             std::chrono::milliseconds(ms);
		while (true)
		{
			if (done())
			{
				return true;
			}
			if (std::chrono::steady_clock::now() > until)
			{
				return false;
			}
			// The window has ended and no more frames will come, so the condition gets a last try;
			// finish() gets its answer this way.
			if (!tick())
			{
				return done();
			}
		}
	}

	bool Session::waitForTitle(const std::string &piece, int ms)
	{
		return waitUntil([&] {
			return title().find(piece) != std::string::npos;
		}, ms);
	}

	bool Session::waitForTag(const std::string &tag, int ms)
	{
		return waitUntil([&] { return button(tag) != nullptr; }, ms);
	}

	bool Session::waitForText(const std::string &piece, int ms)
	{
		return waitUntil([&] { return showsText(piece); }, ms);
	}

	bool Session::waitForDialog(const std::string &piece, int ms)
	{
		return waitUntil([&] {
			// dialogText() is empty without a dialog, and an empty piece is found in any text, so
			// the null check makes a wait with an empty piece wait for a dialog.
			return dialog() != nullptr &&
			       dialogText().find(piece) != std::string::npos;
		}, ms);
	}

	// Searches all lines since the session began, so one printed before the call satisfies it at
	// once.
	bool Session::waitForLine(const std::string &piece, int ms)
	{
		return waitUntil([&] { return !linesWith(piece).empty(); }, ms);
	}

	void Session::runFor(int ms)
	{
		waitUntil([] { return false; }, ms);
	}

	std::vector<std::string> Session::lines() const
	{
		if (!_parts->recorder)
		{
			return {};
		}
		return _parts->recorder->lines();
	}

	std::vector<std::string> Session::linesWith(const std::string &piece) const
	{
		std::vector<std::string> out;
		for (const std::string &l : lines())
		{
			if (l.find(piece) != std::string::npos)
			{
				out.push_back(l);
			}
		}
		return out;
	}

	int Session::finish(int ms)
	{
		if (!waitUntil([&] { return !_running; }, ms))
		{
			return -1;
		}
		_parts->window->stopCommands();
		return _status;
	}
}
