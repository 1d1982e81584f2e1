// Drawing renderables into the real window and reading back the pixels.
#include <thread>

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "gui_support.h"
#include "toolkit/Library.h"
#include "toolkit/ShaderGetsVertices.h"

namespace
{
	const glm::vec4 red(1, 0, 0, 1);
	const glm::vec4 blue(0, 0, 1, 1);

	// A projected triangle around (x, 0, z) in eye space.
	SimplePolygon *projectedTriangle(float x, float z, glm::vec4 colour)
	{
		SimplePolygon *p = new SimplePolygon();
		p->setVertexShaderFile("assets/shaders/with_matrix.vsh");
		p->setFragmentShaderFile("assets/shaders/color_only.fsh");
		p->setUsesProjection(true);
		p->addVertex(x - 0.3f, -0.3f, z)->color = colour;
		p->addVertex(x + 0.3f, -0.3f, z)->color = colour;
		p->addVertex(x, 0.4f, z)->color = colour;
		p->addIndices(0, 1, 2);
		return p;
	}

	// Window column where eye-space (x, 0, z) is drawn, from the projection.
	int columnOf(QuarnGL *gl, float x, float z)
	{
		glm::vec4 clip = gl->projectionMatrix() * glm::vec4(x, 0, z, 1);
		double ndc = clip.x / clip.w;
		return (int)((ndc + 1) / 2 * Window::_width);
	}
}

TEST(Render, TriangleShowsItsColourAtItsCentreAndBackgroundElsewhere)
{
	TestScene *scene = gui::freshScene();
	// Centred on window point (400, 500) of 1600 x 1000.
	scene->addObject(flatTriangle({-0.7f, -0.1f, 0}, {-0.3f, -0.1f, 0},
	                              {-0.5f, 0.2f, 0}, red));
	gui::drawNow();

	int cx = (int)((-0.5 + 1) / 2 * Window::_width);
	int cy = (int)((1 - 0.0) / 2 * Window::_height);
	EXPECT_TRUE(gui::near(gui::pixelAt(cx, cy), 255, 0, 0));
	EXPECT_TRUE(gui::isPaper(gui::pixelAt(Window::_width - 10, 10)));
	EXPECT_TRUE(gui::isPaper(gui::pixelAt(Window::_width / 2,
	                                      Window::_height / 2)));
}

TEST(Render, ProjectionFollowsTheWindowSize)
{
	TestScene *scene = gui::freshScene();
	scene->addObject(projectedTriangle(2.0f, -10.f, blue));
	gui::drawNow();

	int before = columnOf(scene, 2.0f, -10.f);
	EXPECT_GT(before, Window::_width / 2 + 50);
	EXPECT_TRUE(gui::near(gui::pixelAt(before, Window::_height / 2), 0, 0, 255));

	// Resized from outside, as a user or window manager would.
	ASSERT_TRUE(gui::resizeFromOutside(1000, 1000));
	bool resized = gui::tickUntil([] { return Window::_rect.w == 1000; });
	ASSERT_TRUE(resized);
	gui::tickUntil([] { return Window::_width == 1000; });
	EXPECT_EQ(Window::_width, 1000);
	EXPECT_EQ(scene->windowWidth(), 1000);
	scene->setViewChanged();
	gui::drawNow();

	// A square window: x is no longer squeezed by the 1.6 aspect.
	double m00 = scene->projectionMatrix()[0][0];
	EXPECT_NEAR(m00, 3.1715946, 1e-4);
	int after = columnOf(scene, 2.0f, -10.f);
	EXPECT_TRUE(gui::near(gui::pixelAt(after, Window::_height / 2), 0, 0, 255));
	// Where the old aspect would have put it is background now.
	int stale = (int)((2.0 / 10 * 3.1715946 / 1.6 + 1) / 2 * 1000);
	EXPECT_TRUE(gui::isPaper(gui::pixelAt(stale, Window::_height / 2)));

	ASSERT_TRUE(gui::resizeFromOutside(1600, 1000));
	gui::tickUntil([] { return Window::_width == 1600; });
	EXPECT_EQ(Window::_rect.w, 1600);
}
