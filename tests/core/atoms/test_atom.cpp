/*
 * Checks the rules an atom keeps for its own values, its bonds, its named placements and its
 * storage. The early tests set a value and read back what was normalised, refused or derived from
 * it. The bond test builds a small chain in an OwnedAtoms group, which frees atoms and bonds
 * together. The later tests change one side of a shared or copied state and check the other, and
 * the last moves many atoms between threads.
 */
#include "core/atoms/Atom.h"
#include "core/atoms/BondLength.h"
#include "atoms_fixtures.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

TEST(Atom, SettersNormaliseOrRefuse)
{
	Atom atom;
	atom.setElementSymbol("fe");
	EXPECT_EQ(atom.elementSymbol(), "FE");
	atom.setElementSymbol(" c ");
	EXPECT_EQ(atom.elementSymbol(), "C");

	// Caught by hand because the message is checked too, and it must quote the refused text.
	try
	{
		atom.setElementSymbol("C1");
		FAIL() << "no throw";
	}
	catch (const std::runtime_error &e)
	{
		EXPECT_STREQ(e.what(), "Attempting to use non-alphabetical element C1");
	}
	// A refused symbol leaves the earlier one in place.
	EXPECT_EQ(atom.elementSymbol(), "C");
	EXPECT_THROW(atom.setElementSymbol(""), std::runtime_error);
	EXPECT_THROW(atom.setAtomNum(-1), std::runtime_error);

	atom.setAtomName(" ca ");
	atom.setCode("gly");
	EXPECT_EQ(atom.atomName(), "CA");
	EXPECT_EQ(atom.code(), "GLY");
}

TEST(Atom, DescribesItselfByChainCodeNumberAndName)
{
	Atom atom;
	atom.setCode("LEU");
	atom.setAtomName("CA");
	atom.setResidueId("25");
	EXPECT_EQ(atom.desc(), "LEU25:CA");

	atom.setChain("B");
	atom.setResidueId("25A");
	EXPECT_EQ(atom.desc(), "B-LEU25:CA");

	atom.setSymmetryOp("x,y,z+1");
	EXPECT_EQ(atom.desc(), "B-LEU25:CA x,y,z+1");
}

TEST(Atom, InitialPositionSeedsDerivedOnlyOnce)
{
	Atom atom;
	atom.setInitialPosition(glm::vec3(1, 2, 3), 30);
	EXPECT_FLOAT_EQ(atom.derivedBFactor(), 30);

	// Only the first call fills the derived values; this one changes the initial B factor to 40
	// and leaves the derived one at 30.
	atom.setInitialPosition(glm::vec3(4, 5, 6), 40);
	EXPECT_FLOAT_EQ(atom.initialBFactor(), 40);
	EXPECT_FLOAT_EQ(atom.derivedBFactor(), 30);
	EXPECT_EQ(atom.derivedPosition(), glm::vec3(1, 2, 3));

	Atom copy(atom);
	// A B factor of -1 leaves the stored one alone, so the copy keeps 40.
	copy.setInitialPosition(glm::vec3(0.f), -1);
	EXPECT_FLOAT_EQ(copy.initialBFactor(), 40);
}

TEST(Atom, BackboneClassOverridesTheNameTest)
{
	Atom ca("ALA", "CA");
	EXPECT_TRUE(ca.isMainChain());
	// CA counts as main chain by its name until a class is set; then the class decides.
	ca.setBackboneType(BackboneType::Side);
	EXPECT_FALSE(ca.isMainChain());

	Atom cb("ALA", "CB");
	EXPECT_TRUE(cb.isMainChain());
	EXPECT_FALSE(cb.isCoreMainChain());

	Atom p("A", "P");
	EXPECT_TRUE(p.isReporterAtom());
	p.setBackboneType(BackboneType::Main);
	EXPECT_FALSE(p.isReporterAtom());
	EXPECT_TRUE(p.isCoreMainChain());

	Atom s;
	s.setElementSymbol("S");
	EXPECT_FLOAT_EQ(s.charge(), 0);
}

TEST(Atom, BondsBetweenCountsAlongBondsWithinAChain)
{
	OwnedAtoms f;
	Atom *a = f.add("ALA", "N", "1", glm::vec3(0, 0, 0));
	Atom *b = f.add("ALA", "CA", "1", glm::vec3(1.5, 0, 0));
	Atom *c = f.add("ALA", "C", "1", glm::vec3(2, 1.4, 0));
	Atom *other = f.add("ALA", "O", "1", glm::vec3(3, 2, 0), "O", "B");
	// The bonds are not deleted here: each is handed to the group, which owns its restraints.
	new BondLength(f.group.get(), a, b, 1.46);
	new BondLength(f.group.get(), b, c, 1.52);
	new BondLength(f.group.get(), c, other, 1.23);

	// The middle argument is the greatest number of bonds to follow. From a to c is two bonds, so
	// 3 finds them and 1 gives -1. The oxygen is bonded to c directly but lies in chain B, which
	// also gives -1.
	EXPECT_EQ(a->bondsBetween(a, 3, false), 0);
	EXPECT_EQ(a->bondsBetween(c, 3, false), 2);
	EXPECT_EQ(a->bondsBetween(c, 1, false), -1);
	EXPECT_EQ(a->bondsBetween(b, 0, false), -1);
	EXPECT_EQ(c->bondsBetween(other, 3, false), -1);
	EXPECT_TRUE(b->isConnectedToAtom(c));
	// Partners are numbered from 0 in the order the bonds were made: a is 0, c is 1.
	EXPECT_EQ(b->connectedAtom(1), c);
}

TEST(Atom, FetchingTheDerivedPositionClearsTheChangeFlag)
{
	Atom atom;
	atom.setInitialPosition(glm::vec3(1, 1, 1));
	atom.setDerivedPosition(glm::vec3(3, 3, 3));
	EXPECT_TRUE(atom.positionChanged());

	// Starts at a value the atom never holds, so the check shows that it was written.
	glm::vec3 out(-1.f);
	EXPECT_TRUE(atom.fishPosition(&out));
	EXPECT_EQ(out, glm::vec3(3, 3, 3));
	EXPECT_FALSE(atom.positionChanged());
	EXPECT_EQ(atom.initialPosition(), glm::vec3(1, 1, 1));
}

// An atom read with one conformer keeps it in its own fields; changing those
// fields afterwards must not change what the conformer reads back.
TEST(Atom, ASoleConformerReadsBackAsReadWhateverChangesAfterwards)
{
	auto readWithOne = [](Atom &atom)
	{
		// Position, B factor and occupancy equal those of conformer "A" below, which is what lets
		// the atom keep the conformer in its own fields.
		atom.setInitialPosition(glm::vec3(1, 2, 3), 20, glm::mat3(0.f), 1);
		atom.setOccupancy(1);
		Atom::AtomPlacement place;
		place.b = 20;
		place.occupancy = 1;
		place.pos.ave = glm::vec3(1, 2, 3);
		atom.addConformer("A", place);
	};
	auto expectAsRead = [](Atom &atom, const char *step)
	{
		SCOPED_TRACE(step);
		ASSERT_EQ(atom.conformers().size(), 1u);
		EXPECT_EQ(atom.conformers().count("A"), 1u);
		EXPECT_EQ(atom.conformers().count("B"), 0u);
		EXPECT_EQ(atom.conformerList(), std::set<std::string>{"A"});
		auto it = atom.conformers().begin();
		EXPECT_EQ(it->first, "A");
		EXPECT_EQ(it->second.pos.ave, glm::vec3(1, 2, 3));
		EXPECT_FLOAT_EQ(it->second.b, 20);
		EXPECT_FLOAT_EQ(it->second.occupancy, 1);
		// Stepping once must reach the end, so iteration agrees with size() even when the sole
		// conformer is not held in a map.
		EXPECT_TRUE(++it == atom.conformers().end());
	};

	Atom untouched, moved, reweighed, written;
	for (Atom *atom : {&untouched, &moved, &reweighed, &written})
	{
		readWithOne(*atom);
	}
	expectAsRead(untouched, "untouched");

	moved.setInitialPosition(glm::vec3(7, 8, 9), 45);
	expectAsRead(moved, "moved");
	EXPECT_EQ(moved.initialPosition(), glm::vec3(7, 8, 9));

	reweighed.setOccupancy(0.25f);
	expectAsRead(reweighed, "reweighed");
	EXPECT_FLOAT_EQ(reweighed.occupancy(), 0.25f);

	// Writing through the map changes the conformer alone: it reads 33, while the atom's own B
	// factor stays 20.
	written.conformers()["A"].b = 33;
	EXPECT_FLOAT_EQ(written.conformers().at("A").b, 33);
	EXPECT_FLOAT_EQ(written.initialBFactor(), 20);
	ASSERT_EQ(written.conformers().size(), 1u);

	// a second conformer keeps both as read
	Atom two;
	readWithOne(two);
	Atom::AtomPlacement other;
	other.b = 25;
	other.occupancy = 0.4f;
	other.pos.ave = glm::vec3(1.5f, 2, 3);
	two.addConformer("B", other);
	ASSERT_EQ(two.conformers().size(), 2u);
	EXPECT_EQ(two.conformers().at("A").pos.ave, glm::vec3(1, 2, 3));
	EXPECT_EQ(two.conformers().at("B").pos.ave, glm::vec3(1.5f, 2, 3));
	EXPECT_EQ(two.conformerList(), (std::set<std::string>{"A", "B"}));
}

// Named positions hold nothing until the first name, keep name order,
// come back to empty when the last goes, and copy apart.
TEST(Atom, NamedPositionsGrowFromNothingAndCopyApart)
{
	Atom atom;
	// A reference into the atom, so the changes below are made to the atom itself.
	Atom::Placements &named = atom.otherPositions();
	EXPECT_TRUE(named.empty());
	EXPECT_TRUE(named.begin() == named.end());
	EXPECT_EQ(named.erase("model 2"), 0u);
	EXPECT_THROW(named.at("model 2"), std::out_of_range);

	named["model 3"].pos.ave = glm::vec3(3, 0, 0);
	named["model 2"].pos.ave = glm::vec3(2, 0, 0);
	// The name exists already, so this changes that entry and the size stays 2.
	named["model 3"].b = 30;
	ASSERT_EQ(named.size(), 2u);
	EXPECT_EQ(named.begin()->first, "model 2");
	EXPECT_FLOAT_EQ(named.at("model 3").b, 30);

	Atom::Placements copy = named;
	// Writing to the copy must leave the source at 2, so the two may not share entries.
	copy["model 2"].pos.ave.x = 20;
	EXPECT_FLOAT_EQ(named.at("model 2").pos.ave.x, 2);
	EXPECT_EQ(named.erase("model 2"), 1u);
	EXPECT_EQ(named.erase("model 3"), 1u);
	EXPECT_TRUE(named.empty());
	EXPECT_TRUE(named.find("model 3") == named.end());
	EXPECT_EQ(copy.size(), 2u);
	EXPECT_FLOAT_EQ(copy.at("model 2").pos.ave.x, 20);

	// Assigning an empty set must drop the two entries the copy still holds.
	copy = named;
	EXPECT_TRUE(copy.empty());
	named["original"].pos.ave = glm::vec3(1, 1, 1);
	EXPECT_EQ(named.count("original"), 1u);
}

TEST(Atom, AtomsFreedOnAnotherThreadLeaveLiveOnesTheirOwnStorage)
{
	auto make = [](std::vector<Atom *> &made, int from, int n)
	{
		for (int i = from; i < from + n; i++)
		{
			Atom *a = new Atom("ALA", "CA");
			// The number is stored twice, as atom number and as x, so two atoms sharing storage
			// would show up as a wrong value in one of them.
			a->setAtomNum(i);
			a->setInitialPosition(glm::vec3(i, 0, 0));
			made.push_back(a);
		}
	};

	/* more than a thread keeps free before handing them on, made on one
	 * thread and freed on another, while others stay alive between them */
	const int n = 10000;
	std::vector<Atom *> first, kept, again;
	// Each thread is joined before the next step, so the vectors need no lock; only the atoms'
	// storage passes between threads.
	std::thread([&]()
	{
		make(first, 0, n);
		make(kept, n, 100);
	}).join();
	std::thread([&first]()
	{
		for (Atom *a : first)
		{
			delete a;
		}
	}).join();

	// With n = 10000 the numbers here run from 20000 to 29999 and the next thread goes on from
	// 30000, so again[i] holds 20000 + i throughout.
	make(again, 2 * n, n);
	std::thread([&again, &make]()
	{
		make(again, 3 * n, 1000);
	}).join();
	/* freed and taken again on one thread */
	for (size_t i = 0; i < again.size(); i += 2)
	{
		// Even places get a new atom named N with the same number, odd ones keep their CA, which
		// the last checks tell apart.
		delete again[i];
		again[i] = new Atom("GLY", "N");
		again[i]->setAtomNum(2 * n + (int)i);
		again[i]->setInitialPosition(glm::vec3(2 * n + i, 0, 0));
	}

	std::set<Atom *> distinct(kept.begin(), kept.end());
	distinct.insert(again.begin(), again.end());
	// One address handed out twice would make the set smaller than the 100 + 11000 live atoms.
	EXPECT_EQ(distinct.size(), kept.size() + again.size());
	for (size_t i = 0; i < kept.size(); i++)
	{
		EXPECT_EQ(kept[i]->atomNum(), n + (int)i);
		EXPECT_EQ(kept[i]->atomName(), "CA");
	}
	for (size_t i = 0; i < again.size(); i++)
	{
		ASSERT_EQ(again[i]->atomNum(), 2 * n + (int)i) << i;
		// Exact comparison works because a float holds whole numbers of this size without
		// rounding.
		ASSERT_EQ(again[i]->initialPosition().x, float(2 * n + i)) << i;
		ASSERT_EQ(again[i]->atomName(), i % 2 ? "CA" : "N") << i;
	}
	for (Atom *a : kept)
	{
		delete a;
	}
	for (Atom *a : again)
	{
		delete a;
	}
}
