// Building, measuring and placing a renderable's arrays.
#include <cmath>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include "toolkit/SimplePolygon.h"

namespace
{
	// A box of the given size in device units, centred on the origin.
	void box(SimplePolygon &p, float w, float h)
	{
		// The corners go lower left, lower right, upper left, upper right, so the two triangles
		// share the diagonal 1-2. The indices are absolute, so p must be empty: with vertices
		// already in it, they would point at the old ones.
		p.addVertex(-w / 2, -h / 2, 0);
		p.addVertex(w / 2, -h / 2, 0);
		p.addVertex(-w / 2, h / 2, 0);
		p.addVertex(w / 2, h / 2, 0);
		p.addIndices(0, 1, 2);
		p.addIndices(1, 2, 3);
	}

	// Counts calls of the hook, so a test can tell a move that was dropped from one that was
	// reported.
	class Hooked : public SimplePolygon
	{
	public:
		virtual void positionChanged()
		{
			moves++;
		}
		int moves = 0;
	};
}

TEST(Arrays, RelativeIndicesCountBackFromTheLastVertex)
{
	struct Case
	{
		int vertices;
		// Either one index or three; the loop below picks the call by this size.
		std::vector<int> added;
		// A negative index is added to the vertex count: with 5 vertices -1 gives 4, and with 4
		// vertices -4 gives 0. Others stay as they are.
		std::vector<unsigned int> expect;
	} cases[] = {
		{3, {-1}, {2}},
		{5, {0, 1, -1}, {0, 1, 4}},
		{4, {-4, -2, 3}, {0, 2, 3}},
	};
	for (const Case &c : cases)
	{
		SimplePolygon p;
		for (int i = 0; i < c.vertices; i++)
		{
			p.addVertex(i, 0, 0);
		}
		if (c.added.size() == 3)
		{
			p.addIndices(c.added[0], c.added[1], c.added[2]);
		}
		else
		{
			p.addIndex(c.added[0]);
		}
		EXPECT_EQ(p.indices(), c.expect);
	}

	SimplePolygon ten;
	for (int i = 0; i < 10; i++)
	{
		ten.addVertex(0, 0, 0);
	}
	std::vector<unsigned int> tri = {0, 1, 2};
	// Here every index is shifted by the vertex count, 10 + 0, 1, 2. The results lie past the last
	// vertex, so indices can be added before the vertices they name.
	ten.addIndicesToEnd(tri);
	EXPECT_EQ(ten.indices(), (std::vector<unsigned int>{10, 11, 12}));
}

TEST(Arrays, AppendedObjectKeepsItsTrianglesOnItsOwnVertices)
{
	SimplePolygon a, b;
	for (int i = 0; i < 3; i++)
	{
		a.addVertex(i, 0, 0);
	}
	for (int i = 0; i < 4; i++)
	{
		b.addVertex(0, i, 0);
	}
	b.addIndices(0, 1, 2);
	// The three vertices of a come first, so b's triangle 0, 1, 2 must become 3, 4, 5. The source
	// keeps its own arrays.
	a.appendObject(&b);
	EXPECT_EQ(a.vertexCount(), 7u);
	EXPECT_EQ(a.indices(), (std::vector<unsigned int>{3, 4, 5}));
	EXPECT_EQ(b.vertexCount(), 4u);

	SimplePolygon c;
	c.copyFrom(&a);
	EXPECT_EQ(c.vertexCount(), 7u);
	// Copying onto itself must keep the arrays; emptying the target before reading the source
	// would lose all 7 vertices.
	c.copyFrom(&c);
	EXPECT_EQ(c.vertexCount(), 7u);
}

TEST(Measures, CentroidSkipsNanAndFallsBackOnChildren)
{
	SimplePolygon p;
	p.addVertex(0, 0, 0);
	p.addVertex(2, 4, 0);
	// One NaN coordinate excludes the whole vertex, its 100s included, which leaves (0 + 2) / 2 =
	// 1 and (0 + 4) / 2 = 2.
	p.addVertex(NAN, 100, 100);
	EXPECT_EQ(p.centroid(), glm::vec3(1, 2, 0));

	SimplePolygon *c1 = new SimplePolygon(), *c2 = new SimplePolygon();
	c1->addVertex(-2, 0, 0);
	c2->addVertex(4, 2, 0);
	// It has no vertices of its own, so the children decide: x is (-2 + 4) / 2 = 1 and y is (0 +
	// 2) / 2 = 1.
	SimplePolygon parent;
	parent.addObject(c1);
	parent.addObject(c2);
	EXPECT_EQ(parent.centroid(), glm::vec3(1, 1, 0));

	SimplePolygon empty;
	// NaN stands for "no centroid". It compares unequal even to itself, hence isnan.
	EXPECT_TRUE(std::isnan(empty.centroid().x));
}

TEST(Measures, WidthAndHeightSkipDisabledObjects)
{
	SimplePolygon empty;
	EXPECT_EQ(empty.maximalWidth(), 0);

	SimplePolygon p;
	box(p, 0.4f, 0.2f);
	EXPECT_NEAR(p.maximalWidth(), 0.4, 1e-6);
	EXPECT_NEAR(p.maximalHeight(), 0.2, 1e-6);

	SimplePolygon *child = new SimplePolygon();
	// Larger than its parent, so the measured width shows at once whether the child was counted.
	box(*child, 1.0f, 1.0f);
	child->setDisabled(true);
	p.addObject(child);
	EXPECT_NEAR(p.maximalWidth(), 0.4, 1e-6);
	child->setDisabled(false);
	EXPECT_NEAR(p.maximalWidth(), 1.0, 1e-6);

	p.setDisabled(true);
	EXPECT_EQ(p.maximalWidth(), 0);
}

TEST(Measures, RadiiRecentreTheObject)
{
	SimplePolygon p;
	p.addVertex(4, 5, 0);
	p.addVertex(6, 5, 0);
	p.addVertex(5, 7, 0);
	// Must be read before averageRadius, which moves the object to the origin. Here it is (5,
	// 17/3, 0), and the farthest vertex, (5, 7), lies 7 - 17/3 = 4/3 away, the envelope radius
	// expected below.
	glm::vec3 c = p.centroid();
	double expect = 0;
	for (const Quarn::Vertex &v : p.vertices())
	{
		expect += glm::length(v.position - c) / 3;
	}
	EXPECT_NEAR(p.averageRadius(), expect, 1e-5);
	EXPECT_NEAR(glm::length(p.centroid()), 0, 1e-5);
	EXPECT_NEAR(p.envelopeRadius(), 4.0 / 3, 1e-5);

	SimplePolygon empty;
	EXPECT_TRUE(std::isnan(empty.averageRadius()));
	EXPECT_EQ(empty.envelopeRadius(), 0);
}

TEST(Measures, NanMoveChangesNothingButSetPositionStillReports)
{
	Hooked p;
	box(p, 1, 1);
	// A NaN offset is dropped before the hook runs; otherwise every later centroid would be
	// spoilt.
	p.addToVertices(glm::vec3(NAN, 0, 0));
	EXPECT_EQ(p.moves, 0);
	EXPECT_EQ(p.centroid(), glm::vec3(0.f));

	// The vertices stay put, yet the hook is called once. A valid position adds two calls, which
	// takes the count from 1 to 3.
	p.setPosition(glm::vec3(NAN, 1, 1));
	EXPECT_EQ(p.moves, 1);
	p.setPosition(glm::vec3(1, 1, 0));
	EXPECT_EQ(p.moves, 3);
	EXPECT_EQ(p.centroid(), glm::vec3(1, 1, 0));
}

TEST(Placement, AlignmentPutsTheAnchoredEdgeAtTheScreenFraction)
{
	struct Case
	{
		// Fractions of the screen from its top left corner: x maps to 2x - 1 and y to 1 - 2y in
		// device units. Left at 0 puts the left edge at -1, so a box 0.4 wide is centred at -0.8;
		// adding Top lowers the centre by half the height, to 0.9.
		double x, y;
		// An int, because combined alignments are sums of enumerators.
		int alignment;
		glm::vec2 centre;
	} cases[] = {
		{0, 0, Renderable::Left, {-0.8f, 1}},
		{0, 0, Renderable::Left + Renderable::Top, {-0.8f, 0.9f}},
		{1, 1, Renderable::Right + Renderable::Bottom, {0.8f, -0.9f}},
		{0.5, 0.5, Renderable::Centre, {0, 0}},
		{0.25, 0.1, Renderable::Centre, {-0.5f, 0.8f}},
	};
	for (const Case &c : cases)
	{
		SimplePolygon p;
		box(p, 0.4f, 0.2f);
		p.setArbitrary(c.x, c.y, (Renderable::Alignment)c.alignment);
		glm::vec3 got = p.centroid();
		EXPECT_NEAR(got.x, c.centre.x, 1e-6) << c.alignment;
		EXPECT_NEAR(got.y, c.centre.y, 1e-6) << c.alignment;
		EXPECT_EQ(p.anchor(), glm::dvec2(c.x, c.y));
	}
}

TEST(Placement, RealignReappliesOnlyPlainAlignments)
{
	SimplePolygon a;
	box(a, 0.4f, 0.2f);
	a.setArbitrary(0, 0, (Renderable::Alignment)(Renderable::Left +
	                                             Renderable::Top));
	glm::vec3 before = a.centroid();
	// A combined alignment is left where it was; only the plain one below follows the new
	// fraction.
	a.realign(0.5, 0.5);
	EXPECT_EQ(a.centroid(), before);

	SimplePolygon b;
	box(b, 0.4f, 0.2f);
	b.setLeft(0, 0);
	// The left edge moves to the middle of the screen, device 0, so the centre lies half a width
	// to its right, at 0.2.
	b.realign(0.5, 0.5);
	EXPECT_NEAR(b.centroid().x, 0.2, 1e-6);
	EXPECT_NEAR(b.centroid().y, 0, 1e-6);
}

TEST(Placement, ChildrenMoveWithTheirOwner)
{
	SimplePolygon parent;
	box(parent, 0.4f, 0.2f);
	parent.setCentre(0.5, 0.5);
	SimplePolygon *child = new SimplePolygon();
	box(*child, 0.1f, 0.1f);
	child->setCentre(0.5, 0.5);
	parent.addObject(child);

	// A shift of 0.25 in screen fractions is 0.5 in device units, and the child's anchor has to
	// follow along with its vertices.
	parent.setCentre(0.75, 0.5);
	EXPECT_NEAR(child->anchor().x, 0.75, 1e-6);
	EXPECT_NEAR(child->centroid().x, 0.5, 1e-6);
}

TEST(Placement, HoverObjectIsAddedOnceAndRemovedAgain)
{
	SimplePolygon owner;
	box(owner, 0.4f, 0.2f);
	owner.setCentre(0.5, 0.5);
	SimplePolygon *tag = new SimplePolygon();
	box(*tag, 0.2f, 0.1f);

	owner.setHover(tag);
	owner.setHover(tag);
	EXPECT_EQ(owner.objectCount(), 1u);
	EXPECT_TRUE(owner.isSelectable());
	EXPECT_TRUE(tag->isDisabled());
	// Placed under the owner: anchor 0.02 plus half its height lower.
	EXPECT_NEAR(tag->anchor().y, 0.5 - 0.02 - 0.05, 1e-6);

	// Takes the tag out of the owner without deleting it, so the test frees it itself.
	owner.setHover(nullptr);
	EXPECT_EQ(owner.objectCount(), 0u);
	EXPECT_FALSE(owner.isSelectable());
	EXPECT_TRUE(owner.savedVertices().empty());
	delete tag;
}

TEST(Placement, ResizeScalesAboutTheCentroidAndRecurses)
{
	SimplePolygon p;
	box(p, 1, 1);
	// Off the origin, so that scaling about the origin would give other results than scaling about
	// the centroid.
	p.addToVertices(glm::vec3(1, 1, 0));
	SimplePolygon *child = new SimplePolygon();
	// One unit right of the parent's centroid (1, 1), so doubling takes it to x = 3. The parent
	// then spans 0 to 2, and the two together are 3 wide.
	child->addVertex(2, 1, 0);
	p.addObject(child);

	p.resize(2);
	EXPECT_NEAR(p.maximalWidth(), 3.0, 1e-6);
	EXPECT_EQ(p.centroid(), glm::vec3(1, 1, 0));
	EXPECT_EQ(child->vertices()[0].position, glm::vec3(3, 1, 0));
	EXPECT_FLOAT_EQ(p.scale(), 2);
}

TEST(States, HighlightGreysAndEnlargesOnceAndRestores)
{
	SimplePolygon p;
	box(p, 1, 1);
	for (Quarn::Vertex &v : p.vertexArray())
	{
		v.color = glm::vec4(1, 0, 0, 0.5);
	}

	p.setHighlighted(true);
	// The second call must do nothing, or the scale would become 1.1 * 1.1 = 1.21. Alpha keeps its
	// 0.5 while the colour turns grey.
	p.setHighlighted(true);
	EXPECT_EQ(p.vertices()[0].color, glm::vec4(0.2f, 0.2f, 0.2f, 0.5f));
	EXPECT_NEAR(p.maximalWidth(), 1.1, 1e-6);
	EXPECT_NEAR(p.scale(), 1.1, 1e-6);

	p.setHighlighted(false);
	EXPECT_EQ(p.vertices()[0].color, glm::vec4(1, 0, 0, 0.5));
	EXPECT_NEAR(p.maximalWidth(), 1.0, 1e-6);
	EXPECT_NEAR(p.scale(), 1.0, 1e-6);
	EXPECT_FALSE(p.isHighlighted());
}

TEST(States, SelectableKeepsASavedCopyInStepWithMoves)
{
	SimplePolygon p;
	box(p, 1, 1);
	p.setSelectable(true);
	EXPECT_EQ(p.savedVertices().size(), 4u);
	// Moves and alpha changes must reach both arrays, or the saved copy would describe an outdated
	// object.
	p.addToVertices(glm::vec3(1, 0, 0));
	EXPECT_EQ(p.savedVertices()[0].position, p.vertices()[0].position);
	p.setAlpha(0.3);
	EXPECT_FLOAT_EQ(p.savedVertices()[0].color[3], 0.3f);
	p.setSelectable(false);
	EXPECT_TRUE(p.savedVertices().empty());
}

TEST(States, DepthSortOrdersTrianglesAndLeavesLinesAlone)
{
	SimplePolygon p;
	// One triangle per depth, with z sums of -3, -9 and -6. The default order puts the greatest
	// sum first, so the second and third triangles swap; back to front is the exact reverse.
	for (float z : {-1.f, -3.f, -2.f})
	{
		p.addVertex(0, 0, z);
		p.addVertex(1, 0, z);
		p.addVertex(0, 1, z);
	}
	p.addIndices(0, 1, 2);
	p.addIndices(3, 4, 5);
	p.addIndices(6, 7, 8);

	SimplePolygon lines;
	// Taken while p is still unsorted, so a sort wrongly applied to lines would show as a
	// difference.
	lines.copyFrom(&p);
	lines.setRenderType(GL_LINES);
	lines.reorderIndices();
	EXPECT_EQ(lines.indices(), p.indices());

	// The last model matrix is identity: depth is the sum of z.
	p.reorderIndices();
	EXPECT_EQ(p.indices(), (std::vector<unsigned int>{0, 1, 2, 6, 7, 8,
	                                                  3, 4, 5}));
	p.setBackToFront(true);
	p.reorderIndices();
	EXPECT_EQ(p.indices(), (std::vector<unsigned int>{3, 4, 5, 6, 7, 8,
	                                                  0, 1, 2}));
}
