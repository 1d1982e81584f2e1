/*
 * Checks that items drawn as points can be found again by hovering, clicking and box selection,
 * and that drags, the wheel and keys change the view as expected. Each point writes its number
 * into a second, integer colour output, and the view reads that back to get a global index. It
 * then finds the responder whose block holds this index and passes on the local one, which the
 * responder records. Pushed events only wait in SDL's queue, so a test must call Window::tick
 * before it looks at the outcome.
 */
#include "gui_support.h"

#include "toolkit/BadChoice.h"
#include "toolkit/IndexResponder.h"
#include "toolkit/IndexResponseView.h"
#include "toolkit/Mouse3D.h"
#include "toolkit/SelectionBox.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace
{
// Passes the number in extra.x on as an integer, cutting off the fraction. The position goes to
// clip space as it is, so turning or moving the view does not shift the points.
const char *pointVertex = R"(#version 400 core
in vec3 position;
in vec3 normal;
in vec4 color;
in vec4 extra;
in vec2 tex;
uniform mat4 model;
uniform mat4 projection;
out vec4 vColor;
flat out uint vIndex;
void main()
{
	vColor = color;
	vIndex = uint(extra.x);
	gl_PointSize = 9.0;
	gl_Position = vec4(position, 1.0);
}
)";

// Integer inputs cannot be interpolated and must be flat. Location 0 is the visible colour,
// location 1 the index that picking reads.
const char *pointFragment = R"(#version 400 core
in vec4 vColor;
flat in uint vIndex;
layout(location = 0) out vec4 fragColor;
layout(location = 1) out uint fragIndex;
void main()
{
	fragColor = vColor;
	fragIndex = vIndex;
}
)";

// Points in a row at y 0.2, one per global index: x = -0.9 + 0.12 g.
glm::vec3 itemPlace(int global)
{
	// Item 0 sits at x = -0.9 and item 14 at 0.78. Neighbours are 0.12 apart, 96 pixels in a
	// window 1600 wide, so the 9-pixel points never touch.
	return glm::vec3(-0.9f + 0.12f * global, 0.2f, 0.f);
}

// Items drawn as points carrying their identity, recording what reached them.
class Points : public IndexResponder
{
public:
	// first only decides where the points are placed; their numbers come from the view, through
	// indexOffset in reindex.
	Points(int first, int count, bool canSelect)
	: _count(count), _canSelect(canSelect)
	{
		changeVertexShader(pointVertex);
		changeFragmentShader(pointFragment);
		// 0 is GL_POINTS.
		setRenderType(0);
		for (int i = 0; i < count; i++)
		{
			addVertex(itemPlace(first + i))->color = glm::vec4(0, 0, 1, 1);
			addIndex(i);
		}
	}

	size_t requestedIndices() override
	{
		return _count;
	}

	// Writes the global index plus 1.5. The 1 keeps 0 free for "no item", and the half keeps the
	// shader's cut to an integer away from a rounding edge: item 2 at offset 10 gets 13.5, read as
	// 13, which is global index 12.
	void reindex() override
	{
		reindexed++;
		int offset = indexOffset();
		for (size_t i = 0; i < _vertices.size(); i++)
		{
			_vertices[i].extra.x = offset + i + 1.5f;
		}
		forceRender();
	}

	bool selectable() const override
	{
		return _canSelect;
	}

	// The index is local to this responder, not the global one that was drawn.
	void interacted(int index, bool hover, bool left) override
	{
		touches.push_back(std::make_pair(index, hover));
	}

	void selected(int index, bool inverse) override
	{
		chosen.push_back(std::make_pair(index, inverse));
	}

	std::vector<std::pair<int, bool>> touches;
	std::vector<std::pair<int, bool>> chosen;
	int reindexed = 0;
private:
	size_t _count;
	bool _canSelect;
};

class PickView : public Mouse3D, public IndexResponseView
{
public:
	// Scene and Mouse2D are virtual bases, so this most derived class has to initialise them
	// itself.
	PickView()
	: Scene(nullptr), Mouse2D(nullptr), Mouse3D(nullptr),
	  IndexResponseView(nullptr)
	{
		_selectionAllowed = true;
	}

	void setup() override
	{
		IndexResponseView::setup();
	}

	void mouseMoveEvent(double x, double y) override
	{
		Mouse3D::mouseMoveEvent(x, y);
	}

	void interactedWithNothing(bool, bool hover) override
	{
		nothing++;
	}

	// As the views do: window points to index-target pixels.
	void sendSelection(float top, float left, float bottom, float right,
	                   bool inverse) override
	{
		// Recorded before the conversions, which overwrite the four values in place. They must run
		// in this order: window points to GL, then GL to pixels of the index target.
		boxes.push_back({top, left, bottom, right});
		convertToGLCoords(&left, &top);
		convertToGLCoords(&right, &bottom);
		convertGLToHD(left, top);
		convertGLToHD(right, bottom);
		// These are global indices. A point covers many pixels, and the set holds its index once;
		// selectIndices then hands the items to their responders by local index.
		std::set<int> found = objectsInBox(top, left, bottom, right);
		selectIndices(found, inverse);
	}

	void allowTurning(bool on)
	{
		_noRotation = !on;
	}

	void setSlabbing(bool on)
	{
		_slabbing = on;
	}

	int nothing = 0;
	std::vector<std::array<float, 4>> boxes;
};

// Shows a new view with two responders. Adding them as objects gets them drawn, adding them as
// index responders gets them numbered, and the order of the latter gives first the block 0 to 9
// and second 10 to 14.
struct Fixture
{
	Fixture()
	{
		view = new PickView();
		gui::showInstead(view);
		first = new Points(0, 10, true);
		second = new Points(10, 5, false);
		view->addObject(first);
		view->addObject(second);
		view->addIndexResponder(first);
		view->addIndexResponder(second);
		settle();
	}

	void settle()
	{
		for (int i = 0; i < 3; i++)
		{
			Window::tick();
		}
	}

	glm::ivec2 at(int global)
	{
		return gui::toWindow(itemPlace(global));
	}

	// Only queues the event. Tests tick after pressing a modifier, so that it is in force before
	// the mouse events that depend on it.
	void key(int sym, bool down)
	{
		SDL_Event e{};
		e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
		e.key.keysym.sym = sym;
		SDL_PushEvent(&e);
	}

	PickView *view;
	Points *first;
	Points *second;
};

// Moves the pointer to the start before pressing, so that the way there is not part of the drag.
// The whole gesture is queued and then handled in a single tick.
void drag(glm::ivec2 from, glm::ivec2 to, int button = SDL_BUTTON_LEFT)
{
	gui::pushMouse(SDL_MOUSEMOTION, from.x, from.y);
	gui::pushMouse(SDL_MOUSEBUTTONDOWN, from.x, from.y, button);
	gui::pushMouse(SDL_MOUSEMOTION, (from.x + to.x) / 2, (from.y + to.y) / 2);
	gui::pushMouse(SDL_MOUSEMOTION, to.x, to.y);
	gui::pushMouse(SDL_MOUSEBUTTONUP, to.x, to.y, button);
	Window::tick();
}
}

TEST(Picking, NumbersTwoRespondersInConsecutiveBlocks)
{
	Fixture f;
	EXPECT_EQ(f.view->indexOffset(f.first), 0);
	EXPECT_EQ(f.view->indexOffset(f.second), 10);
	EXPECT_EQ(f.second->indexOffset(), 10);

	for (int g = 0; g < 15; g++)
	{
		glm::vec3 p = itemPlace(g);
		EXPECT_EQ(f.view->checkIndex(p.x, p.y), g) << "item " << g;
	}
	EXPECT_EQ(f.view->checkIndex(0, -0.5), -1);

	int local = 12;
	// The index is passed by reference and rewritten to the local one: 12 - 10 = 2. 15 is one past
	// the last item and belongs to nobody.
	EXPECT_EQ(f.view->getResponderForIndex(local), f.second);
	EXPECT_EQ(local, 2);
	local = 15;
	EXPECT_EQ(f.view->getResponderForIndex(local), nullptr);

	// Taking the first away renumbers the second from 0.
	int before = f.second->reindexed;
	f.view->removeResponder(f.first);
	EXPECT_EQ(f.second->indexOffset(), 0);
	EXPECT_EQ(f.second->reindexed, before + 1);
	EXPECT_EQ(f.first->view(), nullptr);
}

TEST(Picking, HoverReachesTheItemAndEmptySpaceReachesNobody)
{
	Fixture f;
	glm::ivec2 p = f.at(12);
	gui::pushMouse(SDL_MOUSEMOTION, p.x, p.y);
	Window::tick();
	ASSERT_EQ(f.second->touches.size(), 1u);
	EXPECT_EQ(f.second->touches[0], std::make_pair(2, true));
	EXPECT_TRUE(f.first->touches.empty());

	// The count is taken just before the move, so only this one motion is measured. 200 points
	// further down there is no item.
	int nothing = f.view->nothing;
	gui::pushMouse(SDL_MOUSEMOTION, p.x, p.y + 200);
	Window::tick();
	EXPECT_EQ(f.view->nothing, nothing + 1);
	EXPECT_EQ(f.second->touches.size(), 1u);

	// A click without a drag on an item reports it once more, not hovered.
	gui::pushMouse(SDL_MOUSEBUTTONDOWN, f.at(4).x, f.at(4).y);
	gui::pushMouse(SDL_MOUSEBUTTONUP, f.at(4).x, f.at(4).y);
	Window::tick();
	ASSERT_FALSE(f.first->touches.empty());
	EXPECT_EQ(f.first->touches.back(), std::make_pair(4, false));
}

TEST(Picking, ShiftDragBoxSelectsExactlyTheItemsInside)
{
	Fixture f;
	// Drawn from bottom-right to top-left: the corners still arrive ordered.
	glm::ivec2 from = f.at(5) + glm::ivec2(20, 30);
	// In a 1600 x 1000 window the box runs from (580, 430) to (348, 370). Items 3 to 5 lie at x
	// 368 to 560, while items 2 and 6 at 272 and 656 stay outside.
	glm::ivec2 to = f.at(3) - glm::ivec2(20, 30);
	glm::mat4 model = f.view->modelMatrix();
	f.key(SDLK_LSHIFT, true);
	Window::tick();
	gui::pushMouse(SDL_MOUSEMOTION, from.x, from.y);
	gui::pushMouse(SDL_MOUSEBUTTONDOWN, from.x, from.y);
	gui::pushMouse(SDL_MOUSEMOTION, to.x, to.y);
	Window::tick();
	EXPECT_NE(f.view->selectionBox(), nullptr);
	gui::pushMouse(SDL_MOUSEBUTTONUP, to.x, to.y);
	// Shift is let go after the button, so that it is held for the whole drag.
	f.key(SDLK_LSHIFT, false);
	Window::tick();

	EXPECT_EQ(f.view->selectionBox(), nullptr);
	ASSERT_EQ(f.view->boxes.size(), 1u);
	std::array<float, 4> b = f.view->boxes[0];
	EXPECT_LE(b[0], b[2]);
	EXPECT_LE(b[1], b[3]);
	std::vector<std::pair<int, bool>> want = {{3, false}, {4, false},
	                                          {5, false}};
	EXPECT_EQ(f.first->chosen, want);
	EXPECT_TRUE(f.second->chosen.empty());
	// Shift keeps the drag from turning the picture.
	EXPECT_EQ(f.view->modelMatrix(), model);

	// Alt draws a deselecting box; the unselectable responder is skipped.
	f.key(SDLK_LALT, true);
	Window::tick();
	// The box covers items 9, 10 and 11, but only 9 belongs to the selectable responder. It
	// becomes the fourth entry after the three from the shift drag.
	drag(f.at(9) - glm::ivec2(20, 30), f.at(11) + glm::ivec2(20, 30));
	f.key(SDLK_LALT, false);
	Window::tick();
	ASSERT_EQ(f.first->chosen.size(), 4u);
	EXPECT_EQ(f.first->chosen.back(), std::make_pair(9, true));
	EXPECT_TRUE(f.second->chosen.empty());

	// Top and bottom are equal, so the box has no height and finds nothing.
	std::set<int> none = f.view->objectsInBox(600, 100, 600, 1500);
	EXPECT_TRUE(none.empty());
}

TEST(Picking, StillHitsTheRightItemAfterAResize)
{
	Fixture f;
	ASSERT_TRUE(gui::resizeFromOutside(1200, 900));
	// Waits for both the drawing size and the window rectangle, then settles, so that the index
	// target is drawn at the new size before picking.
	ASSERT_TRUE(gui::tickUntil([] { return Window::_width == 1200 &&
	                                       Window::_rect.w == 1200; }));
	f.settle();
	EXPECT_EQ(f.view->pixelWidth(), 1200);

	for (int g : {0, 7, 12, 14})
	{
		glm::ivec2 p = f.at(g);
		gui::pushMouse(SDL_MOUSEMOTION, p.x, p.y);
		Window::tick();
	}
	std::vector<std::pair<int, bool>> firstWant = {{0, true}, {7, true}};
	std::vector<std::pair<int, bool>> secondWant = {{2, true}, {4, true}};
	EXPECT_EQ(f.first->touches, firstWant);
	EXPECT_EQ(f.second->touches, secondWant);

	// Puts the usual size back, since other tests count on 1600 x 1000.
	ASSERT_TRUE(gui::resizeFromOutside(1600, 1000));
	gui::tickUntil([] { return Window::_width == 1600; });
}

TEST(MouseViews, DragsTurnMoveAndKeysChangeTheSlab)
{
	Fixture f;
	// The centre of turning lies 20 units in front of the eye.
	f.view->shiftToCentre(glm::vec3(0.f), 20);
	glm::ivec2 a(700, 400), b(760, 430);

	// Turning is off in a two-dimensional view.
	f.view->allowTurning(false);
	glm::mat4 start = f.view->modelMatrix();
	drag(a, b);
	EXPECT_EQ(f.view->modelMatrix(), start);

	// A left drag turns: the translation part stays, the rotation changes.
	f.view->allowTurning(true);
	drag(a, b);
	glm::mat4 turned = f.view->modelMatrix();
	EXPECT_GT(std::fabs(turned[0][0] - 1.f) + std::fabs(turned[2][0]) +
	          std::fabs(turned[1][2]), 1e-3);
	// A determinant of 1 means the drags added no scaling. The origin still lands at (0, 0, -20),
	// so the turning is about the centre and not the eye.
	EXPECT_NEAR(glm::determinant(glm::mat3(turned)), 1.0, 1e-4);
	glm::vec4 c = turned * glm::vec4(0, 0, 0, 1);
	EXPECT_NEAR(glm::length(glm::vec3(c) - glm::vec3(0, 0, -20)), 0, 1e-4);

	// A right drag moves the picture along z by half the pixels dragged.
	drag(a, glm::ivec2(a.x, a.y + 40), SDL_BUTTON_RIGHT);
	glm::mat4 deeper = f.view->modelMatrix();
	EXPECT_NEAR(deeper[3][2] - turned[3][2], 40 * 0.5, 1e-3);
	EXPECT_NEAR(deeper[3][0], turned[3][0], 1e-4);

	// Each notch of the wheel away from the user brings it 5 units nearer.
	SDL_Event wheel{};
	wheel.type = SDL_MOUSEWHEEL;
	wheel.wheel.y = 2;
	wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
	SDL_PushEvent(&wheel);
	Window::tick();
	glm::mat4 zoomed = f.view->modelMatrix();
	EXPECT_NEAR(zoomed[3][2] - deeper[3][2], 10, 1e-3);
	wheel.wheel.y = -2;
	SDL_PushEvent(&wheel);
	Window::tick();
	EXPECT_NEAR(f.view->modelMatrix()[3][2], deeper[3][2], 1e-3);
	// Read again so that any rounding left by the two wheel turns stays out of the next
	// comparison.
	deeper = f.view->modelMatrix();

	// Control with a left drag moves it sideways by a fiftieth of a point.
	f.key(SDLK_LCTRL, true);
	Window::tick();
	drag(a, glm::ivec2(a.x + 50, a.y + 100));
	f.key(SDLK_LCTRL, false);
	Window::tick();
	glm::mat4 moved = f.view->modelMatrix();
	EXPECT_NEAR(moved[3][0] - deeper[3][0], 1.0, 1e-3);
	// 100 points down is 100 / 50 = 2 units, negative because window y grows downwards and GL y
	// upwards.
	EXPECT_NEAR(moved[3][1] - deeper[3][1], -2.0, 1e-3);
	EXPECT_NEAR(glm::determinant(glm::mat3(moved)), 1.0, 1e-4);

	// "f" three times widens the slab by 0.6 on each side; never thinner than 1.
	f.view->setSlabbing(true);
	float z = std::fabs(f.view->centre().z);
	for (int i = 0; i < 3; i++)
	{
		f.key('f', true);
		f.key('f', false);
	}
	Window::tick();
	EXPECT_NEAR(f.view->slabOffset(), 0.6, 1e-5);
	EXPECT_NEAR(f.view->nearSlab(), 2 * z / 3 - 0.6, 1e-4);
	EXPECT_NEAR(f.view->farSlab(), 1.5 * z + 0.6, 1e-4);
	for (int i = 0; i < 60; i++)
	{
		f.key('d', true);
		f.key('d', false);
	}
	Window::tick();
	// Sixty steps of 0.2 take off 12, leaving an offset of -11.4. Unlimited, the slab would be
	// 5z/6 - 22.8 thick, negative for z below about 27; the planes are held 1 apart while the
	// offset itself is not limited.
	EXPECT_NEAR(f.view->slabOffset(), 0.6 - 12, 1e-4);
	EXPECT_NEAR(f.view->farSlab() - f.view->nearSlab(), 1.0, 1e-3);
}

TEST(MouseViews, AnOpenDialogStopsDragsFromTurningOrMoving)
{
	Fixture f;
	f.view->shiftToCentre(glm::vec3(0.f), 20);
	f.view->setModal(new BadChoice(f.view, "Something went wrong."));
	Window::tick();
	glm::mat4 start = f.view->modelMatrix();
	drag(glm::ivec2(200, 150), glm::ivec2(260, 190));
	drag(glm::ivec2(200, 150), glm::ivec2(200, 190), SDL_BUTTON_RIGHT);
	EXPECT_EQ(f.view->modelMatrix(), start);
	// The dialog must also still be open after both drags.
	EXPECT_NE(f.view->modal(), nullptr);
}
