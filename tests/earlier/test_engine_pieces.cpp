// The earlier engine's numeric pieces against worked values.
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../core/engine/small_molecules.h"
#include "core/atoms/Atom.h"
#include "core/engine/AnchorExtension.h"
#include "core/engine/AtomBlock.h"
#include "core/engine/AtomGraph.h"
#include "core/engine/Grapher.h"
#include "core/engine/TorsionBasis.h"
#include "earlier/edition.h"
#include "earlier/engine_pieces.h"
#include "motion/named_positions.h"
#include "maps/ElementSegment.h"
#include "maps/voxels.h"

TEST(EarlierEnginePieces, RotationArcsineAndFrame)
{
	// `first` and `second` are the expected images of the x and y axes. glm indexes a matrix by
	// column, so they are compared with m[0] and m[1]: at 90 degrees x goes to +y and y to -x, an
	// anticlockwise turn about z.
	struct Rotation
	{
		float degrees;
		glm::vec4 first, second;
	};
	const Rotation rotations[] = {
		{90, {0, 1, 0, 0}, {-1, 0, 0, 0}},
		{0, {1, 0, 0, 0}, {0, 1, 0, 0}},
		{180, {-1, 0, 0, 0}, {0, -1, 0, 0}},
		{-90, {0, -1, 0, 0}, {1, 0, 0, 0}},
	};
	for (const Rotation &r : rotations)
	{
		glm::mat4 m = earlier::prepareRotation(r.degrees);
		for (int i = 0; i < 4; i++)
		{
			EXPECT_NEAR(m[0][i], r.first[i], 1e-6) << r.degrees;
			EXPECT_NEAR(m[1][i], r.second[i], 1e-6) << r.degrees;
			EXPECT_NEAR(m[2][i], i == 2, 1e-6);
			EXPECT_NEAR(m[3][i], i == 3, 1e-6);
		}
	}

	struct Arcsine
	{
		float x, degrees;
	};
	// Beyond 1 the angle keeps growing instead of becoming NaN. The values past 1 fit 180 + asin(x
	// - 2): 1.5 gives 180 - 30 = 150, 2 gives 180, and 2.5 would give 210, mirrored here as -210.
	// At x = 1 both branches meet at 90, so there is no jump.
	const Arcsine arcsines[] = {
		{2, 180}, {1.5f, 150}, {-1, -90}, {1, 90}, {0.5f, 30}, {-2.5f, -210},
	};
	for (const Arcsine &a : arcsines)
	{
		EXPECT_NEAR(earlier::obedient_arcsin(a.x), a.degrees, 1e-4) << a.x;
	}

	// z from a to c, origin at c, an orthonormal right-handed frame.
	glm::mat4 frame;
	earlier::torsion_basis(frame, glm::vec4(0, 0, 0, 1), glm::vec3(1, 1, 0),
	                       glm::vec4(0, 0, 2, 1));
	EXPECT_EQ(glm::vec3(frame[2]), glm::vec3(0, 0, 1));
	EXPECT_EQ(glm::vec3(frame[3]), glm::vec3(0, 0, 2));
	// A determinant of +1 rules out a mirrored frame. Where x and y point around z is left open by
	// these checks.
	EXPECT_NEAR(glm::determinant(glm::mat3(frame)), 1, 1e-5);
	EXPECT_NEAR(glm::dot(glm::vec3(frame[0]), glm::vec3(frame[1])), 0, 1e-6);
}

TEST(EarlierEnginePieces, DistancesCloseOverPathsAndKeepNoPathNaN)
{
	const double nan = std::numeric_limits<double>::quiet_NaN();
	// A chain 0-1-2 with a long direct 0-2, and 3 alone.
	const double start[4][4] = {
		{0, 1, 5, nan}, {1, 0, 1, nan}, {5, 1, 0, nan}, {nan, nan, nan, 0}};
	// NaN stands for "no path known", which a shortest-path pass must neither treat as a number
	// nor spread to the connected atoms.
	PCA::Matrix m;
	PCA::setupMatrix(&m, 4, 4);
	for (int i = 0; i < 4; i++)
	{
		for (int j = 0; j < 4; j++)
		{
			m.ptrs[i][j] = start[i][j];
		}
	}
	earlier::fillDistances(m);
	// The detour over 1 costs 1 + 1 = 2 and so replaces the direct 5, in both halves of the
	// matrix.
	EXPECT_EQ(m.ptrs[0][2], 2);
	EXPECT_EQ(m.ptrs[2][0], 2);
	EXPECT_EQ(m.ptrs[0][1], 1);
	EXPECT_TRUE(std::isnan(m.ptrs[0][3]));
	EXPECT_TRUE(std::isnan(m.ptrs[3][1]));
	EXPECT_EQ(m.ptrs[3][3], 0);
	PCA::freeMatrix(&m);
}

namespace
{
	// Graphs over atoms of the given elements; the grapher owns neither.
	struct SmallGraph
	{
		// Node i always belongs to atom i, so the tests can name both by one index. The grapher
		// holds bare pointers to them, which stay valid when these vectors grow because only the
		// unique_ptrs move.
		std::vector<std::unique_ptr<Atom>> atoms;
		std::vector<std::unique_ptr<AtomGraph>> nodes;
		Grapher grapher;

		explicit SmallGraph(const std::vector<std::string> &elements)
		{
			for (const std::string &e : elements)
			{
				atoms.emplace_back(new Atom());
				atoms.back()->setElementSymbol(e);
				nodes.emplace_back(new AtomGraph());
				nodes.back()->atom = atoms.back().get();
				grapher.atoms.push_back(atoms.back().get());
				grapher.graphs.push_back(nodes.back().get());
				grapher.atomGraphs[atoms.back().get()] = nodes.back().get();
			}
		}

		// This body runs before any member is destroyed, and the grapher, declared last, is
		// destroyed first. Emptying its lists here means its own destructor finds no pointer to
		// objects that the unique_ptrs are about to delete.
		~SmallGraph()
		{
			// The nodes and atoms are this fixture's.
			grapher.graphs.clear();
			grapher.atoms.clear();
			grapher.atomGraphs.clear();
		}

		// Bonds must be added from the root outwards, because the grandparent is copied from the
		// parent's node as it stands at that moment. After bond(0, 1), bond(1, 2) gives node 2
		// atom 0 as grandparent; in the reverse order it would miss it. Children keep the order of
		// the calls.
		void bond(int parent, int child)
		{
			AtomGraph *c = nodes[child].get();
			c->parent = atoms[parent].get();
			AtomGraph *p = nodes[parent].get();
			c->grandparent = p->parent;
			p->children.push_back(c);
		}
	};
}

TEST(EarlierEnginePieces, GraphDistancesHydrogensAndTorsions)
{
	// 0-1-2 a chain with hydrogens 4 and 5 on 2; 3 bonded to nothing.
	SmallGraph g({"C", "C", "N", "O", "H", "H"});
	g.bond(0, 1);
	g.bond(1, 2);
	g.bond(2, 4);
	g.bond(2, 5);

	PCA::Matrix d = earlier::distanceMatrix(g.grapher);
	ASSERT_EQ(d.rows, 6);
	struct Distance
	{
		int a, b;
		double bonds;
	};
	// Counted in bonds along the chain: 0 to 4 runs 0-1-2-4, which is 3, and the two hydrogens
	// meet through 2. Atom 3 is at 0 from itself and has no distance to the rest.
	const Distance distances[] = {
		{0, 1, 1}, {1, 2, 1}, {0, 2, 2}, {0, 4, 3}, {4, 5, 2}, {2, 2, 0},
		{3, 3, 0}, {0, 3, NAN}, {3, 5, NAN},
	};
	for (const Distance &x : distances)
	{
		for (double v : {d.ptrs[x.a][x.b], d.ptrs[x.b][x.a]})
		{
			// NaN never compares equal, even to itself, so the pairs without a path need their own
			// check.
			if (std::isnan(x.bonds))
			{
				EXPECT_TRUE(std::isnan(v)) << x.a << "-" << x.b;
			}
			else
			{
				EXPECT_EQ(v, x.bonds) << x.a << "-" << x.b;
			}
		}
	}
	PCA::freeMatrix(&d);

	// Hydrogens only below 2, and below the childless ones.
	std::set<const AtomGraph *> marked = earlier::markHydrogenGraphs(g.grapher);
	const bool hydrogensOnly[] = {false, false, true, true, true, true};
	for (int i = 0; i < 6; i++)
	{
		EXPECT_EQ(earlier::childrenOnlyHydrogens(*g.nodes[i]), hydrogensOnly[i]) << i;
		EXPECT_EQ(marked.count(g.nodes[i].get()) > 0, hydrogensOnly[i]) << i;
	}

	// The torsion of the first child with one, of the grandparent's graph.
	// Torsions are only told apart here, never read.
	long slots[2] = {0, 0};
	Parameter *first = reinterpret_cast<Parameter *>(&slots[0]);
	Parameter *second = reinterpret_cast<Parameter *>(&slots[1]);
	// The search for node 4 goes up to atom 1 and looks through that graph's children, which is
	// node 2 alone. A torsion on node 1 is therefore not seen from node 4, but it is from node 2,
	// whose grandparent is atom 0. Node 1 has no grandparent and so gets null.
	EXPECT_EQ(earlier::pertinentTorsion(g.grapher, *g.nodes[4]), nullptr);
	g.nodes[1]->torsion = first;
	EXPECT_EQ(earlier::pertinentTorsion(g.grapher, *g.nodes[4]), nullptr);
	EXPECT_EQ(earlier::pertinentTorsion(g.grapher, *g.nodes[2]), first);
	EXPECT_EQ(earlier::pertinentTorsion(g.grapher, *g.nodes[1]), nullptr);
	g.nodes[1]->torsion = nullptr;
	g.nodes[2]->torsion = second;
	EXPECT_EQ(earlier::pertinentTorsion(g.grapher, *g.nodes[4]), second);
}

TEST(EarlierEnginePieces, RouteTorsionChangesAndGridSizes)
{
	struct Change
	{
		float progression, angle;
		bool flip;
		float change;
	};
	// Flipping sends the turn the other way round the circle: 90 becomes 90 - 360 = -270, half of
	// which is -135, and -120 becomes 240, a quarter of which is 60. An angle of 0 flips to a full
	// +360. A progression or angle that is not finite yields no change.
	const Change changes[] = {
		{0.5f, 90, false, 45}, {0.5f, 90, true, -135}, {0.25f, -120, true, 60},
		{1, 0, true, 360}, {0, 90, false, 0}, {NAN, 90, false, 0},
		{0.5f, INFINITY, false, 0},
	};
	for (const Change &c : changes)
	{
		EXPECT_FLOAT_EQ(earlier::routeTorsionChange(c.progression, c.angle, c.flip),
		                c.change) << c.progression << " " << c.angle << " " << c.flip;
	}

	// The grid sizes drovenel's maps are laid out with.
	struct Size
	{
		float span;
		int n;
	};
	// At a spacing of 1 the span is also the least number of steps. The result is rounded up
	// further than to the next even number: 33 gives 36, not 34, and 99 gives 108, not 100.
	const Size sizes[] = {{9, 10}, {33, 36}, {99, 108}, {5, 6}, {59, 60}};
	for (const Size &s : sizes)
	{
		int nx = 0, ny = 0, nz = 0;
		float spacing = 1;
		ElementSegment::findDimensions(nx, ny, nz, glm::vec3(0), glm::vec3(s.span),
		                               spacing);
		EXPECT_EQ(nx, s.n) << s.span;
		EXPECT_EQ(nz, s.n) << s.span;
	}
}

// A carbon with two branches past its bond, laid out as its coordination
// places them (without a chirality, the sister a third of a turn below):
// the sister's torsion comes back from the branch's own torsion, follows
// it when it turns, and is marked as extracted.
TEST(EarlierEnginePieces, SisterBranchesTakeTheirTorsionsFromTheCoordination)
{
	struct Branches
	{
		float first, second;
	};
	// The second branch lies 120 degrees on from the first. The last case crosses the half-turn:
	// 140 + 120 = 260, which is -100.
	const Branches cases[] = {{-60, 60}, {55, 175}, {140, -100}};
	for (const Branches &b : cases)
	{
		// The group, which owns the restraints, goes before the atoms.
		std::vector<std::unique_ptr<Atom> > owned;
		AtomGroup group;
		group.setOwnsBondstraints(true);
		std::vector<glm::vec3> pos{{0, 0, 0}, {1.53f, 0, 0}};
		// The third atom has only two real ones before it, so a made-up point at (0, 1, 0) stands
		// in to fix the plane. The two branches are then placed from the same three atoms,
		// differing only in their torsion.
		pos.push_back(place_next(glm::vec3(0, 1, 0), pos[0], pos[1], 1.53f, 111.f, 180.f));
		pos.push_back(place_next(pos[0], pos[1], pos[2], 1.53f, 109.5f, b.first));
		pos.push_back(place_next(pos[0], pos[1], pos[2], 1.53f, 109.5f, b.second));
		std::vector<Atom *> atoms;
		for (size_t i = 0; i < pos.size(); i++)
		{
			Atom *a = new Atom();
			a->setCode("LIG");
			a->setAtomName("C" + std::to_string(i + 1));
			a->setResidueId(std::string("1"));
			a->setChain("A");
			a->setElementSymbol("C");
			a->setAtomNum((int)i + 1);
			a->setInitialPosition(pos[i], 20);
			owned.emplace_back(a);
			group.add(a);
			atoms.push_back(a);
		}
		for (auto bond : {std::make_pair(0, 1), std::make_pair(1, 2),
		                  std::make_pair(2, 3), std::make_pair(2, 4)})
		{
			// The pointer is not kept, since the group it is given to owns its restraints. The
			// lengths, angles and torsions repeat the numbers used to place the atoms, so
			// restraints and positions agree.
			new BondLength(&group, atoms[bond.first], atoms[bond.second], 1.53);
		}
		new BondAngle(&group, atoms[0], atoms[1], atoms[2], 111.0, 1.0);
		new BondAngle(&group, atoms[1], atoms[2], atoms[3], 109.5, 1.0);
		new BondAngle(&group, atoms[1], atoms[2], atoms[4], 109.5, 1.0);
		new BondAngle(&group, atoms[3], atoms[2], atoms[4], 109.5, 1.0);
		BondTorsion *first = new BondTorsion(&group, atoms[0], atoms[1], atoms[2],
		                                     atoms[3], b.first, false);
		BondTorsion *second = new BondTorsion(&group, atoms[0], atoms[1], atoms[2],
		                                      atoms[4], b.second, false);

		Grapher g;
		AnchorExtension ext;
		// Growing from the first atom makes the third one the branch point, with both branches as
		// its children.
		ext.atom = atoms[0];
		// The graphs have to exist before the later steps can fill them in, and the children are
		// sorted before the blocks are made from them. Torsions and blocks are given the same
		// basis.
		g.generateGraphs(ext);
		g.calculateMissingMaxDepths();
		g.fillInParents();
		TorsionBasis basis;
		g.fillTorsionAngles(&basis);
		g.sortGraphChildren();
		std::vector<AtomBlock> blocks = g.turnToBlocks(&basis);
		g.fillMissingWriteLocations(blocks);

		int branching = -1;
		for (size_t i = 0; i < blocks.size(); i++)
		{
			if (blocks[i].atom == atoms[2])
			{
				branching = (int)i;
			}
		}
		ASSERT_GE(branching, 0);
		const AtomGraph *graph = g.blockGraphs[branching];
		ASSERT_NE(graph, nullptr);
		ASSERT_EQ(graph->children.size(), 2u);
		// Which of the two torsions the branch point keeps for itself is left to the grapher, so
		// the test accepts either and treats the other as the sister's, with the angle that one
		// was laid out at.
		Parameter *own = graph->torsion;
		ASSERT_TRUE(own == first || own == second);
		BondTorsion *sister = own == first ? second : first;
		const float expected = own == first ? b.second : b.first;
		ASSERT_EQ(graph->children[1]->controllingTorsion(), sister);

		// Each branch keeps its place as its sister's torsion turns.
		for (float shift : {0.f, 30.f})
		{
			own->setValue((own == first ? b.first : b.second) + shift);
			// Reset on each pass, so that neither the value nor the mark can be left over from the
			// shift before.
			sister->setValue(0);
			sister->setAbsorbed(false);
			earlier::passTorsionsToSisters(g, blocks, branching);
			// The remainder drops whole turns, so 260 matches -100. Three angles of 109.5 at one
			// atom put the branches about 120.07 degrees apart rather than 120, which the
			// tolerance allows for.
			EXPECT_NEAR(std::remainder(sister->value() - expected - shift, 360.), 0, 0.5)
			    << b.first << " " << b.second << " " << shift;
			EXPECT_TRUE(sister->absorbed());
		}

		// A block of a programme below -1, or one without a graph, passes on
		// nothing.
		sister->setValue(0);
		blocks[branching].program = -2;
		earlier::passTorsionsToSisters(g, blocks, branching);
		earlier::passTorsionsToSisters(g, blocks, (int)blocks.size() + 3);
		EXPECT_EQ(sister->value(), 0);
	}
}

// Branch points are the joints, listed in the grapher's order.
TEST(EarlierEnginePieces, JointsAreTheBranchingGraphsInOrder)
{
	// 0-1-2-3 with 4 on 1 and 5, 6 on 3.
	SmallGraph g({"C", "C", "C", "C", "O", "H", "H"});
	g.bond(0, 1);
	g.bond(1, 2);
	g.bond(2, 3);
	g.bond(1, 4);
	g.bond(3, 5);
	g.bond(3, 6);
	// Having two children is not enough: the list is read from flags that markJoints sets.
	// Hydrogens count as branches too, which makes node 3 a joint.
	EXPECT_TRUE(earlier::joints(g.grapher).empty()) << "nothing flagged yet";
	earlier::markJoints(g.grapher);
	const std::vector<const AtomGraph *> expected{g.nodes[1].get(), g.nodes[3].get()};
	EXPECT_EQ(earlier::joints(g.grapher), expected);
}

// A block's moving target is read from its atom's named positions at every
// call, so positions named after the function was made count; in drovenel
// the engine's own moving targets are these.
TEST(EarlierEnginePieces, MovingTargetsAreLookedUpByNameAtEveryCall)
{
	const float t = 0.25f;
	// Only coordinate 0 carries the progress along the motion. Reading any other index would give
	// 99 and throw the position far off.
	Coord::Get get = [t](int i) { return i == 0 ? t : 99.f; };
	auto check = [&](const std::function<Coord::AtomTarget(std::vector<AtomBlock> &)> &make,
	                 const char *what)
	{
		SCOPED_TRACE(what);
		std::vector<std::unique_ptr<Atom>> atoms;
		for (int i = 0; i < 2; i++)
		{
			atoms.emplace_back(new Atom());
			atoms.back()->setInitialPosition(glm::vec3(i, 2 * i, 3 * i) + glm::vec3(1));
		}
		// Block 0 is left without an atom and serves as the ghost.
		std::vector<AtomBlock> blocks(3);
		blocks[1].atom = atoms[0].get();
		blocks[2].atom = atoms[1].get();
		set_named_position(atoms[0].get(), "target", glm::vec3(10, 0, 0));
		set_named_position(atoms[0].get(), "moving", glm::vec3(0, 4, 0));

		Coord::AtomTarget f = make(blocks);
		EXPECT_TRUE(std::isnan(f(get, 0).x)) << "a ghost block has no target";
		// Target plus progress times motion: (10, 0, 0) + 0.25 * (0, 4, 0) = (10, 1, 0). A quarter
		// is exact in binary, so plain equality holds.
		EXPECT_EQ(f(get, 1), glm::vec3(10, 1, 0));
		EXPECT_EQ(f(get, 2), glm::vec3(2, 3, 4)) << "no motion: where it was deposited";
		// Set after `f` was made and already called once for this block, so a target stored at
		// either moment would still give (2, 3, 4).
		set_named_position(atoms[1].get(), "moving", glm::vec3(8, 0, 0));
		set_named_position(atoms[1].get(), "target", glm::vec3(0, 0, 1));
		EXPECT_EQ(f(get, 2), glm::vec3(2, 0, 1));
	};
	check(earlier::prepareMovingTargets, "earlier form");
	// The engine's own function takes this form only while the earlier edition is installed. The
	// switch is shared by the whole program, so it is undone before the next test.
	install_earlier_edition();
	check(AtomBlock::prepareMovingTargets, "the engine's, in drovenel");
	remove_earlier_edition();
}
