/*
 * Builds atom groups from lists of residue codes and checks which atoms and peptide bonds appear
 * and what shape the chain starts in. Built runs the builder and takes charge of the atoms, and
 * the small helpers then walk the bonds of its group. The expected atom count is worked out from
 * the shared geometry table, so it follows the dictionary instead of a fixed number.
 */
#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/AtomsFromSequence.h"
#include "core/atoms/BondLength.h"
#include "core/atoms/GeometryTable.h"
#include "core/utils/matrix_functions.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace
{
const std::map<char, std::string> three_letter =
{
	{'A', "ALA"}, {'C', "CYS"}, {'D', "ASP"}, {'E', "GLU"}, {'F', "PHE"},
	{'G', "GLY"}, {'H', "HIS"}, {'I', "ILE"}, {'K', "LYS"}, {'L', "LEU"},
	{'M', "MET"}, {'N', "ASN"}, {'P', "PRO"}, {'Q', "GLN"}, {'R', "ARG"},
	{'S', "SER"}, {'T', "THR"}, {'V', "VAL"}, {'W', "TRP"}, {'Y', "TYR"},
};

// Numbers the residues from 1 by their place in the list. A code the builder skips still uses up
// its number, so in ALA, UNK, GLY the glycine is residue 3.
std::vector<AtomsFromSequence::Entry> entries(const std::vector<std::string> &codes)
{
	std::vector<AtomsFromSequence::Entry> list;
	for (size_t i = 0; i < codes.size(); i++)
	{
		list.push_back({ResidueId(static_cast<int>(i) + 1), codes[i]});
	}
	return list;
}

/* The built group and its atoms, freed group first (it owns the bonds). */
struct Built
{
	std::unique_ptr<AtomGroup> group;
	std::vector<std::unique_ptr<Atom>> atoms;

	Built(const std::vector<std::string> &codes, bool termini = true)
	{
		AtomsFromSequence builder(entries(codes), termini);
		group.reset(builder.atoms());
		// The builder returns bare pointers. From here on each atom is deleted through this
		// vector, while the group keeps pointing at it.
		for (Atom *a : group->atomVector())
		{
			atoms.emplace_back(a);
		}
	}
	// Members are destroyed in reverse order, which would delete the atoms before the group.
	// Resetting the group first lets its bonds go while the atoms they join still exist.
	~Built() { group.reset(); }
};

bool is_peptide(BondLength *b)
{
	Atom *x = b->atom(0), *y = b->atom(1);
	// A bond may hold its two ends in either order, so the nitrogen is moved to second place
	// before the names are compared.
	if (x->atomName() == "N")
	{
		std::swap(x, y);
	}
	// The residues must differ as well as the names matching, so that only links between residues
	// are counted.
	return x->atomName() == "C" && y->atomName() == "N" &&
	       x->residueId() != y->residueId();
}

size_t peptide_bonds(AtomGroup &g)
{
	size_t n = 0;
	for (BondLength *b : g.bondLengths())
	{
		n += is_peptide(b) ? 1 : 0;
	}
	return n;
}
}

TEST(AtomsFromSequence, TwentyAminoAcidsBuildIdealAtoms)
{
	const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
	std::vector<std::string> codes;
	size_t expected = 1; // OXT of the last residue
	GeometryTable *table = GeometryTable::getAllGeometry();
	for (char c : letters)
	{
		std::string code = three_letter.at(c);
		codes.push_back(code);
		for (const std::string &name : table->allAtomNames(code))
		{
			std::string element = table->atomElement(code, name);
			// Where the dictionary gives no element, the first letter of the name stands in, so
			// HB1 would count as hydrogen.
			if (element.empty())
			{
				element = name.substr(0, 1);
			}
			// Hydrogens are not built. OXT is listed for each residue that has one but built only
			// at the chain end, which the starting value of 1 covers.
			expected += (element != "H" && name != "OXT") ? 1 : 0;
		}
	}

	Built built(codes);
	AtomGroup &g = *built.group;
	EXPECT_EQ(g.size(), expected);
	EXPECT_EQ(peptide_bonds(g), 19u);
	EXPECT_NE(g.firstAtomWithName("OXT"), nullptr);

	int finite = 0;
	for (Atom *a : g.atomVector())
	{
		glm::vec3 p = a->derivedPosition();
		// Checked before the bond lengths, because a NaN distance would make the comparison with
		// worst false and pass unnoticed.
		finite += (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) ? 1 : 0;
	}
	EXPECT_EQ(finite, static_cast<int>(g.size()));

	/* Every bond keeps its dictionary length, aromatic rings and the
	 * proline ring (placed by its ring curve) included. */
	float worst = 0;
	std::string worstBond;
	for (BondLength *b : g.bondLengths())
	{
		Atom *x = b->atom(0), *y = b->atom(1);
		float built = glm::length(x->derivedPosition() - y->derivedPosition());
		float diff = std::fabs(built - static_cast<float>(b->length()));
		if (diff > worst)
		{
			worst = diff;
			worstBond = x->desc() + " " + y->desc();
		}
	}
	EXPECT_LT(worst, 0.02f) << worstBond;

	// P is the thirteenth letter in the list, so proline is residue 13.
	Atom *cd = g.atomByIdName(ResidueId(13), "CD");
	Atom *n = g.atomByIdName(ResidueId(13), "N");
	ASSERT_NE(cd, nullptr);
	ASSERT_NE(n, nullptr);
	ASSERT_EQ(cd->code(), "PRO");
	BondLength *closure = cd->findBondLength(cd, n);
	ASSERT_NE(closure, nullptr) << "the proline ring is bonded";
	EXPECT_NEAR(glm::length(cd->derivedPosition() - n->derivedPosition()), closure->length(),
	            0.02);

	/* The chain starts extended: phi -60, psi 150, peptide bonds trans. */
	auto torsion = [&g](int r0, const char *a, int r1, const char *b, int r2, const char *c,
	                    int r3, const char *d) {
		glm::vec3 p[4] = {g.atomByIdName(ResidueId(r0), a)->derivedPosition(),
		                  g.atomByIdName(ResidueId(r1), b)->derivedPosition(),
		                  g.atomByIdName(ResidueId(r2), c)->derivedPosition(),
		                  g.atomByIdName(ResidueId(r3), d)->derivedPosition()};
		return measure_bond_torsion(p);
	};
	// Phenylalanine and proline. Both have a neighbour on either side, which the torsions need for
	// C of r - 1 and N of r + 1.
	for (int r : {5, 13})
	{
		EXPECT_NEAR(torsion(r - 1, "C", r, "N", r, "CA", r, "C"), -60, 0.1) << r;
		EXPECT_NEAR(torsion(r, "N", r, "CA", r, "C", r + 1, "N"), 150, 0.1) << r;
		// A trans bond can measure as 180 or -180, so the sign is dropped.
		EXPECT_NEAR(std::fabs(torsion(r, "CA", r, "C", r + 1, "N", r + 1, "CA")), 180, 0.1)
		    << r;
	}
}

TEST(AtomsFromSequence, SkippedResiduesBreakTheChain)
{
	struct Case
	{
		std::vector<std::string> codes;
		size_t peptides;
		const char *why;
	} cases[] =
	{
		{{"ALA", "UNK", "GLY"}, 0, "no bond across UNK"},
		{{"ALA", "GL", "GLY"}, 0, "no bond across a two-letter code"},
		{{"ALA", "GLY", "SER"}, 2, "an unbroken chain"},
		{{"G", "A"}, 0, "one-letter codes build nothing"},
	};
	// A skipped residue must leave a gap: the neighbours of UNK are residues 1 and 3 and must not
	// be joined as if they were adjacent.
	for (const Case &c : cases)
	{
		Built built(c.codes);
		EXPECT_EQ(peptide_bonds(*built.group), c.peptides) << c.why;
	}

	Built broken({"ALA", "UNK", "GLY"});
	// ALA gives N, CA, C, O and CB. GLY gives N, CA, C and O, and its OXT makes five.
	EXPECT_EQ(broken.group->size(), 5u + 5u) << "ALA and GLY, OXT on GLY";
	Built one({"ALA"});
	EXPECT_NE(one.group->firstAtomWithName("OXT"), nullptr) << "the last residue ends the chain";
	// With termini off, even the last residue goes without OXT.
	Built inner({"ALA", "GLY"}, false);
	EXPECT_EQ(inner.group->firstAtomWithName("OXT"), nullptr);
}
