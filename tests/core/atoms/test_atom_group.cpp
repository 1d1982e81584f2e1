/*
 * Pins down how an atom group tells its members apart, finds them, orders them and writes them
 * out. The tests take their atoms from the OwnedAtoms fixture, which joins an atom to its group as
 * it makes it, and then add, remove, bond or rename atoms before asking the group about them.
 * Membership is checked both by pointer and by identity text, because the two can disagree once a
 * member has been changed.
 */
#include "core/atoms/BondLength.h"
#include "atoms_fixtures.h"

#include <cstdio>
#include <gemmi/pdb.hpp>
#include <gtest/gtest.h>
#include <unistd.h>

TEST(AtomGroup, MembersAreDistinctByPointerAndDescription)
{
	OwnedAtoms f;
	Atom *a = f.add("ALA", "CA", "1", glm::vec3(0.f));
	// The fixture has already joined this atom, so the call is a repeat. It and the null after it
	// must leave the size at 1.
	f.group->add(a);
	f.group->add((Atom *)nullptr);

	// A separate object with the same chain, code, residue and name counts as the same atom, so
	// its new pointer does not get it in.
	Atom twin("ALA", "CA");
	twin.setResidueId("1");
	twin.setChain("A");
	f.group->add(&twin);
	EXPECT_EQ(f.group->size(), 1u);

	// same text, other residue: 1A is not 1
	Atom *inserted = f.add("ALA", "CA", "1A", glm::vec3(2.f));
	EXPECT_EQ(inserted->desc(), a->desc());
	EXPECT_TRUE(f.group->hasAtom(inserted));
	EXPECT_EQ(f.group->size(), 2u);
	*f.group -= inserted;

	// Joins while a is still a member, so the order is a, b. Removing a moves b to index 0, and a
	// goes to the end when it is added again.
	Atom *b = f.add("ALA", "CB", "1", glm::vec3(1.f));
	*f.group -= a;
	EXPECT_FALSE(f.group->hasAtom(a));
	f.group->add(a);
	EXPECT_EQ((*f.group)[1], a);
	EXPECT_EQ((*f.group)[0], b);
}

TEST(AtomGroup, ManyMembersStayFoundWhileOthersAreRemoved)
{
	// enough atoms for the lookup tables to grow several times and to hold
	// long runs, so a removal that broke a run would hide a later member
	OwnedAtoms f;
	const int n = 3000;
	std::vector<Atom *> made;
	for (int i = 0; i < n; i++)
	{
		made.push_back(f.add("GLY", "CA", std::to_string(i + 1),
		                     glm::vec3((float)i, 0, 0)));
	}
	// Removes indices 2999, 2996 and so on down to 2, which is 1000 atoms spread over the whole
	// group.
	for (int i = n - 1; i >= 0; i -= 3)
	{
		*f.group -= made[i];
	}

	for (int i = 0; i < n; i++)
	{
		// Picks out the same indices as the removal loop: 2999 gives 0 and 2996 gives 3, both
		// removed, while 2998 gives 1 and stays.
		bool removed = (n - 1 - i) % 3 == 0;
		ASSERT_EQ(f.group->hasAtom(made[i]), !removed) << i;
		ASSERT_EQ(f.group->atomWithIdentity(made[i]->identity()),
		          removed ? nullptr : made[i]) << i;
	}
	EXPECT_EQ(f.group->size(), (size_t)(n - n / 3));

	// Index 2999 holds residue 3000, removed above, so adding it again must make it findable by
	// text. Residue 3001 was never made.
	f.group->add(made[n - 1]);
	EXPECT_EQ(f.group->atomWithIdentity("A-GLY3000:CA"), made[n - 1]);
	EXPECT_EQ(f.group->atomWithIdentity("A-GLY3001:CA"), nullptr);
}

TEST(AtomGroup, FindsEveryShapeOfIdentityItWasGiven)
{
	// the group hashes an atom from its parts, a lookup from the text
	struct Case { const char *chain, *code, *res, *name, *op; };
	// Several cases put a colon inside the chain, code, residue or name, where it could be
	// mistaken for the separator in the identity text. Both ways of hashing must still agree.
	const Case cases[] = {
		{"A", "ALA", "1", "CA", ""},
		{"", "ALA", "1", "CA", ""},
		{"A", "ALA", "1A", "CA", ""},
		{"A", "ALA", "-3", "CA", ""},
		{"A", "HOH", "?", "O", ""},
		{"A:B", "ALA", "1", "CA", ""},
		{"A", "A:L", "1", "CA", ""},
		{"A", "ALA", "1:", "CA", ""},
		{"A", "ALA", "1", "C:A", ""},
		{"A", "ALA", "1", "CA", "-x,y+1/2,-z"},
	};

	OwnedAtoms f;
	std::vector<Atom *> made;
	for (const Case &c : cases)
	{
		Atom *a = f.add(c.code, c.name, c.res, glm::vec3(0.f), "C", c.chain);
		// Without its operator the last case has the same parts as the first, A ALA 1 CA, and
		// would be refused as a twin. The operator must therefore be set before the atom is added.
		if (*c.op)
		{
			*f.group -= a;
			a->setSymmetryOp(c.op);
			f.group->add(a);
		}
		made.push_back(a);
	}
	Atom blank("ALA", "CA");
	blank.setResidueId(ResidueId(1, " "));
	blank.setChain("A");
	f.group->add(&blank);

	// " " and "" insertion codes read alike, so the blank one is refused
	ASSERT_EQ(f.group->size(), std::size(cases));
	for (Atom *a : made)
	{
		EXPECT_EQ(f.group->atomWithIdentity(a->identity()), a)
		<< a->identity();
		Atom twin(a->code(), a->atomName());
		twin.setResidueId(a->residueId());
		twin.setChain(a->chain());
		if (!a->symmetryOp().empty())
		{
			twin.setSymmetryOp(a->symmetryOp());
		}
		f.group->add(&twin);
		EXPECT_EQ(f.group->size(), std::size(cases)) << a->identity();
	}

	// a member renamed after it joined is not taken in twice
	made[0]->setAtomName("CB");
	// The pointer is still a member, so the new name does not let it in again. The lookup by the
	// new identity finds nothing, because neither the rename nor this call files the atom afresh.
	f.group->add(made[0]);
	EXPECT_EQ(f.group->size(), std::size(cases));
	EXPECT_EQ(f.group->atomWithIdentity(made[0]->identity()), nullptr);
}

TEST(AtomGroup, AnchorsAreTheEndsOfAChain)
{
	OwnedAtoms chain;
	Atom *n = chain.add("ALA", "N", "1", glm::vec3(0, 0, 0));
	Atom *ca = chain.add("ALA", "CA", "1", glm::vec3(1.4, 0, 0));
	Atom *c = chain.add("ALA", "C", "1", glm::vec3(2, 1.3, 0));
	new BondLength(chain.group.get(), n, ca, 1.46);
	new BondLength(chain.group.get(), ca, c, 1.52);

	// N and C have one bond each and CA has two, so only the ends count.
	ASSERT_EQ(chain.group->possibleAnchorCount(), 2u);
	EXPECT_EQ(chain.group->possibleAnchor(0), n);
	EXPECT_EQ(chain.group->possibleAnchor(1), c);
	EXPECT_EQ(chain.group->chosenAnchor(true), n);
	EXPECT_EQ(chain.group->chosenAnchor(false), n);

	OwnedAtoms water;
	Atom *h1 = water.add("HOH", "H1", "5", glm::vec3(0.8, 0.6, 0), "H");
	Atom *o = water.add("HOH", "O", "5", glm::vec3(0, 0, 0));
	Atom *h2 = water.add("HOH", "H2", "5", glm::vec3(-0.8, 0.6, 0), "H");
	new BondLength(water.group.get(), o, h1, 0.96);
	new BondLength(water.group.get(), o, h2, 0.96);
	ASSERT_GE(water.group->possibleAnchorCount(), 1u);
	// The oxygen comes first although H1 joined before it and the oxygen has two bonds, since both
	// lead to hydrogens.
	EXPECT_EQ(water.group->possibleAnchor(0), o);

	OwnedAtoms lone;
	Atom *h = lone.add("HOH", "H1", "5", glm::vec3(0.f), "H");
	// With no heavy atom to choose, a hydrogen still serves.
	EXPECT_EQ(lone.group->possibleAnchor(0), h);
}

TEST(AtomGroup, LookupsByIdNameAndResidues)
{
	OwnedAtoms f;
	f.add("ALA", "N", "3", glm::vec3(0.f));
	Atom *ca = f.add("ALA", "CA", "3", glm::vec3(1.f));
	f.add("HOH", "O", "100", glm::vec3(9.f), "O", "A", true);

	// An empty name picks CA, although N joined first, and an empty chain sets no limit.
	EXPECT_EQ(f.group->atomByIdName(ResidueId(3), "", ""), ca);
	EXPECT_EQ(f.group->atomByIdName(ResidueId(3), "ca", "A"), ca);
	EXPECT_EQ(f.group->atomByIdName(ResidueId(3), "CA", "Z"), nullptr);
	EXPECT_EQ(f.group->monomerType(ResidueId(3)), 0);
	EXPECT_EQ(f.group->monomerType(ResidueId(9)), 2);
	EXPECT_EQ(f.group->firstAtomWithName("ca"), ca);

	int first = -1, last = -1;
	f.group->getLimitingResidues(&first, &last);
	// The water at residue 100 does not stretch the limits.
	EXPECT_EQ(first, 3);
	EXPECT_EQ(last, 3);

	AtomGroup empty;
	// Both values still hold 3 from the call above, so the zeros show that an empty group writes
	// its results.
	empty.getLimitingResidues(&first, &last);
	EXPECT_EQ(first, 0);
	EXPECT_EQ(last, 0);
	EXPECT_FLOAT_EQ(f.group->rmsd(), 0);
}

TEST(AtomGroup, OrdersByResidueIdAndRenumbers)
{
	OwnedAtoms f;
	Atom *b = f.add("GLY", "CA", "11", glm::vec3(0.f));
	Atom *c = f.add("GLY", "CA", "10A", glm::vec3(0.f));
	Atom *a = f.add("GLY", "CA", "10", glm::vec3(0.f), "C", "B");
	f.group->orderByResidueId();

	// The number decides first and the insertion code next, giving 10, 10A, 11. Chain B does not
	// push its atom back.
	EXPECT_EQ((*f.group)[0], a);
	EXPECT_EQ((*f.group)[1], c);
	EXPECT_EQ((*f.group)[2], b);
	EXPECT_EQ(a->atomNum(), 0);
	EXPECT_EQ(b->atomNum(), 2);
}

TEST(AtomGroup, WritesItsAtomsAtTheirDerivedPositions)
{
	OwnedAtoms f;
	Atom *ca = f.add("ALA", "CA", "7", glm::vec3(1, 2, 3));
	f.add("ALA", "CB", "7", glm::vec3(2, 2, 3));
	// Moves the atom away from where it was made, so that x = 4 and z = 6 in the file can only
	// come from the derived position.
	ca->setDerivedPosition(glm::vec3(4, 5, 6));

	std::string path = "/tmp/kelvo_atoms_group_" +
	                   std::to_string(::getpid()) + ".pdb";
	f.group->writeToFile(path);
	gemmi::Structure st = gemmi::read_pdb_file(path);
	// Removed before the assertions, because a failed ASSERT leaves the test at once.
	std::remove(path.c_str());

	ASSERT_EQ(st.models.size(), 1u);
	const gemmi::Residue &res = st.models[0].chains.at(0).residues.at(0);
	ASSERT_EQ(res.atoms.size(), 2u);
	EXPECT_EQ(res.seqid.num.value, 7);
	EXPECT_NEAR(res.atoms[0].pos.x, 4, 1e-3);
	EXPECT_NEAR(res.atoms[0].pos.z, 6, 1e-3);
}
