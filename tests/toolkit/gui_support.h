// One window for the whole test program, a scene to draw in, and helpers
// to read what the window shows.
#ifndef KELVO_TESTS_TOOLKIT_GUI_SUPPORT_H
#define KELVO_TESTS_TOOLKIT_GUI_SUPPORT_H

#include <array>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "toolkit/Scene.h"
#include "toolkit/SimplePolygon.h"
#include "toolkit/Window.h"

class TestWindow : public Window
{
public:
	virtual void extraWindowFlags(unsigned int &flags);
	virtual void setup(int, char **);
	virtual void mainThreadActivities()
	{
		doJobs();
	}
};

class TestScene : public Scene
{
public:
	TestScene(Scene *previous = nullptr) : Scene(previous) {}

	virtual void setup()
	{
		setups++;
	}

	virtual void render()
	{
		renders++;
		Scene::render();
	}

	virtual void keyPressEvent(int key)
	{
		keysPressed++;
		Scene::keyPressEvent(key);
	}

	virtual void buttonPressed(std::string tag, Button *button)
	{
		tags.push_back(tag);
		Scene::buttonPressed(tag, button);
	}

	virtual void doThings()
	{
		if (perFrame)
		{
			perFrame();
		}
		Scene::doThings();
	}

	std::function<void()> perFrame;
	std::vector<std::string> tags;
	int setups = 0;
	int renders = 0;
	int keysPressed = 0;
};

// A flat triangle in window coordinates with one colour.
SimplePolygon *flatTriangle(glm::vec3 a, glm::vec3 b, glm::vec3 c,
                            glm::vec4 colour);

namespace gui
{
	TestWindow *window();
	// A fresh scene, made current, with nothing in it.
	TestScene *freshScene();
	// Makes the scene current, deleting the one it replaces.
	void showInstead(Scene *scene);
	// Draws one frame of the current scene now, into the back buffer.
	void drawNow();
	// Colour (0-255) shown at a window point, y from the top.
	std::array<int, 3> pixelAt(int x, int y);
	// The scene's paper background: light and warm.
	bool isPaper(const std::array<int, 3> &c);
	bool near(const std::array<int, 3> &c, int r, int g, int b, int tol = 8);
	// Resizes the window through the X server (xdotool).
	bool resizeFromOutside(int w, int h);
	// Window point of a position in device coordinates.
	glm::ivec2 toWindow(glm::vec3 ndc);
	// Pushes a mouse event at a window point, as the user's mouse would.
	void pushMouse(unsigned int type, int x, int y, int button = 1);
	// Opaque-ink pixels (dark blue text) inside a window rectangle.
	int inkPixels(int x0, int y0, int x1, int y1);
	// Writes what the back buffer shows to a PNG (for looking at).
	void screenshot(const std::string &path);
	// Pumps ticks until the condition holds or the time runs out.
	bool tickUntil(const std::function<bool()> &done, int ms = 3000);
}

#endif
