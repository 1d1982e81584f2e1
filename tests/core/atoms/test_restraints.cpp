/*
 * Builds bonds, angles, torsions, chiralities and hyper values by hand and checks how they are
 * recorded, looked up, measured and freed. A restraint made with a group is entered there and in
 * the lists of its atoms; one made with a null group stays outside the group and serves as a probe
 * or as something to measure. Restraints a group accepts are left to it, while a refused or
 * groupless one stays with its creator. Angles are in degrees.
 */
#include "core/atoms/BondAngle.h"
#include "core/atoms/BondLength.h"
#include "core/atoms/BondTorsion.h"
#include "core/atoms/Chirality.h"
#include "core/atoms/HyperValue.h"
#include "atoms_fixtures.h"

#include <cmath>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

TEST(Restraints, ARestraintOverTheSameAtomsIsRecordedOnce)
{
	OwnedAtoms f;
	Atom *a = f.add("ALA", "CA", "1", glm::vec3(0, 0, 0));
	Atom *b = f.add("ALA", "CB", "1", glm::vec3(1.5, 0, 0));
	new BondLength(f.group.get(), a, b, 1.53);

	// Atom order plays no part in identity: b-a finds the recorded a-b, through the group and
	// through the atom.
	BondLength reversed(nullptr, b, a, 1.53);
	EXPECT_TRUE(f.group->hasBondLength(&reversed));
	EXPECT_TRUE(a->hasBondLength(&reversed));
	EXPECT_EQ(f.group->findBondLength(b, a)->length(), 1.53);
	EXPECT_EQ(f.group->bondLengthCount(), 1u);

	// A null group is allowed; a null atom, tried next, is not.
	EXPECT_NO_THROW(BondLength(nullptr, a, b, 1.5));
	try
	{
		BondLength(f.group.get(), a, nullptr, 1.5);
		FAIL() << "no throw";
	}
	catch (const std::runtime_error &e)
	{
		EXPECT_STREQ(e.what(), "Initialising bond length with null values");
	}

	Atom stranger("ALA", "N");
	// An atom from outside the group is refused, and the count after it shows that neither failed
	// attempt left a bond behind.
	EXPECT_THROW(BondLength(f.group.get(), a, &stranger, 1.4),
	             std::runtime_error);
	EXPECT_EQ(f.group->bondLengthCount(), 1u);
	EXPECT_THROW(f.group->findBondLength(a, b)->otherAtom(&stranger),
	             std::runtime_error);
}

TEST(Restraints, ChiralitySignFromPositionsAndNeighbourOrder)
{
	OwnedAtoms f;
	Atom *c = f.add("ALA", "CA", "1", glm::vec3(0, 0, 0));
	Atom *a = f.add("ALA", "N", "1", glm::vec3(1, 0, 0));
	Atom *b = f.add("ALA", "C", "1", glm::vec3(0, 1, 0));
	Atom *d = f.add("ALA", "CB", "1", glm::vec3(0, 0, 1));
	Atom *x = f.add("ALA", "HA", "1", glm::vec3(-1, 0, 0));

	// The three neighbours lie on the x, y and z axes about the centre, a right-handed set, so the
	// order a, b, d gives 1 and a, d, b gives -1. Passing 0 leaves the sign to be worked out from
	// the positions.
	Chirality *right = new Chirality(f.group.get(), c, a, b, d, 0);
	EXPECT_EQ(right->sign(), 1);
	// The same centre again: the group refuses it, so it stays ours.
	std::unique_ptr<Chirality> left(new Chirality(f.group.get(), c, a, d, b, 0));
	EXPECT_EQ(left->sign(), -1);

	// b, d, a is a rotation of a, b, d and keeps the sign. HA is not among the three neighbours,
	// so its pointer is set to null.
	Atom *w1 = b, *w2 = d, *w3 = a, *w4 = x;
	EXPECT_EQ(right->get_sign(&w1, &w2, &w3, &w4), 1);
	EXPECT_EQ(w4, nullptr);

	// A single swap of two neighbours turns the sign.
	Atom *r1 = b, *r2 = a, *r3 = d, *r4 = nullptr;
	EXPECT_EQ(right->get_sign(&r1, &r2, &r3, &r4), -1);

	// CB is missing from this list, so the order cannot be judged and the answer is 0.
	Atom *s1 = a, *s2 = b, *s3 = x, *s4 = x;
	EXPECT_EQ(right->get_sign(&s1, &s2, &s3, &s4), 0);
}

TEST(Restraints, AHolderThatRefusesAChiralityIsLeftUnchanged)
{
	OwnedAtoms f;
	Atom *c = f.add("ALA", "CA", "1", glm::vec3(0, 0, 0));
	Atom *a = f.add("ALA", "N", "1", glm::vec3(1, 0, 0));
	Atom *b = f.add("ALA", "C", "1", glm::vec3(0, 1, 0));
	Atom *d = f.add("ALA", "CB", "1", glm::vec3(0, 0, 1));

	// The centre is c; a is one of its neighbours. The throw has to come before a list of a
	// changes, or a would be left with a pointer to this stack object.
	Chirality probe(nullptr, c, a, b, d, 1);
	EXPECT_THROW(a->addBondstraint(&probe), std::runtime_error);
	EXPECT_EQ(a->chiralityCount(), 0u);
	EXPECT_EQ(a->bondstraintCount(), 0u);
	EXPECT_FALSE(a->hasChirality(&probe));
}

TEST(Restraints, AnglesChainIntoTorsionsAndMeasure)
{
	OwnedAtoms f;
	Atom *n = f.add("ALA", "N", "1", glm::vec3(0, 0, 0));
	Atom *ca = f.add("ALA", "CA", "1", glm::vec3(1, 0, 0));
	Atom *c = f.add("ALA", "C", "1", glm::vec3(2, 0, 0));
	Atom *o = f.add("ALA", "O", "1", glm::vec3(2, 1, 0));
	Atom *cb = f.add("ALA", "CB", "1", glm::vec3(1, 1, 0));

	// first and second share the bond CA-C but have different centres, so they chain into
	// N-CA-C-O. side shares that bond with first too, yet both are centred on CA, which makes no
	// chain.
	BondAngle first(nullptr, n, ca, c, 110, 1);
	BondAngle second(nullptr, ca, c, o, 120, 1);
	BondAngle side(nullptr, c, ca, cb, 110, 1);

	EXPECT_TRUE(first.formsTorsionWith(&second));
	EXPECT_FALSE(first.formsTorsionWith(&side));

	Atom *w = nullptr, *x = nullptr, *y = nullptr, *z = nullptr;
	first.getSequentialAtoms(&second, &w, &x, &y, &z);
	EXPECT_EQ(w, n);
	EXPECT_EQ(x, ca);
	EXPECT_EQ(y, c);
	EXPECT_EQ(z, o);

	// These come from the positions, not from the ideal 110 and 120: N, CA and C lie on one line,
	// and O stands at a right angle to it.
	EXPECT_NEAR(first.measurement(), 180, 1e-3);
	EXPECT_NEAR(second.measurement(), 90, 1e-3);
	EXPECT_EQ(first.desc(), "(ALA) N-CA-C");
	// The arm from N to itself has no length, so the angle is undefined and comes back as NaN.
	BondAngle zero(nullptr, n, n, c, 0, 0);
	EXPECT_TRUE(std::isnan(zero.measurement()));
}

TEST(Restraints, TorsionValueSourcesAndNames)
{
	OwnedAtoms f;
	Atom *a = f.add("LYS", "CA", "1", glm::vec3(1, 0, 0));
	Atom *b = f.add("LYS", "CB", "1", glm::vec3(0, 0, 0));
	Atom *c = f.add("LYS", "CG", "1", glm::vec3(0, 1, 0));
	Atom *d = f.add("LYS", "CD", "1", glm::vec3(0, 1, 1));

	// A constrained torsion ignores setValue and keeps its ideal value.
	BondTorsion fixed(nullptr, a, b, c, d, 60, true);
	fixed.setValue(120);
	EXPECT_EQ(fixed.value(), 60);

	// A free torsion is measured until a value is set. Moving CA from (1, 0, 0) to (1, 1, 0)
	// shifts it parallel to the CB-CG axis, so the angle stays -90; after setValue the set value
	// wins.
	BondTorsion free(nullptr, a, b, c, d, -1, false);
	EXPECT_NEAR(free.value(), -90, 1e-4);
	a->setInitialPosition(glm::vec3(1, 1, 0));
	EXPECT_NEAR(free.value(), -90, 1e-4);
	free.setValue(-65);
	EXPECT_EQ(free.value(), -65);

	EXPECT_TRUE(free.hasDesc("CA-CB-CG-CD"));
	EXPECT_TRUE(free.hasDesc("CD-CG-CB-CA"));
	EXPECT_FALSE(free.hasDesc("CA-CB-CG"));
	// Null matches whatever atom is in that place, and the torsion may be read from either end. In
	// neither direction does c follow a.
	EXPECT_TRUE(free.matchesAtoms(nullptr, b, c, nullptr));
	EXPECT_TRUE(free.matchesAtoms(nullptr, c, b, nullptr));
	EXPECT_FALSE(free.matchesAtoms(a, c, nullptr, nullptr));
	EXPECT_THROW(free.atom(4), std::runtime_error);

	BondTorsion same(nullptr, a, a, a, a, 0, false);
	EXPECT_EQ(same.measurement(BondTorsion::SourceInitial), 0);
	EXPECT_NEAR(free.similarityScore(&free), 1, 1e-5);
}

TEST(Restraints, PeptideBondIsTheTorsionAboutCAndN)
{
	OwnedAtoms f;
	Atom *ca1 = f.add("ALA", "CA", "1", glm::vec3(0, 0, 0));
	Atom *c1 = f.add("ALA", "C", "1", glm::vec3(1, 0, 0));
	Atom *n2 = f.add("GLY", "N", "2", glm::vec3(1, 1, 0));
	Atom *ca2 = f.add("GLY", "CA", "2", glm::vec3(2, 1, 0));
	Atom *c2 = f.add("GLY", "C", "2", glm::vec3(2, 2, 0));

	// The middle bond is C-N here and N-CA in the next check. The first torsion spans two residues
	// and reports residue 1.
	EXPECT_TRUE(BondTorsion(nullptr, ca1, c1, n2, ca2, 0, false).isPeptideBond());
	EXPECT_FALSE(BondTorsion(nullptr, c1, n2, ca2, c2, 0, false).isPeptideBond());
	EXPECT_EQ(BondTorsion(nullptr, ca1, c1, n2, ca2, 0, false).residueId(),
	          ResidueId(1));
}

TEST(Restraints, RigidityFixesFreeTorsionsInsideARigidNetwork)
{
	OwnedAtoms f;
	AtomGroup *g = f.group.get();
	Atom *A = f.add("TST", "A", "1", glm::vec3(0, 0, 0));
	Atom *B = f.add("TST", "B", "1", glm::vec3(1, 0, 0));
	Atom *C = f.add("TST", "C", "1", glm::vec3(1, 1, 0));
	Atom *D = f.add("TST", "D", "1", glm::vec3(2, 1, 0));
	// The small z tilts E by atan(0.05), about 2.9 degrees, out of the plane of B, C and D, which
	// puts B-C-D-E near 177 and not exactly at 180.
	Atom *E = f.add("TST", "E", "1", glm::vec3(2, 2, -0.05));
	Atom *X = f.add("TST", "X", "1", glm::vec3(0, 1, 1));
	Atom *Y = f.add("TST", "Y", "1", glm::vec3(3, 1, 0));
	Atom *Z = f.add("TST", "Z", "1", glm::vec3(2, 0, 1));
	new BondLength(g, A, B, 1);
	new BondLength(g, B, C, 1);
	new BondLength(g, C, D, 1);
	new BondLength(g, D, E, 1);
	new BondLength(g, X, C, 1);
	new BondLength(g, D, Y, 1);
	new BondLength(g, E, Z, 1);

	BondTorsion *t2 = new BondTorsion(g, B, C, D, E, -1, false);
	BondTorsion *t4 = new BondTorsion(g, C, D, E, Z, -1, false);
	// Fixing the turn about B-C says nothing about C-D, so t2 stays free. Adding X-C-D-Y below
	// locks the atoms around C to those around D, B and E among them, and that fixes t2 as a side
	// effect. t4 turns about D-E and is not affected.
	new BondTorsion(g, A, B, C, D, 0, true);
	EXPECT_FALSE(t2->isConstrained());
	new BondTorsion(g, X, C, D, Y, 180, true);

	EXPECT_TRUE(t2->isConstrained());
	/* measured about 177: snapped to 180 */
	EXPECT_EQ(t2->value(), 180);
	EXPECT_FALSE(t4->isConstrained());
}

TEST(Restraints, HyperValuesAreKeptPerAtomAndName)
{
	OwnedAtoms f;
	Atom *ca = f.add("PRO", "CA", "3", glm::vec3(0, 0, 0));
	HyperValue *first = new HyperValue(f.group.get(), ca, "pseudo_psi", -70);
	// It has the same atom and name as first, so the atom must refuse it despite the different
	// value.
	HyperValue again(nullptr, ca, "pseudo_psi", 10);
	ca->addBondstraint(&again);
	EXPECT_EQ(ca->hyperValueCount(), 1u);

	HyperValue *second = new HyperValue(f.group.get(), ca, "pseudo_x2", 5);
	// With two values on the atom, this lookup gives the one added later.
	EXPECT_EQ(ca->findHyperValue(ca), second);
	EXPECT_EQ(f.group->findParameter("pseudo_psi", ResidueId(3)), first);
	EXPECT_EQ(f.group->findParameter("pseudo_psi", ResidueId(4)), nullptr);
	// The failed lookup before this must not have created an empty entry for residue 4.
	EXPECT_EQ(f.group->residueParameters().count(ResidueId(4)), 0u);
	EXPECT_FALSE(first->isConstrained());
	EXPECT_TRUE(first->coversMainChain());
	EXPECT_EQ(first->atomCount(), 1);
}

TEST(Restraints, CopiedGroupListsButDoesNotOwnOrKey)
{
	OwnedAtoms f;
	Atom *a = f.add("ALA", "CA", "1", glm::vec3(0, 0, 0));
	Atom *b = f.add("ALA", "CB", "1", glm::vec3(1.5, 0, 0));
	new BondLength(f.group.get(), a, b, 1.53);

	// The copy lists the restraints without owning them, so they are not freed twice. Its lookup
	// keys are not filled either, so hasBondLength says false for a bond that is in its list.
	AtomGroup copy(*f.group);
	EXPECT_EQ(copy.bondLengthCount(), 1u);
	EXPECT_FALSE(copy.ownsBondstraints());

	BondLength probe(nullptr, a, b, 1.53);
	EXPECT_FALSE(copy.hasBondLength(&probe));

	AtomGroup plain;
	// Adding an atom brings its restraints along, even though b is not in this group.
	plain.add(a);
	EXPECT_EQ(plain.bondLengthCount(), 1u);
}

TEST(Restraints, EachAtomListsItsRestraintsByItsPlaceInThem)
{
	OwnedAtoms f;
	Atom *a = f.add("ALA", "N", "1", glm::vec3(0, 0, 0));
	Atom *b = f.add("ALA", "CA", "1", glm::vec3(1, 0, 0));
	Atom *c = f.add("ALA", "C", "1", glm::vec3(2, 1, 0));
	Atom *d = f.add("ALA", "O", "1", glm::vec3(3, 1, 1));
	AtomGroup *g = f.group.get();
	BondLength *ab = new BondLength(g, a, b, 1.5);
	BondAngle *abc = new BondAngle(g, a, b, c, 110, 1);
	BondAngle *bcd = new BondAngle(g, b, c, d, 120, 1);
	BondTorsion *t = new BondTorsion(g, a, b, c, d, 180, false);

	// Expected places in the chain a-b-c-d: b is the centre of abc, an end of bcd and in the
	// middle of t, and c mirrors it, while a and d are ends throughout.
	struct Case
	{
		Atom *atom;
		size_t centred, terminal, central, terminalTorsions;
		BondAngle *firstTerminal;
	} cases[] = {
		{a, 0, 1, 0, 1, abc},
		{b, 1, 1, 1, 0, bcd},
		{c, 1, 1, 1, 0, abc},
		{d, 0, 1, 0, 1, bcd},
	};
	for (const Case &k : cases)
	{
		SCOPED_TRACE(k.atom->atomName());
		EXPECT_EQ(k.atom->centredAngleCount(), k.centred);
		EXPECT_EQ(k.atom->terminalAngleCount(), k.terminal);
		EXPECT_EQ(k.atom->terminalAngle(0), k.firstTerminal);
		EXPECT_EQ(k.atom->centralTorsionCount(), k.central);
		EXPECT_EQ(k.atom->terminalTorsionCount(), k.terminalTorsions);
		// Index 0 of an empty list gives null.
		EXPECT_EQ(k.atom->terminalTorsion(0),
		          k.terminalTorsions ? t : nullptr);
		EXPECT_EQ(k.atom->centralTorsion(0), k.central ? t : nullptr);
	}

	// every restraint of an atom once; the group in order of addition
	ASSERT_EQ(a->bondstraintCount(), 3u);
	EXPECT_EQ(a->bondstraint(0), ab);
	EXPECT_EQ(a->bondstraint(1), abc);
	EXPECT_EQ(a->bondstraint(2), t);
	ASSERT_EQ(g->bondstraintCount(), 4u);
	EXPECT_EQ(g->bondstraint(2), bcd);
	// The lists by place are filled on atoms and the residue index on groups, so each is empty on
	// the other kind of holder. Of the four restraints, one is filed under residue 1.
	EXPECT_EQ(g->centralTorsionCount(), 0u);
	EXPECT_EQ(g->residueParameters().at(ResidueId(1)).size(), 1u);
	EXPECT_TRUE(a->residueParameters().empty());
}

TEST(Restraints, RestraintsFreedOnAnotherThreadLeaveLiveOnesTheirOwnStorage)
{
	Atom a("ALA", "CA"), b("ALA", "CB"), c("ALA", "C"), d("ALA", "O");
	// Numbers the restraints from, from + 1 and so on, odd ones as lengths and even ones as
	// torsions. The number is stored inside, so reading it back shows whether its memory was
	// overwritten.
	auto make = [&](std::vector<Bondstraint *> &made, int from, int n)
	{
		for (int i = from; i < from + n; i++)
		{
			if (i % 2)
			{
				made.push_back(new BondLength(nullptr, &a, &b, i));
			}
			else
			{
				made.push_back(new BondTorsion(nullptr, &a, &b, &c, &d, i,
				                               false));
			}
		}
	};
	auto value = [](Bondstraint *r)
	{
		BondLength *length = dynamic_cast<BondLength *>(r);
		// make() creates just these two types, so what is not a length can be cast to a torsion.
		return length ? length->length()
		              : static_cast<BondTorsion *>(r)->idealValue();
	};

	/* more than a thread keeps of one size before handing them on */
	const int n = 40000;
	std::vector<Bondstraint *> first, kept;
	make(first, 0, n);
	make(kept, n, 100);
	// Frees first on a thread that did not create it. join() ends that before new restraints are
	// made, and the pointers in first are not used again.
	std::thread([&first]()
	{
		for (Bondstraint *r : first)
		{
			delete r;
		}
	}).join();

	std::vector<Bondstraint *> again;
	// This thread makes n restraints and another makes 1000, numbered on without a gap from 2 * n,
	// so entry i holds 2 * n + i across the change of thread.
	make(again, 2 * n, n);
	std::thread([&again, &make]()
	{
		make(again, 3 * n, 1000);
	}).join();

	std::set<Bondstraint *> distinct(kept.begin(), kept.end());
	distinct.insert(again.begin(), again.end());
	// Two live restraints at one address would merge in the set, so 100 + 41000 different
	// addresses must remain.
	EXPECT_EQ(distinct.size(), kept.size() + again.size());
	for (size_t i = 0; i < kept.size(); i++)
	{
		EXPECT_EQ(value(kept[i]), double(n + i));
	}
	for (size_t i = 0; i < again.size(); i++)
	{
		ASSERT_EQ(value(again[i]), double(2 * n + i)) << i;
	}
	for (Bondstraint *r : kept)
	{
		delete r;
	}
	for (Bondstraint *r : again)
	{
		delete r;
	}
}
