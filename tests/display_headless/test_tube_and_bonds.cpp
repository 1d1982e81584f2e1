/*
 * Checks the ribbon tube and the thick bonds that GuiAtom draws for small backbones, and which
 * drawings are switched on. Hidden parts of the tube have non-finite positions, so the tests
 * either join vertices through finite triangles and take each connected group as one piece, or
 * follow the curve entries to the 16 vertices of each ring. The bond tests reach a bond's four
 * vertices through its vertex field and read its visibility from their alpha, 0 for shown and -1
 * for hidden.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backbone.h"
#include "core/atoms/BondLength.h"
#include "core/data/VisualPreferences.h"
#include "display/ColourScheme.h"
#include "display/GuiAtom.h"
#include "display/GuiBalls.h"
#include "display/GuiRibbon.h"
#include "display/GuiThickBond.h"

namespace
{
bool finite(const glm::vec3 &v)
{
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Groups of drawn vertices joined by triangles whose corners are all
// finite: one group per separate piece of tube.
std::vector<std::set<unsigned>> pieces(const std::vector<Quarn::Vertex> &v,
                                       const std::vector<unsigned> &idx)
{
	// Union-find over vertex numbers: each vertex starts as its own parent, and each finite
	// triangle merges the groups of its three corners.
	std::vector<unsigned> parent(v.size());
	std::iota(parent.begin(), parent.end(), 0);
	auto root = [&](unsigned a)
	{
		while (parent[a] != a)
		{
			a = parent[a] = parent[parent[a]];
		}
		return a;
	};
	std::set<unsigned> drawn;
	for (size_t t = 0; t + 2 < idx.size(); t += 3)
	{
		const unsigned *tri = &idx[t];
		if (!finite(v[tri[0]].position) || !finite(v[tri[1]].position)
		    || !finite(v[tri[2]].position))
		{
			// One non-finite corner hides the whole triangle, so it must not join its finite
			// corners to each other; this is what splits the tube at a gap.
			continue;
		}
		for (int k = 0; k < 3; k++)
		{
			drawn.insert(tri[k]);
		}
		parent[root(tri[1])] = root(tri[0]);
		parent[root(tri[2])] = root(tri[0]);
	}
	std::map<unsigned, std::set<unsigned>> groups;
	// Only vertices of finite triangles are grouped; otherwise every hidden or unused vertex would
	// count as a piece of its own.
	for (unsigned d : drawn)
	{
		groups[root(d)].insert(d);
	}
	std::vector<std::set<unsigned>> out;
	for (auto &g : groups)
	{
		out.push_back(g.second);
	}
	return out;
}

// The chains and residues whose C-alphas lie nearest the piece's vertices.
std::set<std::string> residuesNear(Backbone &bb, const std::set<unsigned> &piece,
                                   const std::vector<Quarn::Vertex> &v)
{
	std::set<std::string> near;
	for (unsigned i : piece)
	{
		float best = 1e9;
		std::string which;
		for (auto &a : bb.atoms)
		{
			if (a->atomName() != "CA")
			{
				continue;
			}
			float d = glm::length(a->initialPosition() - v[i].position);
			if (d < best)
			{
				best = d;
				// For example "A14"; the caller reads the chain from the first character, so chain
				// names here must be one letter long.
				which = a->chain() + std::to_string(a->residueId().num);
			}
		}
		near.insert(which);
	}
	return near;
}

struct Tube
{
	explicit Tube(Backbone &bb)
	{
		// Takes the address of the group: declare the Backbone before the Tube, so that it is
		// destroyed after it.
		ga.watchAtoms(&bb.group);
	}

	GuiRibbon *ribbon()
	{
		return ga.ribbon();
	}

	GuiAtom ga;
};
}

TEST(Ribbon, ChainsAndGapsGiveSeparateTubePiecesAndNoneCrossesAGap)
{
	struct Case
	{
		const char *what;
		std::vector<std::pair<std::string, std::pair<int, int>>> runs;
		size_t pieces;
	};
	const Case cases[] =
	{
		{"one chain", {{"A", {1, 10}}}, 1},
		{"two chains", {{"A", {1, 8}}, {"B", {1, 8}}}, 2},
		{"five residues missing", {{"A", {1, 8}}, {"A", {14, 21}}}, 2},
		{"one residue alone", {{"A", {1, 1}}}, 0},
	};

	for (const Case &c : cases)
	{
		Backbone bb;
		glm::vec3 start(0.f);
		for (auto &run : c.runs)
		{
			int n = run.second.second - run.second.first + 1;
			bb.addResidues(run.first, run.second.first,
			               Backbone::repeat(betaStrand, n), start);
			start += glm::vec3(0, 25, 0);
		}
		Tube tube(bb);
		GuiRibbon *r = tube.ribbon();
		std::vector<std::set<unsigned>> found = pieces(r->vertices(),
		                                               r->indices());
		ASSERT_EQ(found.size(), c.pieces) << c.what;

		// Piece p is matched with run p. Groups come out in order of their root vertex, so this
		// holds as long as the runs are drawn in the order they were added.
		for (size_t p = 0; p < found.size(); p++)
		{
			std::set<std::string> near = residuesNear(bb, found[p],
			                                          r->vertices());
			auto &run = c.runs[p];
			for (const std::string &res : near)
			{
				EXPECT_EQ(res.substr(0, 1), run.first) << c.what;
				int num = std::stoi(res.substr(1));
				EXPECT_GE(num, run.second.first) << c.what;
				EXPECT_LE(num, run.second.second) << c.what;
			}
			// Ten curve points per pair of neighbours, one ring each.
			int n = run.second.second - run.second.first + 1;
			// For residues 1 to 10 that is 10 * 9 - 2 = 88 rings, as the first and last are
			// hidden, so at least 16 * 88 = 1408 vertices.
			EXPECT_EQ(found[p].size() % 16, 0u) << c.what;
			EXPECT_GE(found[p].size(), (size_t)16 * (10 * (n - 1) - 2))
			<< c.what;
		}

		// The thin tube: the same pieces, each from its first ring to its
		// last through every other vertex, in a quarter of the triangles.
		std::vector<std::set<unsigned>> thin = pieces(r->vertices(),
		                                              r->thinIndices());
		ASSERT_EQ(thin.size(), found.size()) << c.what;
		// The two index lists may lead to different roots for the same piece, so both are sorted
		// by lowest vertex before they are paired.
		auto byFirst = [](const std::set<unsigned> &a,
		                  const std::set<unsigned> &b)
		{
			return *a.begin() < *b.begin();
		};
		std::sort(found.begin(), found.end(), byFirst);
		std::sort(thin.begin(), thin.end(), byFirst);
		for (size_t p = 0; p < thin.size(); p++)
		{
			EXPECT_TRUE(std::includes(found[p].begin(), found[p].end(),
			                          thin[p].begin(), thin[p].end()))
			<< c.what;
			EXPECT_EQ(*thin[p].begin(), *found[p].begin()) << c.what;
			// Compares ring numbers, not vertices: the last ring may end on vertex 15 in the full
			// tube but on 14 in the thin one, which uses even vertices only.
			EXPECT_EQ(*thin[p].rbegin() / 16, *found[p].rbegin() / 16)
			<< c.what;
			for (unsigned i : thin[p])
			{
				EXPECT_EQ(i % 2, 0u) << c.what;
			}
		}
		// The 96 leaves room for a last short step. With 88 rings the full tube has 87 bands of 96
		// indices, 8352; stepping two rings at a time, the thin one needs 44 bands of 48, 2112,
		// and 4 * 2112 = 8448 = 8352 + 96.
		EXPECT_LE(4 * r->thinIndices().size(),
		          r->indices().size() + 96 * found.size()) << c.what;
	}
}

TEST(Ribbon, RingsSitAroundTheCurveAtTheTubesRadiusInTheirResiduesColour)
{
	Backbone bb;
	bb.addResidues("A", 1, Backbone::repeat(alphaHelix, 6));
	bb.atom("A", 3, "CA")->setColourValue(0.4f);
	Tube tube(bb);
	GuiRibbon *r = tube.ribbon();

	ColourScheme heat(Heat, false);
	int rings = 0;
	for (const GuiRibbon::Watch::Entry &e : r->curve().entries)
	{
		// An entry with a negative index has no ring, and hidden rings are non-finite. The count
		// at the end makes sure that no others are skipped.
		if (e.index < 0 || !finite(r->vertices()[e.index].position))
		{
			continue;
		}
		rings++;
		for (int k = 0; k < 16; k++)
		{
			const Quarn::Vertex &v = r->vertices()[e.index + k];
			EXPECT_NEAR(glm::length(v.position - e.pos), 0.3, 1e-4);
			// The normal is not of unit length: its length is the tube's radius.
			EXPECT_NEAR(glm::length(v.normal), 0.3, 1e-4);
			if (e.atom->residueId().num == 3)
			{
				EXPECT_EQ(v.color, heat.colour(0.4f));
				EXPECT_FLOAT_EQ(v.extra[3], 1.2f);
			}
			else
			{
				// Never coloured: the scheme's colour for no value.
				EXPECT_EQ(v.color, heat.colour(NAN));
			}
		}
	}
	// Five segments of ten points; the chain's first and last rings hide.
	EXPECT_EQ(rings, 5 * 10 - 2);
}

TEST(Ribbon, MovingOneCAlphaRedrawsOnlyTheTubeAroundItAsAFreshBuildWould)
{
	Backbone bb;
	bb.addResidues("A", 1, Backbone::repeat(alphaHelix, 12));
	Tube tube(bb);
	GuiRibbon *r = tube.ribbon();
	std::vector<Quarn::Vertex> before = r->vertices();
	size_t indices = r->indices().size();

	Atom *moved = bb.atom("A", 6, "CA");
	glm::vec3 p = moved->initialPosition() + glm::vec3(0.8, -0.5, 0.3);
	r->updateSinglePosition(moved, p);
	r->finishUpdate();
	EXPECT_EQ(r->vertices().size(), before.size());
	EXPECT_EQ(r->indices().size(), indices);

	// Vertices of rings between the last one of residue 3's segment and the
	// first of residue 8's may change; none beyond.
	const GuiRibbon::Watch &curve = r->curve();
	for (const GuiRibbon::Watch::Entry &e : curve.entries)
	{
		if (e.index < 0)
		{
			continue;
		}
		int res = e.atom->residueId().num;
		bool inside = (res >= 4 && res <= 7);
		bool changed = false;
		for (int k = 0; k < 16; k++)
		{
			// Hidden rings give NAN here, and NAN > 1e-6 is false, so they count as unchanged.
			changed |= glm::length(r->vertices()[e.index + k].position
			                       - before[e.index + k].position) > 1e-6;
		}
		// Residues 4 to 7, which must change, reach from two before the moved residue 6 to one
		// after it. At the borders, 3 and 8, either outcome is accepted.
		if (res < 3 || res > 8)
		{
			EXPECT_FALSE(changed) << "ring of residue " << res;
		}
		if (inside)
		{
			EXPECT_TRUE(changed) << "ring of residue " << res;
		}
	}

	// The curve is what a tube built with the atom already there has.
	Backbone moved2;
	moved2.addResidues("A", 1, Backbone::repeat(alphaHelix, 12));
	// Both positions are set, so the build starts from p whichever of them it reads.
	moved2.atom("A", 6, "CA")->setInitialPosition(p);
	moved2.atom("A", 6, "CA")->setDerivedPosition(p);
	Tube fresh(moved2);
	const GuiRibbon::Watch &want = fresh.ribbon()->curve();
	ASSERT_EQ(want.entries.size(), curve.entries.size());
	for (size_t i = 0; i < curve.entries.size(); i++)
	{
		glm::vec3 a = curve.entries[i].pos, b = want.entries[i].pos;
		// A point finite in only one of the curves gives a NAN length, which fails EXPECT_NEAR, so
		// the hidden points must be the same ones.
		if (finite(a) || finite(b))
		{
			EXPECT_NEAR(glm::length(a - b), 0, 1e-5) << "curve point " << i;
		}
	}
}

TEST(Ribbon, EntriesPrintTheirAtomPositionAndIndex)
{
	Backbone bb;
	bb.addResidues("A", 7, Backbone::repeat(alphaHelix, 1));
	// A new entry has no atom and index -1. Its position is not pinned down here: the 16
	// characters compared end at "vec3".
	GuiRibbon::Watch::Entry e;
	std::ostringstream marker;
	marker << e;
	EXPECT_EQ(marker.str().substr(0, 16), "{null_atom, vec3");
	EXPECT_NE(marker.str().find(", points to idx -1}"), std::string::npos);

	e.atom = bb.atom("A", 7, "CA");
	e.pos = glm::vec3(1, 2.5, -3);
	e.index = 12;
	std::ostringstream entry;
	entry << e;
	EXPECT_EQ(entry.str(), "{A-ALA7:CA, vec3(1.000000, 2.500000, -3.000000), "
	                       "points to idx 12}");
}

namespace
{
struct ThreeBonds
{
	Backbone bb;
	GuiAtom ga;

	ThreeBonds()
	{
		bb.addResidues("A", 1, Backbone::repeat(betaStrand, 1));
		ga.watchAtoms(&bb.group);
	}

	Atom *at(const char *name)
	{
		return bb.atom("A", 1, name);
	}

	// Alpha of the four vertices of bond i, which must agree.
	float alpha(int i)
	{
		GuiThickBond *t = ga.thickBonds();
		const GuiThickBond::Bond &b = t->bonds()[i];
		float a = t->vertices()[b.vertex].color[3];
		for (int k = 1; k < 4; k++)
		{
			EXPECT_EQ(t->vertices()[b.vertex + k].color[3], a);
		}
		return a;
	}
};
}

TEST(ThickBonds, OneQuadPerBondOnItsAtomsCarryingTheBondAndItsSides)
{
	ThreeBonds f;
	GuiThickBond *t = f.ga.thickBonds();
	ASSERT_EQ(t->bonds().size(), f.bb.group.bondLengthCount());
	ASSERT_EQ(t->vertices().size(), 4 * t->bonds().size());
	ASSERT_EQ(t->indices().size(), 6 * t->bonds().size());

	// The two vertices at each atom share one position; only tex.x, -0.5 or 0.5, tells the sides
	// apart, while tex.y is 0 at the first atom and 1 at the second.
	const glm::vec2 tex[4] = {{-0.5, 0}, {-0.5, 1}, {0.5, 0}, {0.5, 1}};
	for (size_t i = 0; i < t->bonds().size(); i++)
	{
		const GuiThickBond::Bond &b = t->bonds()[i];
		EXPECT_EQ(b.first, f.bb.group.bondLength(i)->atom(0));
		glm::vec3 a = b.first->initialPosition();
		glm::vec3 c = b.second->initialPosition();
		const Quarn::Vertex *v = &t->vertices()[b.vertex];
		glm::vec3 centre(0.f);
		for (int k = 0; k < 4; k++)
		{
			EXPECT_EQ(v[k].position, (k % 2 == 0) ? a : c);
			EXPECT_EQ(v[k].normal, c - a);
			EXPECT_EQ(v[k].tex, tex[k]);
			centre += v[k].position / 4.f;
		}
		EXPECT_NEAR(glm::length(centre - (a + c) / 2.f), 0, 1e-5);
		const unsigned want[6] = {0, 1, 2, 1, 2, 3};
		for (int k = 0; k < 6; k++)
		{
			EXPECT_EQ(t->indices()[6 * i + k], b.vertex + want[k]);
		}
	}
}

TEST(ThickBonds, ABondShowsOnceBothAtomsAreBallAndStickAndMovesWithThem)
{
	ThreeBonds f;
	GuiThickBond *t = f.ga.thickBonds();
	// Bonds in the order made: N-CA, CA-C, C-O.
	t->removeVisuals();
	for (int i = 0; i < 3; i++)
	{
		EXPECT_EQ(f.alpha(i), -1) << "hidden after removeVisuals";
	}
	t->addVisuals(f.at("CA"));
	EXPECT_EQ(f.alpha(0), -1) << "one atom of N-CA is not enough";
	t->addVisuals(f.at("N"));
	EXPECT_EQ(f.alpha(0), 0) << "N-CA shown";
	EXPECT_EQ(f.alpha(1), -1) << "CA-C still hidden";
	t->addVisuals(f.at("O"));
	// C is never added here: two calls for O alone are enough to show C-O.
	t->addVisuals(f.at("O"));
	EXPECT_EQ(f.alpha(2), 0) << "an atom shown twice shows its bonds";

	t->removeVisuals();
	for (int i = 0; i < 3; i++)
	{
		EXPECT_EQ(f.alpha(i), -1);
	}

	// The moved atom's two vertices follow it; the bond vector follows too.
	glm::vec3 p(4, 5, 6);
	// CA is the second atom of N-CA, so vertices 1 and 3 move there, and the first of CA-C, so 0
	// and 2 move there. The normals checked belong to the ends that stay put, since all four
	// vertices carry the bond vector.
	t->updateSinglePosition(f.at("CA"), p);
	const GuiThickBond::Bond &nca = t->bonds()[0];
	const GuiThickBond::Bond &cac = t->bonds()[1];
	const Quarn::Vertex *v = &t->vertices()[nca.vertex];
	EXPECT_EQ(v[1].position, p);
	EXPECT_EQ(v[3].position, p);
	EXPECT_EQ(v[0].position, f.at("N")->initialPosition());
	EXPECT_EQ(v[2].normal, p - f.at("N")->initialPosition());
	const Quarn::Vertex *w = &t->vertices()[cac.vertex];
	EXPECT_EQ(w[0].position, p);
	EXPECT_EQ(w[2].position, p);
	EXPECT_EQ(w[3].normal, f.at("C")->initialPosition() - p);
}

TEST(AtomDrawing, RibbonAndHelicesShowWithTheCAlphaFlagAndBondsWithTheBalls)
{
	Backbone bb;
	bb.addResidues("A", 1, Backbone::repeat(alphaHelix, 3));
	GuiAtom ga;
	ga.watchAtoms(&bb.group);
	EXPECT_TRUE(ga.ribbon()->isDisabled()) << "off until preferences say";
	EXPECT_TRUE(ga.helices()->isDisabled());
	EXPECT_FALSE(ga.thickBonds()->isDisabled());

	VisualPreferences prefs;
	ga.applyVisuals(&prefs, nullptr);
	EXPECT_FALSE(ga.ribbon()->isDisabled());
	EXPECT_FALSE(ga.helices()->isDisabled());
	for (const Quarn::Vertex &v : ga.thickBonds()->vertices())
	{
		EXPECT_EQ(v.color[3], 0) << "every atom is ball-and-stick";
	}

	prefs.setShowsCAlpha(false);
	ga.applyVisuals(&prefs, nullptr);
	EXPECT_TRUE(ga.ribbon()->isDisabled());
	EXPECT_TRUE(ga.helices()->isDisabled());

	ga.setMultiBond(true);
	EXPECT_TRUE(ga.thickBonds()->isDisabled());
	// Switched back before the balls are disabled, so that the last check of the thick bonds
	// depends on the balls alone.
	ga.setMultiBond(false);
	EXPECT_FALSE(ga.thickBonds()->isDisabled());
	ga.setDisableBalls(true);
	EXPECT_TRUE(ga.thickBonds()->isDisabled());
	EXPECT_TRUE(ga.balls()->isDisabled());
}
