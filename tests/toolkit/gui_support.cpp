/*
 * Opens one toolkit window for the whole test run and lets tests drive it and read it back. A
 * googletest environment, registered during static initialisation, creates the window before the
 * first test and deletes it after the last. A test puts a scene in place, queues events that a
 * later tick handles, draws a frame into the back buffer and reads pixels from it, so a read shows
 * what was drawn last. Window points count from the top left while OpenGL counts rows from the
 * bottom, hence the flips in the reading helpers.
 */
#include "gui_support.h"

#include "toolkit/Renderable.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <cstring>
#include <gtest/gtest.h>

void TestWindow::extraWindowFlags(unsigned int &flags)
{
	flags |= SDL_WINDOW_RESIZABLE;
}

void TestWindow::setup(int, char **)
{
	windowSetup();
}

SimplePolygon *flatTriangle(glm::vec3 a, glm::vec3 b, glm::vec3 c,
                            glm::vec4 colour)
{
	SimplePolygon *p = new SimplePolygon();
	p->setVertexShaderFile("assets/shaders/box.vsh");
	p->setFragmentShaderFile("assets/shaders/color_only.fsh");
	for (glm::vec3 v : {a, b, c})
	{
		p->addVertex(v)->color = colour;
	}
	p->addIndices(0, 1, 2);
	return p;
}

unsigned long x11WindowOf(SDL_Window *window);

namespace
{
	TestWindow *_window = nullptr;

	class GuiEnvironment : public ::testing::Environment
	{
	public:
		virtual void SetUp()
		{
			// Assets come from the repository top, the working folder.
			setenv("MAC_NATIVE_APP", "1", 1);
			_window = new TestWindow();
			_window->setup(0, nullptr);
		}

		virtual void TearDown()
		{
			delete _window;
			_window = nullptr;
		}
	};

	::testing::Environment *const _env =
	::testing::AddGlobalTestEnvironment(new GuiEnvironment());
}

namespace gui
{
	TestWindow *window()
	{
		return _window;
	}

	TestScene *freshScene()
	{
		TestScene *scene = new TestScene();
		showInstead(scene);
		return scene;
	}

	void showInstead(Scene *scene)
	{
		// The chain of previous scenes is deleted too, so the new scene must not have been opened
		// from any of them. The new one is made current first, so that the window never points at
		// a scene being freed.
		Scene *old = Window::_current;
		Window::setCurrentScene(scene, true);
		// The old scene goes with the scenes it was opened from.
		for (Scene *s = old; s != nullptr; s = s->previous())
		{
			Window::setDelete(s);
		}
		Window::deleteQueued();
	}

	void drawNow()
	{
		// As the main loop draws, without the swap: the back buffer is
		// what can be read back reliably.
		Scene *scene = Window::_current;
		scene->doThingsCircuit();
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

	std::array<int, 3> pixelAt(int x, int y)
	{
		unsigned char rgba[4] = {0, 0, 0, 0};
		glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
		glReadBuffer(GL_BACK);
		// Row 100 from the top of a 1000-high window is row 899 for OpenGL.
		glReadPixels(x, Window::_height - 1 - y, 1, 1, GL_RGBA,
		             GL_UNSIGNED_BYTE, rgba);
		return {rgba[0], rgba[1], rgba[2]};
	}

	bool isPaper(const std::array<int, 3> &c)
	{
		// {240, 235, 220} passes; {225, 225, 235} fails because its blue exceeds its red.
		return c[0] > 220 && c[1] > 215 && c[2] > 195 && c[0] >= c[2];
	}

	bool near(const std::array<int, 3> &c, int r, int g, int b, int tol)
	{
		return std::abs(c[0] - r) <= tol && std::abs(c[1] - g) <= tol &&
		       std::abs(c[2] - b) <= tol;
	}

	bool resizeFromOutside(int w, int h)
	{
		unsigned long id = x11WindowOf(Window::_window);
		if (id == 0)
		{
			return false;
		}
		std::string cmd = "xdotool windowsize " + std::to_string(id) + " " +
		                  std::to_string(w) + " " + std::to_string(h);
		// True means that xdotool exited with 0; the toolkit learns of the new size when it next
		// handles events.
		return system(cmd.c_str()) == 0;
	}

	glm::ivec2 toWindow(glm::vec3 ndc)
	{
		return glm::ivec2((int)((ndc.x + 1) / 2 * Window::_width),
		                  (int)((1 - ndc.y) / 2 * Window::_height));
	}

	void pushMouse(unsigned int type, int x, int y, int button)
	{
		SDL_Event e{};
		e.type = type;
		if (type == SDL_MOUSEMOTION)
		{
			e.motion.x = x;
			e.motion.y = y;
		}
		else
		{
			e.button.x = x;
			e.button.y = y;
			e.button.button = button;
			e.button.state = (type == SDL_MOUSEBUTTONDOWN) ? SDL_PRESSED
			                                                : SDL_RELEASED;
		}
		SDL_PushEvent(&e);
	}

	int inkPixels(int x0, int y0, int x1, int y1)
	{
		// The right and lower edges are exclusive, and x1 and y1 must not be less than x0 and y0.
		int w = x1 - x0, h = y1 - y0;
		std::vector<unsigned char> px((size_t)w * h * 4);
		glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
		glReadBuffer(GL_BACK);
		glReadPixels(x0, Window::_height - y1, w, h, GL_RGBA,
		             GL_UNSIGNED_BYTE, px.data());
		int count = 0;
		for (size_t i = 0; i < px.size(); i += 4)
		{
			// Ink is blue and darker than the paper in red.
			if (px[i + 2] > px[i] + 40 && px[i] < 200)
			{
				count++;
			}
		}
		return count;
	}

	void screenshot(const std::string &path)
	{
		int w = Window::_width, h = Window::_height;
		SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32,
		                                                SDL_PIXELFORMAT_RGBA32);
		std::vector<unsigned char> px((size_t)w * h * 4);
		glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
		glReadBuffer(GL_BACK);
		glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
		for (int y = 0; y < h; y++)
		{
			// OpenGL returns the bottom row first, so rows are copied in reverse. The surface's
			// pitch may exceed w * 4, so each row is placed separately.
			memcpy((unsigned char *)s->pixels + y * s->pitch,
			       &px[(size_t)(h - 1 - y) * w * 4], (size_t)w * 4);
		}
		IMG_SavePNG(s, path.c_str());
		SDL_FreeSurface(s);
	}

	bool tickUntil(const std::function<bool()> &done, int ms)
	{
		auto start = std::chrono::steady_clock::now();
		while (!done())
		{
			Window::tick();
			auto now = std::chrono::steady_clock::now();
			if (now - start > std::chrono::milliseconds(ms))
			{
				// The last tick may have met the condition just as time ran out, so it is asked
				// once more.
				return done();
			}
		}
		return true;
	}
}
