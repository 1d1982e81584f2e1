/*
 * Puts two atoms of named residues a set distance apart, runs a Knotter with the geometry
 * dictionary, and checks whether one bond with the expected ideal length appears. The table is
 * loaded once and shared, while each case gets a new group, so no bond carries over between cases.
 * The last part puts two SG atoms into a single residue, where no bond may form.
 */
#include "core/atoms/BondLength.h"
#include "core/atoms/GeometryTable.h"
#include "core/atoms/Knotter.h"
#include "atoms_fixtures.h"

#include <gtest/gtest.h>

namespace
{
GeometryTable &dictionary()
{
	static GeometryTable table;
	static bool loaded = false;
	if (!loaded)
	{
		table.loadExtraGeometries(std::vector<std::string>{
			"assets/geometry/standard_geometry.cif"});
		loaded = true;
	}
	return table;
}
}

/* Links of two named residues bond by distance, within 1.4 times their
 * ideal length, and only between the codes and atoms they name. */
TEST(ResidueLinks, BondOnlyTheNamedAtomsOfTheNamedResidues)
{
	struct Case
	{
		const char *code1, *atom1, *code2, *atom2;
		float distance;
		double ideal; // -1: no bond
	};
	// For 2.031 the limit is 1.4 * 2.031, about 2.843, so 2.80 bonds and 2.90 does not; for 1.439
	// it is about 2.015, so 2.10 is too far.
	const Case cases[] = {
		{"CYS", "SG", "CYS", "SG", 2.04f, 2.031},
		{"CYS", "SG", "CYS", "SG", 2.80f, 2.031},
		{"CYS", "SG", "CYS", "SG", 2.90f, -1},
		{"CYS", "SG", "MET", "SD", 2.04f, -1},
		{"ASN", "ND2", "NAG", "C1", 1.45f, 1.439},
		{"NAG", "C1", "ASN", "ND2", 1.45f, 1.439},
		{"ASN", "ND2", "GOL", "C1", 1.45f, -1},
		{"GLN", "NE2", "NAG", "C1", 1.45f, -1},
		{"NAG", "O4", "NAG", "C1", 1.44f, 1.439},
		{"NAG", "O4", "BMA", "C1", 1.44f, 1.439},
		{"BMA", "O4", "NAG", "C1", 1.44f, 1.439},
		{"BMA", "O3", "MAN", "C1", 1.44f, 1.439},
		{"BMA", "O6", "MAN", "C1", 1.44f, 1.439},
		{"MAN", "O2", "MAN", "C1", 1.44f, 1.439},
		{"NAG", "O6", "FUC", "C1", 1.44f, 1.439},
		{"NAG", "O4", "GAL", "C1", 1.44f, 1.439},
		{"NAG", "O3", "NAG", "C1", 1.44f, -1},
		{"FUC", "O4", "NAG", "C1", 1.44f, -1},
		{"NAG", "O4", "NAG", "C1", 2.10f, -1},
	};

	for (const Case &c : cases)
	{
		SCOPED_TRACE(std::string(c.code1) + ":" + c.atom1 + " " + c.code2
		             + ":" + c.atom2 + " at " + std::to_string(c.distance));
		OwnedAtoms f;
		f.add(c.code1, c.atom1, "10", glm::vec3(0.f));
		// Residues 10 and 81 are not neighbours in sequence, so the bond cannot come from chain
		// order.
		f.add(c.code2, c.atom2, "81", glm::vec3(c.distance, 0.f, 0.f));

		Knotter knotter(f.group.get(), &dictionary());
		knotter.setDoAngles(false);
		knotter.knot();

		if (c.ideal < 0)
		{
			EXPECT_EQ(f.group->bondLengthCount(), 0u);
			continue;
		}
		ASSERT_EQ(f.group->bondLengthCount(), 1u);
		// The bond carries the dictionary's length, not the measured one: atoms 2.80 apart still
		// give 2.031.
		EXPECT_NEAR(f.group->bondLength(0)->length(), c.ideal, 1e-6);
	}

	// the same two atoms in one residue are left to the residue's own entry
	OwnedAtoms one;
	one.add("CYS", "SG", "10", glm::vec3(0.f));
	one.add("CYS", "SG", "10", glm::vec3(2.04f, 0.f, 0.f));
	Knotter knotter(one.group.get(), &dictionary());
	knotter.knot();
	EXPECT_EQ(one.group->bondLengthCount(), 0u);
}
