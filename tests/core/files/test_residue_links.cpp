/*
 * Reads one small structure with a disulfide and a two-sugar glycan, and checks what knotting made
 * across its residue borders. Bonds and angles are looked up by atom description in the parsed
 * group, then compared with the shared geometry table. The file is read at its default knot level,
 * which must be high enough to make angles.
 */
#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/BondAngle.h"
#include "core/atoms/BondLength.h"
#include "core/atoms/GeometryTable.h"
#include "core/files/File.h"
#include "files_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace
{
// The chain is compared as well, so residues with equal ids in two chains count as different.
bool same_residue(const Atom *a, const Atom *b)
{
	return a->residueId() == b->residueId() && a->chain() == b->chain();
}

// Returns the first match. A description that isn't found fails the test without stopping it, and
// the caller gets null.
Atom *atom_of(AtomGroup &g, const std::string &desc)
{
	for (size_t i = 0; i < g.size(); i++)
	{
		if (g[i]->desc() == desc)
		{
			return g[i];
		}
	}
	ADD_FAILURE() << "no atom " << desc;
	return nullptr;
}
}

/* Two cysteines 2.04 A apart at their SG and an asparagine carrying two
 * NAGs (ND2-C1, then O4-C1 beta 1-4), read from a PDB file: the links are
 * exactly the bonds between residues, each sugar ring is closed, and the
 * angles about every link atom come from the dictionary on both sides. */
TEST(ResidueLinks, DisulfideAndGlycanAreBondedInAFile)
{
	std::unique_ptr<File> file(File::openUnknown(data_file("glycan_disulfide.pdb")));
	file->parse();
	AtomGroup &g = file->macroAtomGroup();
	ASSERT_EQ(g.size(), 6u + 6u + 8u + 14u + 14u);

	std::set<std::string> between;
	for (BondLength *bl : g.bondLengths())
	{
		if (!same_residue(bl->atom(0), bl->atom(1)))
		{
			std::string a = bl->atom(0)->desc(), b = bl->atom(1)->desc();
			// The smaller description goes first, so the text is the same whichever way round the
			// bond was made.
			between.insert(std::min(a, b) + " " + std::max(a, b));
		}
	}
	EXPECT_EQ(between, (std::set<std::string>{
		"A-ASN50:ND2 A-NAG501:C1",
		"A-CYS10:SG A-CYS81:SG",
		"A-NAG501:O4 A-NAG502:C1",
	}));

	GeometryTable *table = GeometryTable::getAllGeometry();
	BondLength *ss = g.findBondLength(atom_of(g, "A-CYS10:SG"),
	                                  atom_of(g, "A-CYS81:SG"));
	ASSERT_NE(ss, nullptr);
	// measurement() is the distance found in the file, 2.04, while length() is the dictionary's
	// target, 2.031.
	EXPECT_NEAR(ss->measurement(), 2.04, 0.002);
	EXPECT_NEAR(ss->length(), 2.031, 1e-6);

	const char *ring[] = {"C1", "C2", "C3", "C4", "C5", "O5"};
	for (const char *sugar : {"A-NAG501:", "A-NAG502:"})
	{
		for (int i = 0; i < 6; i++)
		{
			std::string a = sugar + std::string(ring[i]);
			// The modulo closes the ring: after O5 at index 5 comes C1 at index 0.
			std::string b = sugar + std::string(ring[(i + 1) % 6]);
			EXPECT_NE(g.findBondLength(atom_of(g, a), atom_of(g, b)), nullptr)
			<< a << " " << b;
		}
	}

	struct Angle { const char *a, *b, *c, *code; };
	const Angle angles[] = {
		{"A-CYS10:CB", "A-CYS10:SG", "A-CYS81:SG", "CYS"},
		{"A-CYS10:SG", "A-CYS81:SG", "A-CYS81:CB", "CYS"},
		{"A-ASN50:CG", "A-ASN50:ND2", "A-NAG501:C1", "ASN"},
		{"A-ASN50:ND2", "A-NAG501:C1", "A-NAG501:O5", "NAG"},
		{"A-ASN50:ND2", "A-NAG501:C1", "A-NAG501:C2", "NAG"},
		{"A-NAG501:C4", "A-NAG501:O4", "A-NAG502:C1", "NAG"},
		{"A-NAG501:O4", "A-NAG502:C1", "A-NAG502:O5", "NAG"},
		{"A-NAG501:O4", "A-NAG502:C1", "A-NAG502:C2", "NAG"},
	};
	for (const Angle &x : angles)
	{
		Atom *a = atom_of(g, x.a), *b = atom_of(g, x.b), *c = atom_of(g, x.c);
		BondAngle *ba = g.findBondAngle(a, b, c);
		ASSERT_NE(ba, nullptr) << x.a << " " << x.b << " " << x.c;
		// The code in each row is the residue of the middle atom, as the table is asked for the
		// angle from the side that centres it.
		EXPECT_DOUBLE_EQ(ba->angle(), table->angle(x.code, a->atomName(),
		                                           b->atomName(),
		                                           c->atomName(), true));
		// Equality alone would also hold if both sides gave the same value for an angle that isn't
		// known, so a plausible size is asked for too.
		EXPECT_GT(ba->angle(), 100.0);
	}
}
