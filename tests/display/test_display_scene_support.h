// Reading what a display shows: frames, where atoms project, and which
// ball the index target has at a point.
#ifndef KELVO_TESTS_DISPLAY_SCENE_SUPPORT_H
#define KELVO_TESTS_DISPLAY_SCENE_SUPPORT_H

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "core/entities/Model.h"

class Atom;
class AtomGroup;
class Display;
class GuiAtom;
class TestScene;

std::string structure(const std::string &name);

// What the window shows after drawing a frame now, bottom row first, RGBA.
struct Frame
{
	std::vector<unsigned char> px;

	static Frame grab();
	// Pixel at a window point, y from the top.
	const unsigned char *at(int x, int y) const;
	// Pixels whose colour differs by more than a shade.
	int differences(const Frame &other) const;
};

// Window point of a model position as the display projects it.
glm::vec2 onScreen(Display *d, glm::vec3 p);
// The atom of the first unit whose ball the index target shows at a
// window point, or null.
Atom *atomAt(Display *d, glm::vec2 q);
// Atoms of the first unit whose own ball is found where their derived
// position projects.
std::vector<Atom *> atomsFoundAtTheirPlace(Display *d);
void settle(int frames = 4);

// A model shown by show_model over a scene of the test's own; the model
// outlives the display, which goes with the fixture.
struct Shown
{
	explicit Shown(const std::string &file);
	~Shown();

	AtomGroup *group();
	GuiAtom *drawing();

	Model model;
	TestScene *parent = nullptr;
	Display *display = nullptr;
};

#endif
