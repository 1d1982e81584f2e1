/*
 * Checks the arithmetic behind the drawn curves and tubes on small hand-made point lists, without
 * loading a structure. The tests climb from one pair of handles and one curve point, through the
 * ten samples of a segment, to a whole chain of vertices, so a failure low down explains those
 * above it. A NaN position stands for a missing neighbour, and extra.x carries the marks that the
 * sampling leaves at chain ends. The last two tests cover the ring indices, and the scheme and
 * hiding of a representation built on a GuiAtom.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/ColourScheme.h"
#include "display/GuiAtom.h"
#include "display/GuiBalls.h"
#include "display/GuiRepresentation.h"

namespace
{
typedef GuiRepresentation Rep;

// All three components are NaN. NaN is unequal even to itself, so a missing point cannot be
// recognised with ==.
const glm::vec3 none(NAN);

std::vector<Quarn::Vertex> chain(const std::vector<glm::vec3> &points)
{
	std::vector<Quarn::Vertex> v;
	for (size_t i = 0; i < points.size(); i++)
	{
		v.push_back(Rep::new_vertex(points[i]));
		// The index goes into red, so each point has its own colour and a sample shows which point
		// it was coloured from.
		v.back().color = glm::vec4(i, 0, 0, 1);
	}
	return v;
}

std::vector<float> marks(const std::vector<Quarn::Vertex> &v)
{
	std::vector<float> m;
	for (const Quarn::Vertex &x : v)
	{
		m.push_back(x.extra.x);
	}
	return m;
}
}

TEST(GuiRepresentation, CurveHandlesFollowTheNeighboursOrFallBackToTheEnds)
{
	glm::vec3 p0(0, 0, 0), p1(1, 0, 0), p2(2, 1, 0), p3(3, 1, 0);
	glm::vec3 c1 = p0, c2 = p3;
	// The handles go in holding the outer neighbours and come out overwritten. Here p2 - p0 is (2,
	// 1, 0), so c1 becomes (1.8, 0.4, 0), and c2 becomes (1.2, 0.6, 0).
	Rep::control_points(&c1, p1, p2, &c2);
	EXPECT_EQ(c1, p1 + 0.4f * (p2 - p0));
	EXPECT_EQ(c2, p2 + 0.4f * (p1 - p3));

	c1 = none;
	c2 = none;
	Rep::control_points(&c1, p1, p2, &c2);
	EXPECT_EQ(c1, p1);
	EXPECT_EQ(c2, p2);

	// The curve starts on p1, and with handles on the ends is the line.
	EXPECT_EQ(Rep::bezier(p1, p1, p2, p2, 0), p1);
	glm::vec3 mid = Rep::bezier(p1, p1, p2, p2, 0.5);
	EXPECT_NEAR(glm::length(mid - 0.5f * (p1 + p2)), 0, 1e-6);

	Quarn::Vertex v = Rep::new_vertex(p3);
	EXPECT_EQ(v.position, p3);
	EXPECT_EQ(v.color, glm::vec4(0, 0, 0, 1));
	EXPECT_EQ(v.extra, glm::vec4(0.f));
	EXPECT_EQ(v.normal, glm::vec3(0.f));
}

TEST(GuiRepresentation, BezierSamplesMarkTheEndsOfAChain)
{
	glm::vec3 a(0, 0, 0), b(1, 0, 0), c(2, 0, 0), d(3, 0, 0);
	std::vector<float> zero(10, 0.f);
	std::vector<float> start = zero;
	start[0] = -1;
	std::vector<float> end = zero;
	// A missing successor marks the last two samples, a missing predecessor only the first. With
	// both missing the end marks win and sample 0 stays at 0.
	end[8] = end[9] = 1;

	struct Case
	{
		const char *what;
		glm::vec3 p0, p3;
		std::vector<float> marks;
	} cases[] = {
		{"inside the chain", a, d, zero},
		{"no predecessor", none, d, start},
		{"no successor", a, none, end},
		{"neither", none, none, end},
	};

	for (const Case &k : cases)
	{
		std::vector<Quarn::Vertex> s = Rep::makeBezier(k.p0, b, c, k.p3);
		ASSERT_EQ(s.size(), 10u) << k.what;
		EXPECT_EQ(marks(s), k.marks) << k.what;
		EXPECT_EQ(s[0].position, b) << k.what;
		for (size_t i = 1; i < s.size(); i++)
		{
			EXPECT_GT(s[i].position.x, s[i - 1].position.x) << k.what;
		}
		// The last sample stops short of c, because c is where the next segment's first sample
		// lies.
		EXPECT_LT(s[9].position.x, c.x) << k.what;
	}
}

TEST(GuiRepresentation, WireFrameBecomesTenSamplesPerSegmentInTheColourOfItsStart)
{
	std::vector<glm::vec3> five = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0},
	                               {3, 1, 0}, {4, 0, 0}};
	// One segment is fewer than the two left out, so the count must not wrap below zero.
	EXPECT_TRUE(Rep::wireFrameToBezier(chain({five[0], five[1]}), 2).empty());
	std::vector<Quarn::Vertex> v = chain(five);
	std::vector<Quarn::Vertex> curve = Rep::wireFrameToBezier(v, 2);
	// Five points make four segments. With 2 the outer two are dropped and segments 1 and 2 give
	// 20 samples; with 0 all four give 40.
	ASSERT_EQ(curve.size(), 20u);
	EXPECT_EQ(Rep::wireFrameToBezier(v, 0).size(), 40u);

	// Segment i starts at point i and is coloured like it.
	EXPECT_EQ(curve[0].position, five[1]);
	EXPECT_EQ(curve[10].position, five[2]);
	EXPECT_EQ(curve[0].color, v[1].color);
	EXPECT_EQ(curve[10].color, v[2].color);

	// At the array's end the neighbours are clamped, not read past it.
	std::vector<Quarn::Vertex> last = Rep::bezierFrom(v, 4);
	ASSERT_EQ(last.size(), 10u);
	EXPECT_EQ(last[0].position, five[4]);
	for (const Quarn::Vertex &x : last)
	{
		EXPECT_TRUE(std::isfinite(x.position.x) && std::isfinite(x.position.y));
		EXPECT_EQ(x.extra.x, 0);
	}
	std::vector<Quarn::Vertex> first = Rep::bezierFrom(v, 0);
	EXPECT_EQ(first[0].position, five[0]);

	// A NaN point breaks the chain: the segment after it is marked.
	std::vector<Quarn::Vertex> broken = chain({none, five[0], five[1], five[2]});
	EXPECT_EQ(Rep::bezierFrom(broken, 1)[0].extra.x, -1);
}

TEST(GuiRepresentation, CylinderJoinsTheNewestRingToTheOneBefore)
{
	std::vector<Quarn::Vertex> vertices(6);
	std::vector<unsigned int> indices;
	Rep::addCylinderIndices(vertices, indices, 3);
	// Vertices 0 to 2 are the older ring and 3 to 5 the newer. Each side is two triangles, and the
	// third side wraps from vertex 2 back to 0.
	EXPECT_EQ(indices, (std::vector<unsigned int>{1, 0, 3, 1, 3, 4,
	                                              2, 1, 4, 2, 4, 5,
	                                              0, 2, 5, 0, 5, 3}));

	// Rings further on count back from the end of the array.
	std::vector<Quarn::Vertex> tube(16 * 5);
	std::vector<unsigned int> more;
	Rep::addCylinderIndices(tube, more, 16);
	// Sixteen sides of two triangles make 96 indices, all within the last two of the five rings,
	// vertices 48 to 79.
	ASSERT_EQ(more.size(), 96u);
	for (unsigned int i : more)
	{
		EXPECT_GE(i, 16u * 3);
		EXPECT_LT(i, 16u * 5);
	}
}

TEST(GuiRepresentation, ColoursByTheHeatSchemeAndHidesEverything)
{
	GuiAtom owner;
	GuiBalls balls(&owner);
	EXPECT_EQ(balls.owner(), &owner);
	ASSERT_NE(balls.scheme(), nullptr);
	EXPECT_EQ(balls.scheme()->scheme(), Heat);
	EXPECT_FALSE(balls.scheme()->isVertical());

	balls.addVertex(glm::vec3(1, 2, 3))->color = glm::vec4(1);
	balls.addVertex(glm::vec3(4, 5, 6))->color = glm::vec4(1);
	// The qualified name runs the base class version whatever GuiBalls overrides. Hiding touches
	// alpha alone, so the colour survives it.
	balls.GuiRepresentation::removeVisuals();
	for (const Quarn::Vertex &v : balls.vertices())
	{
		EXPECT_EQ(v.color[3], 0);
		EXPECT_EQ(v.color[0], 1);
	}
}
