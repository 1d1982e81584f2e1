/*
 * Parses protein files and counts the bond lengths, angles and torsions that reading has put on
 * their atoms, once for each knot level from 0 to 3. The helper returns plain numbers because its
 * file is destroyed on return. The other cases check that atoms handed out by a file keep their
 * bonds after it is gone, and that the standard dictionary can be read and recognised.
 */
#include "core/atoms/Atom.h"
#include "core/atoms/AtomContent.h"
#include "core/atoms/GeometryTable.h"
#include "core/files/CifFile.h"
#include "core/files/PdbFile.h"
#include "files_fixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
struct Counts
{
	size_t lengths, angles, torsions;
};

Counts restraints_of(const std::string &name, int knot)
{
	std::unique_ptr<File> file(File::openUnknown(data_file(name)));
	// Set before parse(), because the restraints are made while the file is read.
	file->setKnot(knot);
	file->parse();
	AtomGroup &g = file->macroAtomGroup();
	return Counts{g.bondLengthCount(), g.bondAngleCount(), g.torsionCount()};
}
}

/* Reading ties the atoms with restraints up to the knot level, from the
 * program-wide dictionary for PDB files and the standard one for mmCIF. */
TEST(Knotting, RestraintsFollowTheKnotLevel)
{
	for (const char *name : {"1a8o.pdb", "1a8o.cif"})
	{
		SCOPED_TRACE(name);
		Counts none = restraints_of(name, 0);
		Counts lengths = restraints_of(name, 1);
		Counts angles = restraints_of(name, 2);
		Counts all = restraints_of(name, 3);

		EXPECT_EQ(none.lengths, 0u);
		// about one bond per atom in a protein chain
		EXPECT_GT(lengths.lengths, 500u);
		EXPECT_EQ(lengths.angles, 0u);
		// Angles outnumber bonds because an atom with three neighbours centres three of them, one
		// for each pair.
		EXPECT_GT(angles.angles, lengths.lengths);
		EXPECT_EQ(angles.torsions, 0u);
		EXPECT_GT(all.torsions, 0u);
		EXPECT_EQ(all.lengths, lengths.lengths);
	}

	EXPECT_EQ(restraints_of("1a8o.pdb", 3).lengths,
	          restraints_of("1a8o.cif", 3).lengths)
	<< "the same atoms are bonded whichever format they came from";
}

TEST(Knotting, HandedOutAtomsKeepTheirRestraints)
{
	std::unique_ptr<File> file(File::openUnknown(data_file("1hpv.pdb")));
	file->parse();
	size_t lengths = file->macroAtomGroup().bondLengthCount();
	// With no bonds at all, the later comparison would pass as 0 == 0.
	ASSERT_GT(lengths, 0u);

	std::unique_ptr<AtomContent> content(file->atoms());
	file.reset();
	EXPECT_EQ(content->bondLengthCount(), lengths);
	EXPECT_TRUE(content->ownsBondstraints());
}

TEST(Knotting, TheStandardDictionaryReadsAsADictionary)
{
	GeometryTable table;
	CifFile::readDictionary(GeometryTable::standardGeometryPath(), &table);
	EXPECT_NEAR(table.length("ALA", "CA", "CB", false), 1.53, 0.02);
	// The mask lets the type carry further bits, but both of these must be set.
	EXPECT_EQ(File::typeUnknown(GeometryTable::standardGeometryPath())
	          & (File::Geometry | File::CompAtoms),
	          File::Geometry | File::CompAtoms);
}
