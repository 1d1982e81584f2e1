// Hit tests, bounds, normals and subdivision on small fixtures.
#include <cmath>

#include <GL/glew.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "toolkit/SimplePolygon.h"

namespace
{
	// Unit square of two triangles centred on the origin.
	void square(SimplePolygon &p)
	{
		// All corners lie at z = 0.25, a depth that tells a real hit from the starting values used
		// in the tests.
		p.addVertex(-0.5f, -0.5f, 0.25f);
		p.addVertex(0.5f, -0.5f, 0.25f);
		p.addVertex(0.5f, 0.5f, 0.25f);
		p.addVertex(-0.5f, 0.5f, 0.25f);
		// Both triangles share the diagonal from corner 0 to corner 2, which runs through the
		// origin.
		p.addIndices(0, 1, 2);
		p.addIndices(0, 2, 3);
	}

	// The tolerance is absolute, so for values as large as the float limits it amounts to exact
	// equality.
	void expectVec(glm::vec3 a, glm::vec3 b, const std::string &what)
	{
		EXPECT_NEAR(a.x, b.x, 1e-5) << what;
		EXPECT_NEAR(a.y, b.y, 1e-5) << what;
		EXPECT_NEAR(a.z, b.z, 1e-5) << what;
	}
}

TEST(HitTests, PolygonContainsPointsInsideItsTriangles)
{
	// The point (0, 0) lies on the shared diagonal and must count as inside.
	struct Case
	{
		double x, y;
		bool inside;
	} cases[] = {
		{0.1, -0.2, true}, {0, 0, true}, {-0.49, 0.49, true},
		{0.6, 0, false}, {0, -0.51, false}, {2, 2, false},
	};
	SimplePolygon p;
	square(p);
	for (const Case &c : cases)
	{
		// The start value lies behind the square, so a hit replaces it with 0.25 and a miss must
		// leave it alone.
		double depth = -100;
		EXPECT_EQ(p.intersectsPolygon(c.x, c.y, &depth), c.inside)
		<< c.x << ", " << c.y;
		EXPECT_EQ(depth, c.inside ? 0.25 : -100) << c.x << ", " << c.y;
	}
}

TEST(HitTests, PolygonFollowsTheObjectsOwnModelMatrix)
{
	SimplePolygon p;
	square(p);
	// The square now spans x from 2.5 to 3.5 at depth 0.25 + 1 = 1.25, so the origin no longer
	// hits it.
	p.setModelMatrix(glm::translate(glm::mat4(1.f), glm::vec3(3, 0, 1)));
	double depth = 0;
	EXPECT_FALSE(p.intersectsPolygon(0, 0, &depth));
	EXPECT_TRUE(p.intersectsPolygon(3.1, 0.2, &depth));
	EXPECT_NEAR(depth, 1.25, 1e-6);
}

TEST(HitTests, PointPickingTakesTheNearestToTheViewerWithinTolerance)
{
	// A larger z is nearer to the viewer. In the first case both points are in reach and z = 2
	// wins; in the second a depth of 5 is already nearer than both, so nothing is picked. The
	// tolerance is 0.01, with x = -0.01 still inside and x = 0.01 outside.
	struct Case
	{
		std::vector<glm::vec3> points;
		double depth;
		int expect;
		double depthAfter;
	} cases[] = {
		{{{0.005f, 0, 1}, {0, 0.009f, 2}}, -10, 1, 2},
		{{{0.005f, 0, 1}, {0, 0.009f, 2}}, 5, -1, 5},
		{{{0.01f, 0, 0}}, -10, -1, -10},
		{{{-0.01f, 0, 0}}, -10, 0, 0},
		{{{0, 0.02f, 3}, {0.001f, 0, -1}}, -10, 1, -1},
	};
	for (const Case &c : cases)
	{
		SimplePolygon p;
		for (glm::vec3 v : c.points)
		{
			p.addVertex(v);
		}
		double depth = c.depth;
		EXPECT_EQ(p.intersectsPoint(0, 0, &depth), c.expect);
		// A miss is remembered too, as -1.
		EXPECT_EQ(p.lastPicked(), c.expect);
		EXPECT_NEAR(depth, c.depthAfter, 1e-6);
	}
}

TEST(HitTests, RayTestChoosesByPickModeAndPrimitive)
{
	// Mode 0 goes by the render type, mode 1 tests the vertices and mode 2 the triangles, whatever
	// the type; an unlisted mode such as 7 hits nothing. The point (0.5, 0.5) is a corner of the
	// square, (0.1, 0.1) is inside a triangle but far from the corners.
	struct Case
	{
		int pickMode;
		unsigned int type;
		double x, y;
		bool hit;
	} cases[] = {
		{0, GL_TRIANGLES, 0.1, 0.1, true},
		{0, GL_LINES, 0.1, 0.1, false},
		{0, GL_POINTS, 0.5, 0.5, true},
		{0, GL_POINTS, 0.1, 0.1, false},
		{1, GL_TRIANGLES, 0.5, -0.5, true},
		{1, GL_TRIANGLES, 0.1, 0.1, false},
		{2, GL_LINES, 0.1, 0.1, true},
		{7, GL_TRIANGLES, 0.1, 0.1, false},
	};
	for (const Case &c : cases)
	{
		SimplePolygon p;
		square(p);
		p.setPickMode(c.pickMode);
		p.setRenderType(c.type);
		double depth = -1e30;
		EXPECT_EQ(p.intersectsRay(c.x, c.y, &depth), c.hit)
		<< "mode " << c.pickMode << " type " << c.type;
	}
}

TEST(HitTests, RayAgainstTrianglesGivesTheNearestCentreOrMinusOne)
{
	SimplePolygon p;
	p.addVertex(-1, -1, -5);
	p.addVertex(1, -1, -5);
	p.addVertex(0, 1, -5);
	p.addVertex(-1, -1, -2);
	p.addVertex(1, -1, -2);
	p.addVertex(0, 1, -2);
	p.addIndices(0, 1, 2);
	p.addIndices(3, 4, 5);

	// Both triangles have their centre at y = (-1 - 1 + 1) / 3 = -1/3. From the origin the nearer
	// one is 2 away in z, and the distance to its centre is hypot(1/3, 2), about 2.03. From z = -3
	// that triangle is behind the ray, and the other is again 2 away.
	struct Case
	{
		glm::vec3 origin, dir;
		double expect;
	} cases[] = {
		{{0, 0, 0}, {0, 0, -1}, std::hypot(1.0 / 3, 2.0)},
		{{0, 0, -3}, {0, 0, -1}, std::hypot(1.0 / 3, 2.0)},
		{{0, 0, 0}, {0, 0, 1}, -1},
		{{5, 5, 0}, {0, 0, -1}, -1},
	};
	for (const Case &c : cases)
	{
		EXPECT_NEAR(p.intersects(c.origin, c.dir), c.expect, 1e-5);
	}
}

TEST(HitTests, PointInTriangleInEachPlane)
{
	glm::vec3 xy[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
	glm::vec3 yz[3] = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}};
	// The axis names the coordinate that is ignored, so z = 7 or x = 9 does not put a point
	// outside.
	struct Case
	{
		glm::vec3 *corners;
		int axis;
		glm::vec3 p;
		bool inside;
	} cases[] = {
		{xy, 2, {0.2f, 0.2f, 7}, true},
		{xy, 2, {0.8f, 0.8f, 0}, false},
		{yz, 0, {9, 0.2f, 0.2f}, true},
		{yz, 0, {0, 0.9f, 0.9f}, false},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(nPolygon(c.p, c.corners, c.axis), c.inside) << c.axis;
	}

	SimplePolygon p;
	for (int i = 0; i < 3; i++)
	{
		p.addVertex(yz[i]);
	}
	unsigned int tri[3] = {0, 1, 2};
	// No axis is passed here, so the method must choose one itself. Seen along z this triangle
	// shrinks to a line, and a fixed choice of z would fail.
	EXPECT_TRUE(p.polygonIncludes({0, 0.2f, 0.2f}, tri));
	EXPECT_FALSE(p.polygonIncludes({0, 0.7f, 0.7f}, tri));
}

TEST(Bounds, EmptyObjectKeepsTheFloatLimits)
{
	SimplePolygon p;
	glm::vec3 lo, hi;
	// With no vertices the minimum stays above the maximum, which is how a caller can recognise an
	// empty object.
	p.boundaries(&lo, &hi);
	expectVec(lo, glm::vec3(3.4028235e38f), "min");
	expectVec(-hi, glm::vec3(3.4028235e38f), "max");

	square(p);
	// NaN is left out for its own coordinate only: the same vertex still raises the maximum y to 7
	// and lowers the minimum z to 0.
	p.addVertex(NAN, 7, 0);
	p.boundaries(&lo, &hi);
	expectVec(lo, {-0.5f, -0.5f, 0}, "min");
	expectVec(hi, {0.5f, 7, 0.25f}, "max");
}

TEST(Normals, SumOfUnitFaceNormalsWithDegenerateFacesLeftOut)
{
	// Corners running counter-clockwise in the xy plane give a normal along -z. In the last case
	// vertices 0 and 1 belong to both faces, so (0, 0, -1) + (0, -1, 0) is scaled by 1 / sqrt(2)
	// to -0.7071 in y and z.
	struct Case
	{
		std::vector<glm::vec3> points;
		std::vector<unsigned int> indices;
		std::vector<glm::vec3> normals;
	} cases[] = {
		{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2},
		 {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}}},
		// A degenerate face contributes nothing; its lone vertex stays zero.
		{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 2, 2}}, {0, 1, 2, 3, 3, 3},
		 {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, 0}}},
		// Two faces at right angles share an edge: the sum, normalised.
		{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 1, 2, 0, 3, 1},
		 {{0, -0.7071068f, -0.7071068f}, {0, -0.7071068f, -0.7071068f},
		  {0, 0, -1}, {0, -1, 0}}},
	};
	for (const Case &c : cases)
	{
		SimplePolygon p;
		for (glm::vec3 v : c.points)
		{
			p.addVertex(v);
		}
		p.indexArray() = c.indices;
		p.calculateNormals();
		for (size_t i = 0; i < c.normals.size(); i++)
		{
			expectVec(p.vertices()[i].normal, c.normals[i],
			          "vertex " + std::to_string(i));
		}
	}
}

TEST(Subdivision, EveryTriangleBecomesFourWithSharedMidpoints)
{
	SimplePolygon one;
	one.addVertex(0, 0, 0)->tex = glm::vec2(0, 0);
	one.addVertex(2, 0, 0)->tex = glm::vec2(1, 0);
	one.addVertex(0, 2, 0)->tex = glm::vec2(0, 1);
	one.addIndices(0, 1, 2);
	one.triangulate();
	ASSERT_EQ(one.vertexCount(), 6u);
	// Midpoints are appended after the original corners: 3 between 0 and 1, 4 between 0 and 2, 5
	// between 1 and 2. All four triangles keep the winding of the first, so the normals agree.
	EXPECT_EQ(one.indices(), (std::vector<unsigned int>{0, 3, 4, 4, 3, 5,
	                                                    4, 5, 2, 5, 3, 1}));
	expectVec(one.vertices()[3].position, {1, 0, 0}, "mid 01");
	expectVec(one.vertices()[4].position, {0, 1, 0}, "mid 02");
	expectVec(one.vertices()[5].position, {1, 1, 0}, "mid 12");
	EXPECT_EQ(one.vertices()[5].tex, glm::vec2(0.5f, 0.5f));
	expectVec(one.vertices()[5].normal, {0, 0, -1}, "normals recomputed");

	SimplePolygon two;
	square(two);
	two.triangulate();
	// Five distinct edges, the diagonal shared: five midpoints.
	EXPECT_EQ(two.vertexCount(), 9u);
	// Two triangles become eight, with 8 * 3 = 24 indices. Without sharing, the diagonal would add
	// a second midpoint and a tenth vertex.
	EXPECT_EQ(two.indexCount(), 24u);

	SimplePolygon lines;
	square(lines);
	// Line indices come in pairs and do not describe triangles, so the call must leave the object
	// as it is.
	lines.setRenderType(GL_LINES);
	lines.triangulate();
	EXPECT_EQ(lines.vertexCount(), 4u);
}
