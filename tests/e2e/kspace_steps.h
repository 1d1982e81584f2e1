// Steps in the Kelvo space shared by the end-to-end tests: where a
// molecule's point is drawn and opening its menu.
#ifndef KELVO_TESTS_E2E_KSPACE_STEPS_H
#define KELVO_TESTS_E2E_KSPACE_STEPS_H

#include <SDL2/SDL.h>
#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include "kelvo_session.h"
#include "scenes/kspace/ClusterView.h"
#include "scenes/kspace/ConfSpaceView.h"
#include "toolkit/Window.h"

// Where a 3-D point of an object is drawn, in window pixels.
inline glm::ivec2 pixelOfPoint(Renderable *r, glm::vec3 p)
{
	glm::vec4 at = r->projection() * r->model() * glm::vec4(p, 1.f);
	at /= at.w;
	return glm::ivec2((at.x + 1) / 2 * Window::_width,
	                  (1 - at.y) / 2 * Window::_height);
}

// Moves the mouse there and runs one frame.
inline void moveMouseTo(e2e::Session &s, glm::ivec2 at)
{
	SDL_Event e{};
	e.type = SDL_MOUSEMOTION;
	e.motion.x = at.x;
	e.motion.y = at.y;
	SDL_PushEvent(&e);
	s.tick();
}

// Opens the menu of the molecule drawn as that point of the shown cloud
// (a right click on it) and waits for one of its tags.
inline void openMoleculeMenu(e2e::Session &s, int point,
                             const std::string &tag = "set_as_reference")
{
	ConfSpaceView *view = dynamic_cast<ConfSpaceView *>(s.scene());
	ASSERT_NE(view, nullptr);
	ClusterView *cloud = view->shownView();
	ASSERT_NE(cloud, nullptr);
	glm::ivec2 at = pixelOfPoint(cloud, cloud->point(point).position);
	moveMouseTo(s, at);
	s.clickAt(at.x, at.y, false);
	ASSERT_TRUE(s.waitForTag(tag));
}

#endif
