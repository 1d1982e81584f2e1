/*
 * Runs Knotter over atom groups and checks which bonds, torsions, chiralities and hyper values end
 * up in the group. Some tests read PDB structures through Knotted, which keeps the result and time
 * of one run; others place a few atoms by hand beside a small GeometryTable, so that names and
 * distances decide the outcome. A Knotter takes a group and a table, knot() writes into the group,
 * and the tests then query the group. Tests that call ubiquitin() share one knotted group and only
 * read it.
 */
#include "core/atoms/BondAngle.h"
#include "core/atoms/BondLength.h"
#include "core/atoms/BondTorsion.h"
#include "core/atoms/Chirality.h"
#include "core/atoms/GeometryTable.h"
#include "core/atoms/HyperValue.h"
#include "core/atoms/Knotter.h"
#include "atoms_fixtures.h"

#include <chrono>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace
{
std::string data(const char *name)
{
	return std::string(KELVO_TEST_DATA_DIR) + "/" + name;
}

// Reads and knots a file in its constructor, so a finished object holds the atoms, the warnings
// and the time taken. The Knotter and its table end with the constructor; the atoms live on with
// the object.
struct Knotted
{
	OwnedAtoms atoms;
	std::vector<std::string> warnings;
	double seconds = 0;

	explicit Knotted(const char *file)
	{
		read_pdb_atoms(data(file), atoms);
		// A copy of the table made before the clock starts, so its cost stays out of seconds.
		GeometryTable table(*GeometryTable::getAllGeometry());
		auto start = std::chrono::steady_clock::now();
		Knotter knotter(atoms.group.get(), &table);
		knotter.knot();
		seconds = std::chrono::duration<double>(
		std::chrono::steady_clock::now() - start).count();
		warnings = knotter.warnings();
	}
};

// Built on the first call and kept until the program ends. A test that changed this group would
// change it for later tests too, so one that knots again needs a Knotted of its own.
Knotted &ubiquitin()
{
	static Knotted k("1ubi.pdb");
	return k;
}

// Looks for the water code alone, so a ligand or an ion would count as protein too.
bool is_protein(Atom *a)
{
	return a->code() != "HOH";
}
}

TEST(Knotter, PeptideBondsJoinConsecutiveResiduesOnly)
{
	AtomGroup *g = ubiquitin().atoms.group.get();

	std::set<int> residues;
	int peptide = 0;
	int mixed = 0;
	for (BondLength *bl : g->bondLengths())
	{
		Atom *a = bl->atom(0), *b = bl->atom(1);
		if (is_protein(a) != is_protein(b))
		{
			mixed++;
		}
		// A bond may list its atoms in either order, so both are tried; the next check keeps pairs
		// from two different residues.
		bool cn = (a->atomName() == "C" && b->atomName() == "N") ||
		          (a->atomName() == "N" && b->atomName() == "C");
		if (cn && !(a->residueId() == b->residueId()))
		{
			peptide++;
			int gap = std::abs(a->residueId().num - b->residueId().num);
			EXPECT_EQ(gap, 1) << a->desc() << " " << b->desc();
		}
	}
	for (Atom *a : g->atomVector())
	{
		if (!a->isHetatm())
		{
			residues.insert(a->residueId().num);
		}
	}

	/* 1ubi is one unbroken chain of 76 residues */
	EXPECT_EQ(residues.size(), 76u);
	// An unbroken chain has one link fewer than it has residues: 76 give 75.
	EXPECT_EQ(peptide, (int)residues.size() - 1);
	EXPECT_EQ(mixed, 0);
}

TEST(Knotter, InnerResiduesCarryPhiPsiAndOmega)
{
	AtomGroup *g = ubiquitin().atoms.group.get();
	int checked = 0;
	// Residue 1 has no C before it and residue 76 no N after it, so 2 to 75 are the ones with all
	// three torsions: 75 - 2 + 1 = 74 checks.
	for (int res = 2; res <= 75; res++)
	{
		Atom *n = g->atomByIdName(ResidueId(res), "N", "A");
		Atom *ca = g->atomByIdName(ResidueId(res), "CA", "A");
		Atom *c = g->atomByIdName(ResidueId(res), "C", "A");
		Atom *prevC = g->atomByIdName(ResidueId(res - 1), "C", "A");
		Atom *prevCA = g->atomByIdName(ResidueId(res - 1), "CA", "A");
		Atom *nextN = g->atomByIdName(ResidueId(res + 1), "N", "A");
		ASSERT_TRUE(n && ca && c && prevC && prevCA && nextN) << res;

		// phi turns about N-CA and psi about CA-C, and both must stay free; omega turns about the
		// C-N link to the residue before.
		BondTorsion *phi = g->findBondTorsion(prevC, n, ca, c);
		BondTorsion *psi = g->findBondTorsion(n, ca, c, nextN);
		BondTorsion *omega = g->findBondTorsion(prevCA, prevC, n, ca);
		ASSERT_TRUE(phi && psi && omega) << res;
		EXPECT_FALSE(phi->isConstrained()) << res;
		EXPECT_FALSE(psi->isConstrained()) << res;
		EXPECT_TRUE(omega->isPeptideBond());
		EXPECT_TRUE(phi->coversMainChain());
		checked++;
	}
	EXPECT_EQ(checked, 74);
}

TEST(Knotter, StandardResiduesMissNoAngle)
{
	// Each warning becomes a failure with its own text, so the test passes only if the shared run
	// left none.
	for (const std::string &w : ubiquitin().warnings)
	{
		ADD_FAILURE() << w;
	}
}

TEST(Knotter, ProlinesCarryRingValuesFromTheirTorsions)
{
	AtomGroup *g = ubiquitin().atoms.group.get();
	int prolines = 0;
	for (Atom *a : g->atomVector())
	{
		// The CA stands for its residue, so a proline is counted once.
		if (a->code() != "PRO" || a->atomName() != "CA")
		{
			continue;
		}
		prolines++;

		Atom *cb = g->atomByIdName(a->residueId(), "CB", "A");
		Atom *cg = g->atomByIdName(a->residueId(), "CG", "A");
		Atom *cd = g->atomByIdName(a->residueId(), "CD", "A");
		BondTorsion *x2 = g->findBondTorsion(a, cb, cg, cd);
		ASSERT_NE(x2, nullptr);

		// The map holds one entry per name, so a size of 2 means two different names. The size is
		// checked before the reads, since operator[] would quietly add an absent name with the
		// value 0.
		std::map<std::string, double> values;
		for (size_t i = 0; i < a->hyperValueCount(); i++)
		{
			values[a->hyperValue(i)->name()] = a->hyperValue(i)->value();
		}
		ASSERT_EQ(values.size(), 2u) << a->desc();
		EXPECT_NEAR(values["pseudo_x2"], x2->measurement(BondTorsion::SourceDerived),
		            1e-3);
		EXPECT_NE(values["pseudo_psi"], -71.4f) << "still the default";
		EXPECT_LT(values["pseudo_psi"], -40);
		EXPECT_GT(values["pseudo_psi"], -90);
	}
	EXPECT_EQ(prolines, 3);
}

TEST(Knotter, KnottingALargeStructureTakesWellUnderASecond)
{
	// The time measured covers making the Knotter and knot(), not reading the file.
	Knotted big("1tii.pdb");
	EXPECT_GT(big.atoms.group->size(), 5000u);
	EXPECT_GT(big.atoms.group->bondLengthCount(), 5000u);
	/* a plain pair search takes seconds here; the grid about 0.1 s */
#ifndef KELVO_SANITIZED
	EXPECT_LT(big.seconds, 0.8);
#endif
}

TEST(Knotter, BondsFollowIdealLengthsAndTheBoxTest)
{
	GeometryTable table;
	// A bond may reach 1.4 times its ideal length: 1.4 * 1.53 = 2.142 for A-B and 1.4 * 2.5 = 3.5
	// for A-D.
	table.addGeometryLength("TST", "A", "B", 1.53, 0.02, false);
	table.addGeometryLength("TST", "A", "D", 2.5, 0.02, false);
	table.addGeometryLength("HOH", "O", "O", 2.8, 0.1, false);

	OwnedAtoms f;
	Atom *a = f.add("TST", "A", "1", glm::vec3(0, 0, 0));
	Atom *b = f.add("TST", "B", "1", glm::vec3(1.52, 0, 0));
	// 2.2 is just beyond 2.142, and the atom is in another residue as well.
	Atom *far = f.add("TST", "B", "2", glm::vec3(0, 2.2, 0));
	// 3.2 is below 3.5, so length alone would allow it; lying along a single axis, it fails the
	// box test.
	Atom *d = f.add("TST", "D", "1", glm::vec3(0, 0, 3.2));
	Atom *w1 = f.add("HOH", "O", "50", glm::vec3(5, 5, 5), "O");
	// 2.5 apart is well within 1.4 * 2.8 = 3.92, yet two waters must stay unbonded.
	Atom *w2 = f.add("HOH", "O", "51", glm::vec3(7.5, 5, 5), "O");

	Knotter knotter(f.group.get(), &table);
	knotter._doAngles = false;
	knotter.knot();

	EXPECT_NE(f.group->findBondLength(a, b), nullptr);
	EXPECT_EQ(f.group->findBondLength(a, far), nullptr);
	EXPECT_EQ(f.group->findBondLength(a, d), nullptr);
	EXPECT_EQ(f.group->findBondLength(w1, w2), nullptr);
	EXPECT_EQ(f.group->bondLengthCount(), 1u);
	EXPECT_EQ(f.group->torsionCount(), 0u);

	/* knotting again records nothing twice */
	Knotter again(f.group.get(), &table);
	again.knot();
	EXPECT_EQ(f.group->bondLengthCount(), 1u);
}

TEST(Knotter, AKnotterAsksForPairsAgainAfterKnotting)
{
	/* knotting frees its grid; the next search builds it anew */
	GeometryTable table;
	table.addGeometryLength("TST", "A", "B", 1.53, 0.02, false);
	table.addGeometryLength("TST", "A", "B2", 1.53, 0.02, false);

	OwnedAtoms f;
	Atom *a = f.add("TST", "A", "1", glm::vec3(0, 0, 0));
	Atom *b = f.add("TST", "B", "1", glm::vec3(1.52, 0, 0));
	Knotter knotter(f.group.get(), &table);
	knotter._doAngles = false;
	knotter.knot();
	ASSERT_NE(f.group->findBondLength(a, b), nullptr);
	/* the same members: an atom whose pairs are bonded gains nothing */
	knotter.checkAtoms(a, 1);
	EXPECT_EQ(f.group->bondLengthCount(), 1u);

	// This atom joins the group after the first search, so checkAtoms reaches it only if the grid
	// is built from the present members. It lies 1.52 from a, within 2.142; B and B2 have no entry
	// together, so exactly one bond is added.
	Atom *c = f.add("TST", "B2", "1", glm::vec3(-1.52, 0, 0));
	knotter.checkAtoms(a, 1);
	EXPECT_NE(f.group->findBondLength(a, c), nullptr);
	EXPECT_EQ(f.group->bondLengthCount(), 2u);
}

TEST(Knotter, PairsAsFarApartAsTheLongestBondAllowsAreStillBonded)
{
	/* pairs beyond 1.4 times the table's longest length are turned away
	 * unasked; a long bond, or one the file gives no value for (the two
	 * atoms' covalent radii, iodine's the largest), must not be */
	struct Case
	{
		double length;
		float apart;
		bool bonded;
	};
	const double missing = std::nan("");
	// The recorded length gives 1.4 * 2.5 = 3.5, between 3.3 and 3.6. With NaN the limit comes
	// from the radii and has to fall between 3.5 and 4.0.
	Case cases[] = {
		{2.5, 3.3f, true},
		{2.5, 3.6f, false},
		{missing, 3.5f, true},
		{missing, 4.0f, false},
	};

	for (const Case &c : cases)
	{
		SCOPED_TRACE(std::to_string(c.length) + " at " + std::to_string(c.apart));
		GeometryTable table;
		table.setAtomElement("LIG", "I1", "I");
		table.setAtomElement("LIG", "I2", "I");
		table.addGeometryLength("LIG", "I1", "I2", c.length, 0.02, false);

		OwnedAtoms f;
		/* along a diagonal, so the box test passes */
		glm::vec3 step = glm::normalize(glm::vec3(1, 1, 1)) * c.apart;
		Atom *a = f.add("LIG", "I1", "1", glm::vec3(0.5f), "I");
		Atom *b = f.add("LIG", "I2", "1", glm::vec3(0.5f) + step, "I");
		Knotter knotter(f.group.get(), &table);
		knotter._doAngles = false;
		knotter.knot();
		EXPECT_EQ(f.group->findBondLength(a, b) != nullptr, c.bonded);
	}
}

TEST(Knotter, LaterKnottersSeeTheDictionaryAsItIsNow)
{
	/* answers are kept between knotters for as long as the table stays as
	 * it is; a change to it, or another table, is asked afresh */
	GeometryTable table;
	table.addGeometryLength("TST", "A", "B", 1.53, 0.02, false);
	GeometryTable other;
	other.addGeometryLength("TST", "A", "B", 1.0, 0.02, false);

	// Knots a fresh pair 1.5 apart on each call, so just the table can change the count. The table
	// comes by reference, because a copy would be another table to the Knotter.
	auto bonds = [](GeometryTable &t)
	{
		OwnedAtoms f;
		f.add("TST", "A", "1", glm::vec3(0, 0, 0));
		f.add("TST", "B", "1", glm::vec3(1.5, 0, 0));
		Knotter knotter(f.group.get(), &t);
		knotter._doAngles = false;
		knotter.knot();
		return f.group->bondLengthCount();
	};

	// 1.5 is within 1.4 * 1.53 = 2.142 but beyond 1.4 * 1.0 = 1.4. Returning to the first table
	// shows that the other one's answer was not carried over.
	EXPECT_EQ(bonds(table), 1u);
	EXPECT_EQ(bonds(other), 0u) << "too long for 1.0 A";
	EXPECT_EQ(bonds(table), 1u);

	// Adding the same pair again replaces its length, and the answer kept from before must go with
	// it.
	table.addGeometryLength("TST", "A", "B", 1.0, 0.02, false);
	EXPECT_EQ(bonds(table), 0u);
	table.addGeometryLength("TST", "A", "B", 1.53, 0.02, false);
	EXPECT_EQ(bonds(table), 1u);
}

TEST(Knotter, BondsAcrossEveryFaceEdgeAndCornerOfTheSearchCubesAreFoundOnce)
{
	GeometryTable table;
	table.addGeometryLength("TST", "A", "B", 1.53, 0.02, false);

	/* one pair per direction, each pair straddling the boundary of the
	 * 3 A cubes the search bins atoms in, in a residue of its own and
	 * far from the others; the later atom sits on either side */
	OwnedAtoms f;
	std::vector<std::pair<Atom *, Atom *>> pairs;
	int n = 0;
	for (int x = -1; x <= 1; x++)
	{
		for (int y = -1; y <= 1; y++)
		{
			for (int z = -1; z <= 1; z++)
			{
				if (x == 0 && y == 0 && z == 0)
				{
					continue;
				}
				glm::vec3 dir(x, y, z);
				// Centres sit mid-cube and 30 apart, a multiple of 3, so each pair meets the
				// boundaries in the same way. For direction (1, 0, 0), x goes from 2.7 at p to 3.6
				// at q, across 3; for (1, 1, 1) each axis goes from 2.7 to about 3.22; a negative
				// step goes from 0.3 to below 0.
				glm::vec3 centre = glm::vec3(30.f * n + 1.5f, 1.5f, 1.5f);
				glm::vec3 p = centre + 1.2f * dir;
				glm::vec3 q = p + 0.9f * glm::normalize(dir);
				std::string res = std::to_string(n + 1);
				// A is at p and B at q throughout; odd n only swaps which is added first.
				Atom *a = f.add("TST", n % 2 ? "B" : "A", res, n % 2 ? q : p);
				Atom *b = f.add("TST", n % 2 ? "A" : "B", res, n % 2 ? p : q);
				pairs.push_back({a, b});
				n++;
			}
		}
	}

	Knotter knotter(f.group.get(), &table);
	knotter._doAngles = false;
	knotter.knot();

	EXPECT_EQ(f.group->bondLengthCount(), pairs.size());
	for (size_t i = 0; i < pairs.size(); i++)
	{
		EXPECT_NE(f.group->findBondLength(pairs[i].first, pairs[i].second),
		          nullptr) << "direction " << i;
		// Together with the total of 26, one bond at each first atom rules out a pair recorded
		// twice.
		EXPECT_EQ(pairs[i].first->bondLengthCount(), 1u) << "direction " << i;
	}
}

TEST(Knotter, TightDictionaryTorsionsAreFixedWhateverTheirSign)
{
	struct Case
	{
		double mean;
		double stdev;
		bool recorded;
		bool constrained;
	};
	// A stdev of 0.2 fixes the torsion and 15 leaves it free. With no entry the torsion is still
	// made, free and with ideal value -1, so a negative mean such as -60 must not be taken for
	// that marker.
	Case cases[] = {
		{180, 0.2, true, true},
		{-60, 0.2, true, true},
		{-60, 15, true, false},
		{0, 0, false, false},
	};

	for (const Case &c : cases)
	{
		GeometryTable table;
		table.addGeometryLength("TST", "A", "B", 1.5, 0.02, false);
		table.addGeometryLength("TST", "B", "C", 1.5, 0.02, false);
		table.addGeometryLength("TST", "C", "D", 1.5, 0.02, false);
		table.addGeometryAngle("TST", "A", "B", "C", 110, 1, false);
		table.addGeometryAngle("TST", "B", "C", "D", 110, 1, false);
		if (c.recorded)
		{
			table.addGeometryTorsion("TST", "A", "B", "C", "D", c.mean,
			                         c.stdev, 1);
		}

		OwnedAtoms f;
		// A and C are about 1.92 apart, near enough for a bond, but have no length entry. The
		// bonds are therefore A-B, B-C and C-D, which give a single torsion.
		f.add("TST", "A", "1", glm::vec3(0, 1.2, 0));
		f.add("TST", "B", "1", glm::vec3(0, 0, 0));
		f.add("TST", "C", "1", glm::vec3(1.5, 0, 0));
		f.add("TST", "D", "1", glm::vec3(1.9, 1.2, 0.5));
		Knotter knotter(f.group.get(), &table);
		knotter.knot();

		ASSERT_EQ(f.group->torsionCount(), 1u);
		BondTorsion *t = f.group->bondTorsion(0);
		EXPECT_EQ(t->isConstrained(), c.constrained) << c.mean;
		if (c.constrained)
		{
			EXPECT_DOUBLE_EQ(t->value(), c.mean);
		}
		if (!c.recorded)
		{
			EXPECT_DOUBLE_EQ(t->idealValue(), -1);
		}
	}
}

TEST(Knotter, RefusesNullArguments)
{
	GeometryTable table;
	AtomGroup group;
	EXPECT_THROW(Knotter(nullptr, &table), std::runtime_error);
	EXPECT_THROW(Knotter(&group, nullptr), std::runtime_error);
}

TEST(Knotter, KnottingAgainFindsEveryRestraintAndAddsNone)
{
	Knotted k("1ubi.pdb");
	AtomGroup *g = k.atoms.group.get();
	const size_t counts[] = {g->bondLengthCount(), g->bondAngleCount(),
	                         g->torsionCount(), g->chiralityCount()};
	// With no chiralities the checks on them below would pass without testing anything.
	ASSERT_GT(counts[3], 0u);

	/* knotting a group that held nothing records each restraint without a
	 * search; asking afterwards must still find every one */
	size_t found = 0;
	// A true answer adds 1, so found reaches the sum of the counts only if no lookup fails.
	for (BondLength *b : g->bondLengths()) found += g->hasBondLength(b);
	for (BondAngle *a : g->bondAngles()) found += g->hasBondAngle(a);
	for (BondTorsion *t : g->bondTorsions()) found += g->hasTorsion(t);
	for (Chirality *c : g->chiralities()) found += g->hasChirality(c);
	EXPECT_EQ(found, counts[0] + counts[1] + counts[2] + counts[3]);

	GeometryTable table(*GeometryTable::getAllGeometry());
	// This run starts from a filled group and has to recognise what it would make as already
	// present.
	Knotter again(g, &table);
	again.knot();
	EXPECT_EQ(g->bondLengthCount(), counts[0]);
	EXPECT_EQ(g->bondAngleCount(), counts[1]);
	EXPECT_EQ(g->torsionCount(), counts[2]);
	EXPECT_EQ(g->chiralityCount(), counts[3]);
}
