// Uploads and draws of renderables: arrays changed on worker threads reach
// the GPU on the main thread, empty and disabled objects draw nothing, and
// the buffer strategies lay out what they upload.
#include <condition_variable>
#include <mutex>
#include <thread>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include "gui_support.h"
#include "toolkit/CullablePrimitives.h"
#include "toolkit/ShaderGetsPrimitives.h"
#include "toolkit/ShaderGetsVertices.h"

namespace
{
	// The triangle surrounds the origin, with corners at 0.2 from it in x and y, so the pixel that
	// centre() reads lies inside it.
	SimplePolygon *centreTriangle(glm::vec4 colour)
	{
		return flatTriangle({-0.2f, -0.2f, 0}, {0.2f, -0.2f, 0},
		                    {0, 0.2f, 0}, colour);
	}

	std::array<int, 3> centre()
	{
		return gui::pixelAt(Window::_width / 2, Window::_height / 2);
	}

	// Writes the array without taking the lock itself. A worker must hold vertexMutex() around the
	// call, as both workers below do.
	void recolourAll(Renderable *r, glm::vec4 c)
	{
		for (Quarn::Vertex &v : r->vertexArray())
		{
			v.color = c;
		}
	}
}

TEST(Drawing, WorkerEditsReachTheScreenWithoutGlOffTheMainThread)
{
	TestScene *scene = gui::freshScene();
	SimplePolygon *tri = centreTriangle({1, 0, 0, 1});
	scene->addObject(tri);
	gui::drawNow();
	ASSERT_TRUE(gui::near(centre(), 255, 0, 0));
	// The counter is static and earlier tests may have raised it, so the test compares it with
	// this reading and not with zero.
	int offThread = Window::_offThreadCalls;

	std::thread worker([tri] {
		{
			std::lock_guard<std::mutex> lock(tri->vertexMutex());
			recolourAll(tri, {0, 0, 1, 1});
		}
		// Only colours changed, so the vertices are marked for upload and the indices are not.
		tri->forceRender(true, false);
	});
	// Joining first means the mutex is free and the new colours are visible to this thread, so the
	// next draw can upload them.
	worker.join();

	gui::drawNow();
	EXPECT_TRUE(gui::near(centre(), 0, 0, 255));
	EXPECT_FALSE(tri->pendingVertices());
	// Equality shows that forceRender() on the worker just marked the arrays and left the GL work
	// to drawNow().
	EXPECT_EQ(Window::_offThreadCalls, offThread);
}

TEST(Drawing, BusyArraysDelayTheUploadAndTheOldPictureStays)
{
	TestScene *scene = gui::freshScene();
	SimplePolygon *tri = centreTriangle({1, 0, 0, 1});
	scene->addObject(tri);
	gui::drawNow();

	std::mutex m;
	std::condition_variable cv;
	// Both flags are guarded by m, not by the vertex mutex, so the two threads can signal each
	// other while the arrays stay locked.
	bool holding = false, release = false;
	std::thread worker([&] {
		std::unique_lock<std::mutex> arrays(tri->vertexMutex());
		recolourAll(tri, {0, 0, 1, 1});
		tri->forceRender(true, true);
		// By the time holding is set, the arrays are locked, recoloured to blue and marked for
		// upload, which is the state the main thread wants to draw in.
		std::unique_lock<std::mutex> lock(m);
		holding = true;
		cv.notify_all();
		// Waiting gives up m but keeps the vertex mutex. The time limit lets the worker end even
		// if release is never set.
		cv.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
	});

	{
		std::unique_lock<std::mutex> lock(m);
		ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10),
		                        [&] { return holding; }));
	}
	// The draw has to skip the locked arrays instead of waiting for them. The GPU still holds red,
	// and both marks must survive for a later draw.
	gui::drawNow();
	EXPECT_TRUE(gui::near(centre(), 255, 0, 0));
	EXPECT_TRUE(tri->pendingVertices());
	EXPECT_TRUE(tri->pendingIndices());

	{
		// Setting the flag under m closes the gap between the worker's check of release and its
		// going to sleep, where a notification would be lost.
		std::lock_guard<std::mutex> lock(m);
		release = true;
	}
	cv.notify_all();
	worker.join();

	gui::drawNow();
	EXPECT_TRUE(gui::near(centre(), 0, 0, 255));
	EXPECT_FALSE(tri->pendingVertices());
	EXPECT_FALSE(tri->pendingIndices());
}

TEST(Drawing, EmptyObjectDrawsNothingUntilItHasVertices)
{
	TestScene *scene = gui::freshScene();
	SimplePolygon *p = new SimplePolygon();
	p->setVertexShaderFile("assets/shaders/box.vsh");
	p->setFragmentShaderFile("assets/shaders/color_only.fsh");
	scene->addObject(p);

	testing::internal::CaptureStdout();
	gui::drawNow();
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(out.find("Error"), std::string::npos) << out;
	EXPECT_FALSE(p->buffers()->buffered());
	EXPECT_EQ(p->buffers()->bufferPairCount(), 0u);

	// Never drawn with buffers: no re-upload is asked for.
	p->forceRender(true, true);
	EXPECT_FALSE(p->pendingVertices());

	for (glm::vec3 v : {glm::vec3(-0.2, -0.2, 0), glm::vec3(0.2, -0.2, 0),
	                    glm::vec3(0, 0.2, 0)})
	{
		// The returned pointer is used at once and not kept, because adding another vertex may
		// move the array.
		p->addVertex(v)->color = glm::vec4(0, 0, 1, 1);
	}
	p->addIndices(0, 1, 2);
	// No forceRender() is needed here: an object that has no buffers yet gets them at the first
	// draw that finds geometry.
	gui::drawNow();
	EXPECT_TRUE(p->buffers()->buffered());
	EXPECT_TRUE(gui::near(centre(), 0, 0, 255));
}

TEST(Drawing, DisabledObjectHidesItsChildren)
{
	TestScene *scene = gui::freshScene();
	// The parent sits in the lower left corner, clear of the middle pixel, so centre() sees just
	// the child.
	SimplePolygon *parent = flatTriangle({-0.9f, -0.9f, 0}, {-0.8f, -0.9f, 0},
	                                     {-0.85f, -0.8f, 0}, {1, 0, 0, 1});
	SimplePolygon *child = centreTriangle({0, 0, 1, 1});
	parent->addObject(child);
	scene->addObject(parent);

	gui::drawNow();
	EXPECT_TRUE(gui::near(centre(), 0, 0, 255));

	parent->setDisabled(true);
	gui::drawNow();
	EXPECT_TRUE(gui::isPaper(centre()));
}

TEST(Drawing, TextureAttributeIsEnabledOnlyForTexturedObjects)
{
	TestScene *scene = gui::freshScene();
	SimplePolygon *plain = centreTriangle({1, 0, 0, 1});
	SimplePolygon *textured = centreTriangle({1, 0, 0, 1});
	textured->setForceTexture(true);
	scene->addObject(plain);
	scene->addObject(textured);
	gui::drawNow();

	struct Case
	{
		SimplePolygon *object;
		GLint expect;
	} cases[] = {{plain, GL_FALSE}, {textured, GL_TRUE}};
	for (const Case &c : cases)
	{
		// Attribute settings belong to the bound vertex array object, so each object's own one
		// must be bound before the queries.
		glBindVertexArray(c.object->currentVao());
		// The -1 matches neither GL_FALSE nor GL_TRUE, so a query that writes nothing fails the
		// test.
		GLint enabled = -1, size = 0, offset = -1;
		glGetVertexAttribiv(4, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
		glGetVertexAttribiv(4, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
		void *pointer = nullptr;
		glGetVertexAttribPointerv(4, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
		// With a vertex buffer behind the attribute, GL reports a byte offset in the form of a
		// pointer.
		offset = (GLint)(size_t)pointer;
		EXPECT_EQ(enabled, c.expect);
		if (c.expect)
		{
			EXPECT_EQ(size, 2);
			EXPECT_EQ(offset, 56);
		}
		GLint enabled3 = 0;
		glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled3);
		EXPECT_EQ(enabled3, GL_TRUE);
	}
	glBindVertexArray(0);
}

TEST(Drawing, ProjectionMatricesAreIdentityWhenNotProjected)
{
	TestScene *scene = gui::freshScene();
	SimplePolygon *p = centreTriangle({1, 0, 0, 1});
	p->setUsesProjection(true);
	scene->addObject(p);
	gui::drawNow();
	EXPECT_NE(p->projection(), glm::mat4(1.f));

	p->setUsesProjection(false);
	// No draw runs after the switch, so the getters themselves must return identity in place of
	// the matrix seen above.
	EXPECT_EQ(p->model(), glm::mat4(1.f));
	EXPECT_EQ(p->projection(), glm::mat4(1.f));
}

TEST(Strategies, PrimitivesCarryEachTriangleWhole)
{
	CullablePrimitives c;
	glm::vec3 A(0, 0, 0), B(1, 0, 0), C(0, 1, 0);
	c.addVertex(A)->color = glm::vec4(1, 0, 0, 1);
	c.addVertex(B)->color = glm::vec4(0, 1, 0, 1);
	c.addVertex(C)->color = glm::vec4(0, 0, 1, 1);
	c.addIndices(0, 1, 2);
	// A trailing incomplete triangle is left out.
	c.addIndices(0, 1);

	ShaderGetsPrimitives *s = dynamic_cast<ShaderGetsPrimitives *>(c.buffers());
	ASSERT_NE(s, nullptr);
	s->prepareBuffers();
	// Five indices hold one whole triangle (5 / 3 = 1), which gives one entry for each of its
	// three corners.
	ASSERT_EQ(s->primitives().size(), 3u);
	EXPECT_EQ(s->primIndices(), (std::vector<unsigned int>{0, 1, 2}));

	// Each entry starts with its own corner and goes on round the triangle in the same direction:
	// entry 1 holds B, C, A.
	glm::vec3 expect[3][3] = {{A, B, C}, {B, C, A}, {C, A, B}};
	for (int j = 0; j < 3; j++)
	{
		const PrimitiveVertex &p = s->primitives()[j];
		EXPECT_EQ(p.position, expect[j][0]);
		EXPECT_EQ(p.second, expect[j][1]);
		EXPECT_EQ(p.third, expect[j][2]);
		EXPECT_EQ(p.color, c.vertices()[j].color);
	}
	// Both sizes are in bytes: 3 * 64 = 192 for the entries and 3 * 4 = 12 for the indices.
	EXPECT_EQ(s->vSize(), 3 * 64u);
	EXPECT_EQ(s->iSize(), 3 * 4u);
}

TEST(Strategies, PrimitivesDrawThroughTheirOwnAttributes)
{
	TestScene *scene = gui::freshScene();
	CullablePrimitives *c = new CullablePrimitives();
	c->setVertexShaderFile("assets/shaders/box.vsh");
	c->setFragmentShaderFile("assets/shaders/color_only.fsh");
	for (glm::vec3 v : {glm::vec3(-0.2, -0.2, 0), glm::vec3(0.2, -0.2, 0),
	                    glm::vec3(0, 0.2, 0)})
	{
		c->addVertex(v)->color = glm::vec4(0, 0, 1, 1);
	}
	c->addIndices(0, 1, 2);
	scene->addObject(c);
	gui::drawNow();
	// "color" sits at location 4 here: the box shader still finds it.
	EXPECT_TRUE(gui::near(centre(), 0, 0, 255));
}

TEST(LinesAndTriangles, IndicesConvertBothWaysOnce)
{
	SimplePolygon p;
	for (int i = 0; i < 3; i++)
	{
		p.addVertex(i, 0, 0);
	}
	p.addIndices(0, 1, 2);

	p.changeToLines();
	EXPECT_EQ(p.renderType(), (unsigned int)GL_LINES);
	// Read in pairs, these are the edges 0-1, 2-0 and 1-2 of the triangle.
	EXPECT_EQ(p.indices(), (std::vector<unsigned int>{0, 1, 2, 0, 1, 2}));
	// A second call must find lines already there and change nothing; converting again would treat
	// line pairs as triangles.
	p.changeToLines();
	EXPECT_EQ(p.indices().size(), 6u);

	p.changeToTriangles();
	EXPECT_EQ(p.renderType(), (unsigned int)GL_TRIANGLES);
	EXPECT_EQ(p.indices(), (std::vector<unsigned int>{0, 1, 2}));
	p.changeToTriangles();
	EXPECT_EQ(p.indices().size(), 3u);
}
