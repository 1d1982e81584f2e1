/*
 * Parses the standard dictionary once, filling a shared geometry table with restraints and an atom
 * group with ideal coordinates. Atoms are grouped by residue code, and each pair with a tabulated
 * length is measured. Those pairs build a neighbour map, from which every angle around a central
 * atom is then measured.
 */
#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/GeometryTable.h"
#include "core/files/CifFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

/* The ideal coordinates of every entry of the standard dictionary meet the
 * entry's own bonds (to 0.02 A or 1.5 esd) and the angles between them (to
 * 3 deg or 1.5 esd), as the generator checks; and the residues deposits
 * hold besides the amino acids are there. */
TEST(StandardDictionary, IdealCoordinatesMeetEveryEntrysRestraints)
{
	const std::string path = "assets/geometry/standard_geometry.cif";
	GeometryTable table;
	CifFile file(path);
	// The table must be attached before parse(), because every lookup below reads this local
	// table.
	file.setSharedTable(&table);
	file.setKnot(0);
	file.parse();

	std::map<std::string, std::vector<Atom *>> entries;
	AtomGroup &atoms = file.compAtomGroup();
	for (size_t i = 0; i < atoms.size(); i++)
	{
		entries[atoms[i]->code()].push_back(atoms[i]);
	}

	for (const char *code : {"NAG", "BMA", "MAN", "FUC", "GAL", "SO4", "PO4",
	                         "GOL", "EDO", "ACT", "PEG", "CL", "NA", "K", "MG",
	                         "CA", "ZN", "MN", "FE", "HEM", "ADP", "ATP",
	                         "NAD", "FAD", "HOH"})
	{
		// count() leaves the map alone; operator[] would insert an empty entry for a missing code.
		EXPECT_TRUE(entries.count(code)) << code;
	}

	size_t bonds = 0, angles = 0;
	for (auto &entry : entries)
	{
		const std::string &code = entry.first;
		std::vector<Atom *> &list = entry.second;
		std::map<Atom *, std::vector<Atom *>> bonded;

		for (size_t i = 0; i < list.size(); i++)
		{
			for (size_t j = i + 1; j < list.size(); j++)
			{
				Atom *a = list[i], *b = list[j];
				// The table alone decides what is bonded: a pair without a length is skipped,
				// however close its atoms are.
				if (!table.lengthExists(code, a->atomName(), b->atomName()))
				{
					continue;
				}
				bonds++;
				// Recorded both ways, so either atom can be the centre of an angle.
				bonded[a].push_back(b);
				bonded[b].push_back(a);
				double ideal = table.length(code, a->atomName(),
				                            b->atomName(), false);
				double esd = table.length_stdev(code, a->atomName(),
				                                b->atomName());
				double d = glm::length(a->initialPosition()
				                       - b->initialPosition());
				// An esd of 0.01 gives 0.015, so the 0.02 floor applies; an esd of 0.03 allows
				// 0.045.
				EXPECT_LE(std::fabs(d - ideal), std::max(0.02, 1.5 * esd) + 1e-3)
				<< code << " " << a->atomName() << "-" << b->atomName();
			}
		}

		for (auto &centre : bonded)
		{
			Atom *b = centre.first;
			std::vector<Atom *> &ns = centre.second;
			for (size_t i = 0; i < ns.size(); i++)
			{
				for (size_t j = i + 1; j < ns.size(); j++)
				{
					Atom *a = ns[i], *c = ns[j];
					GeometryTable::Value v;
					v = table.angle_value(code, a->atomName(), b->atomName(),
					                      c->atomName(), false);
					// A negative mean counts as a missing angle and ends the test, as there is
					// nothing to compare with.
					ASSERT_GE(v.mean, 0) << code << " " << a->atomName() << "-"
					<< b->atomName() << "-" << c->atomName();
					angles++;
					glm::vec3 u = glm::normalize(a->initialPosition()
					                             - b->initialPosition());
					glm::vec3 w = glm::normalize(c->initialPosition()
					                             - b->initialPosition());
					// Rounding can push the dot product just past 1, where acos gives NaN.
					double cosine = std::max(-1.f, std::min(1.f, glm::dot(u, w)));
					double angle = std::acos(cosine) * 180 / M_PI;
					EXPECT_LE(std::fabs(angle - v.mean),
					          std::max(3.0, 1.5 * v.stdev) + 0.05)
					<< code << " " << a->atomName() << "-" << b->atomName()
					<< "-" << c->atomName();
				}
			}
		}
	}

	// Without these floors an empty or barely read dictionary would pass, since the loops would
	// check nothing.
	EXPECT_GT(bonds, 800u);
	EXPECT_GT(angles, 1400u);
}
