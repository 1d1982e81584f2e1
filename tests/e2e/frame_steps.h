// Drawing a scene's frame at once from the test, for reading its pixels or
// its index target.
#ifndef KELVO_TESTS_E2E_FRAME_STEPS_H
#define KELVO_TESTS_E2E_FRAME_STEPS_H

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include "toolkit/Scene.h"
#include "toolkit/Window.h"

// Draws the scene now, as the main loop does but without the swap, so
// that the back buffer and the index target hold this frame.
inline void draw_now(Scene *scene)
{
	scene->setViewChanged();
	int w = 0, h = 0;
	SDL_GL_GetDrawableSize(Window::_window, &w, &h);
	glViewport(0, 0, w, h);
	scene->render();
	glFinish();
}

#endif
