#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/BondLength.h"
#include "core/atoms/BondTorsion.h"
#include "core/engine/Grapher.h"
#include "core/engine/AlignmentTool.h"
#include "core/engine/TorsionBasis.h"
#include "core/utils/Superpose.h"
#include "engine_fixtures.h"

namespace
{

bool finite(const glm::vec3 &v)
{
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Signed volume at CA from N, C and CB: its sign is the hand of the centre.
float ca_hand(AtomGroup &g, const ResidueId &id, bool derived)
{
	Atom *ca = g.atomByIdName(id, "CA");
	Atom *n = g.atomByIdName(id, "N");
	Atom *c = g.atomByIdName(id, "C");
	Atom *cb = g.atomByIdName(id, "CB");
	if (!ca || !n || !c || !cb)
	{
		return 0;
	}
	auto p = [derived](Atom *a) { return derived ? a->derivedPosition() : a->initialPosition(); };
	return glm::dot(p(n) - p(ca), glm::cross(p(c) - p(ca), p(cb) - p(ca)));
}
}

namespace
{
std::set<ResidueId> residues_of(AtomGroup &g)
{
	std::set<ResidueId> ids;
	for (Atom *a : g.atomVector())
	{
		ids.insert(a->residueId());
	}
	return ids;
}

// Rebuilds a knotted chain from the torsions measured on its deposited atoms
// and checks positions, torsions, hands, rings and bond lengths.
void check_torsion_identity(AtomGroup &g, float driftBound, float localBound,
                            float ringTolerance)
{
	const std::set<ResidueId> ids = residues_of(g);
	const int firstNum = ids.begin()->num;
	// Recalculate piece by piece, as the group does, keeping each piece's
	// torsion basis to check the controlling torsions against.
	std::vector<Parameter *> controlling;
	for (AtomGroup *piece : g.connectedGroups(true))
	{
		AlignmentTool tool(piece);
		Atom *anchor = piece->chosenAnchor(true);
		if (!anchor->transformationSet())
		{
			tool.run(anchor, false);
		}
		ASSERT_TRUE(tool.recalculateAll());
		TorsionBasis *basis = tool.resources.sequences->torsionBasis();
		controlling.insert(controlling.end(), basis->parameters.begin(),
		                   basis->parameters.end());
	}

	int heavy = 0, placed = 0;
	for (Atom *a : g.atomVector())
	{
		if (a->elementSymbol() == "H")
		{
			continue;
		}
		heavy++;
		if (finite(a->derivedPosition()))
		{
			placed++;
		}
	}
	EXPECT_EQ(placed, heavy) << "every heavy atom gets a finite position";

	// Chirality at every CA survives the rebuild.
	int flipped = 0, centres = 0;
	for (const ResidueId &r : ids)
	{
		float before = ca_hand(g, r, false);
		float after = ca_hand(g, r, true);
		if (before == 0 || after == 0)
		{
			continue;
		}
		centres++;
		if ((before > 0) != (after > 0))
		{
			flipped++;
		}
	}
	EXPECT_GT(centres, static_cast<int>(ids.size()) * 3 / 4);
	EXPECT_EQ(flipped, 0);

	// Every controlling torsion measured on the rebuilt atoms equals its value.
	int checked = 0, off = 0;
	for (Parameter *p : controlling)
	{
		if (!p->isTorsion())
		{
			continue;
		}
		auto *t = static_cast<BondTorsion *>(p);
		// Torsions about bonds of a proline ring give way to its programme.
		if (t->atom(1)->code() == "PRO" && t->atom(2)->code() == "PRO" &&
		    t->atom(1)->residueId() == t->atom(2)->residueId() &&
		    t->atom(1)->atomName() != "C" && t->atom(2)->atomName() != "C")
		{
			continue;
		}
		double built = t->measurement(BondTorsion::SourceDerived);
		double want = t->value();
		double diff = std::fmod(std::fabs(built - want), 360.0);
		diff = std::min(diff, 360.0 - diff);
		checked++;
		if (!(diff <= 0.1))
		{
			off++;
			if (off < 10)
			{
				std::printf("%s %s: built %.2f, parameter %.2f\n", t->atom(1)->desc().c_str(),
				            t->desc().c_str(), built, want);
			}
		}
	}
	EXPECT_GT(checked, static_cast<int>(ids.size()) * 4);
	EXPECT_EQ(off, 0);

	// RMSD per 10-residue window between rebuilt and deposited atoms: as
	// placed (the drift that ideal bond angles leave along the chain) and
	// after superposing the window on its own.
	std::map<int, std::vector<Atom *>> windows;
	for (Atom *a : g.atomVector())
	{
		if (a->elementSymbol() != "H" && finite(a->derivedPosition()))
		{
			windows[(a->residueId().num - firstNum) / 10].push_back(a);
		}
	}
	for (auto &w : windows)
	{
		double sum = 0;
		Superpose pose;
		pose.forbidReflection = true;
		for (Atom *a : w.second)
		{
			glm::vec3 d = a->derivedPosition() - a->initialPosition();
			sum += glm::dot(d, d);
			glm::vec3 target = a->initialPosition();
			glm::vec3 mobile = a->derivedPosition();
			pose.addPositionPair(target, mobile);
		}
		pose.superpose();
		double drift = std::sqrt(sum / w.second.size());
		std::printf("residues %d-%d: RMSD %.3f A as placed, %.3f A superposed\n",
		            firstNum + w.first * 10, firstNum + w.first * 10 + 9, drift,
		            pose.rmsd());
		EXPECT_LT(drift, driftBound);
		EXPECT_LT(pose.rmsd(), localBound);
	}

	// Ring programmes close every proline ring.
	for (const ResidueId &r : ids)
	{
		Atom *cd = g.atomByIdName(r, "CD");
		Atom *n = g.atomByIdName(r, "N");
		if (cd && n && cd->code() == "PRO")
		{
			float built = glm::length(cd->derivedPosition() - n->derivedPosition());
			float deposited = glm::length(cd->initialPosition() - n->initialPosition());
			std::printf("PRO%d CD-N %.3f A (deposited %.3f A)\n", r.num, built, deposited);
			BondLength *bond = cd->findBondLength(cd, n);
			ASSERT_NE(bond, nullptr);
			EXPECT_NEAR(built, bond->length(), ringTolerance) << "proline " << r.num << " ring closes";
		}
	}

	// Bonds keep their restraint lengths; ring bonds follow the ring curve,
	// which is fitted to deposited puckers and is looser on flat rings.
	float worst = 0, worstRing = 0;
	for (BondLength *b : g.bondLengths())
	{
		Atom *x = b->atom(0), *y = b->atom(1);
		// Disulfides close rings the engine does not build through.
		if (x->elementSymbol() == "H" || y->elementSymbol() == "H" ||
		    !Grapher::preferredConnection(x, y))
		{
			continue;
		}
		float built = glm::length(x->derivedPosition() - y->derivedPosition());
		float diff = std::fabs(built - static_cast<float>(b->length()));
		bool ring = x->code() == "PRO" && y->code() == "PRO" && x->residueId() == y->residueId();
		(ring ? worstRing : worst) = std::max(ring ? worstRing : worst, diff);
	}
	EXPECT_LT(worst, 0.02f);
	EXPECT_LT(worstRing, 0.05f);
	std::printf("largest bond length error %.3f A, in proline rings %.3f A\n", worst, worstRing);
}
}

TEST(TorsionIdentity, UbiquitinRebuildsFromItsOwnTorsions)
{
	KnottedChain k(engine_data("1ubi.pdb"), "A");
	ASSERT_GT(k.group->size(), 600u);
	// Deposited N-CA-C angles here spread 2 degrees about the ideal one.
	check_torsion_identity(*k.group, 4.0, 0.8, 0.05);
}

TEST(TorsionIdentity, OneChainOf1tiiRebuildsFromItsOwnTorsions)
{
	KnottedChain k(engine_data("1tii.pdb"), "D");
	ASSERT_GT(k.group->size(), 700u);
	// Ideal bond angles over 98 residues drift further than over ubiquitin
	// (up to 11 A in one window); rebuilt with the deposited angles the same
	// chain stays within 0.25 A. Deposited N-CA-C angles spread 3.9 degrees
	// about the ideal one, which bends single windows by up to 1.2 A.
	check_torsion_identity(*k.group, 12.0, 1.5, 0.05);
}

// Refining the torsions towards the deposited atoms closes the drift that
// ideal geometry leaves. Under the sanitizers, over the first 40 residues.
TEST(WholeChain, PositionRefinementClosesTheDriftOfUbiquitin)
{
	const std::string path = Sanitized ? deposit_excerpt("1ubi.pdb", "A", 40)
	                                   : engine_data("1ubi.pdb");
	KnottedChain k(path, "A");
	if (Sanitized)
	{
		std::remove(path.c_str());
	}
	ASSERT_TRUE(k.group->recalculate());

	auto window_rmsds = [&k]() {
		std::map<int, std::pair<double, int>> sums;
		for (Atom *a : k.group->atomVector())
		{
			glm::vec3 d = a->derivedPosition() - a->initialPosition();
			if (a->elementSymbol() == "H" || !finite(d))
			{
				continue;
			}
			auto &s = sums[(a->residueId().num - 1) / 10];
			s.first += glm::dot(d, d);
			s.second++;
		}
		std::vector<double> out;
		for (auto &s : sums)
		{
			out.push_back(std::sqrt(s.second.first / s.second.second));
		}
		return out;
	};

	std::vector<double> before = window_rmsds();
	k.group->refinePositions(true);
	std::vector<double> after = window_rmsds();
	ASSERT_EQ(before.size(), after.size());
	for (size_t i = 0; i < after.size(); i++)
	{
		std::printf("residues %zu-%zu: RMSD %.3f A before refinement, %.3f A after\n",
		            i * 10 + 1, i * 10 + 10, before[i], after[i]);
		EXPECT_LT(after[i], 0.3);
	}
	EXPECT_GT(*std::max_element(before.begin(), before.end()), 1.0);
}
