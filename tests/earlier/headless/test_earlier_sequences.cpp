// Sequences, their headers, the dictionary's backbone classes and the
// position table's heading as each edition gives them.
#include "earlier_edition_fixture.h"

#include "core/atoms/GeometryTable.h"
#include "core/data/PositionData.h"
#include "core/entities/Residue.h"
#include "core/entities/ResidueTorsion.h"
#include "core/entities/Sequence.h"
#include "core/entities/TorsionRef.h"
#include "core/files/CifFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// Both editions run through one table of cases. The edition is a shared switch, so each pass turns
// it on, gathers all results into locals and turns it off before the first assertion. A failing
// ASSERT_EQ leaves the function at once and would otherwise leave the switch set for later tests.
TEST(EarlierEdition, SequencesNumberFromOneAndListEveryHeader)
{
	struct Case
	{
		bool earlier;
		int firstNumber;
		// Headers listed when only the main chain is asked for. Five leaves out HB1; six means the
		// earlier edition lists the same names whatever the flag says.
		size_t mainChainNames;
		size_t torsions;
	} cases[] = {
	    {false, 11, 5, 1},
	    {true, 1, 6, 2},
	};
	for (const Case &c : cases)
	{
		set_earlier_edition(c.earlier);
		// The offset of 10 makes the first residue 11 and the fourth 14; the earlier edition
		// ignores it and gives 1 to 4.
		Sequence typed("MQIF", 10);

		// Names C, CA, CB, HB1, N and O, all but HB1 of the main chain;
		// the second torsion runs through a hydrogen.
		Sequence one("A", 0);
		TorsionRef heavy, hydrogen;
		heavy.setDesc("N-CA-C-O");
		hydrogen.setDesc("N-CA-CB-HB1");
		// The two descriptions share N and CA, so eight names give six distinct headers.
		one.residues()[0].addTorsionRef(heavy);
		one.residues()[0].addTorsionRef(hydrogen);
		std::vector<Atom3DPosition> all, main;
		one.addAtomPositionHeaders(all, false);
		one.addAtomPositionHeaders(main, true);
		std::vector<ResidueTorsion> torsions;
		one.addResidueTorsions(torsions);
		set_earlier_edition(false);

		ASSERT_EQ(typed.size(), 4u);
		EXPECT_EQ(typed.residues()[0].id().num, c.firstNumber) << c.earlier;
		EXPECT_EQ(typed.residues()[3].id().num, c.firstNumber + 3) << c.earlier;
		EXPECT_EQ(all.size(), 6u) << c.earlier;
		EXPECT_EQ(main.size(), c.mainChainNames) << c.earlier;
		EXPECT_EQ(torsions.size(), c.torsions) << c.earlier;
	}
}

TEST(EarlierEdition, DictionaryAndTablesKeepTheOlderForms)
{
	std::string path = ::testing::TempDir() + "/earlier_dictionary_"
	                   + std::to_string(getpid()) + ".cif";
	// The unnamed stream is destroyed at the end of this statement, which flushes and closes the
	// file before readDictionary opens it.
	std::ofstream(path) << "data_comp_TST\nloop_\n_chem_comp_atom.comp_id\n"
	                       "_chem_comp_atom.atom_id\n_chem_comp_atom.type_symbol\n"
	                       "_chem_comp_atom.x\n_chem_comp_atom.y\n"
	                       "_chem_comp_atom.z\n_chem_comp_atom.backbone_type\n"
	                       "TST N N 0.0 0.0 0.0 main\n"
	                       "TST CB C 1.5 0.0 0.0 side\n"
	                       "loop_\n_chem_comp_bond.comp_id\n_chem_comp_bond.atom_id_1\n"
	                       "_chem_comp_bond.atom_id_2\n_chem_comp_bond.value_dist\n"
	                       "_chem_comp_bond.value_dist_esd\nTST N CB 1.5 0.02\n";
	struct Case
	{
		bool earlier;
		BackboneType n, cb;
		const char *heading;
	} cases[] = {
	    {false, BackboneType::Main, BackboneType::Side,
	     "atom_id,delta_position_x,delta_position_y,delta_position_z"},
	    {true, BackboneType::Unassigned, BackboneType::Unassigned,
	     "atom_id,position_change(xyz),magnitude"},
	};
	for (const Case &c : cases)
	{
		set_earlier_edition(c.earlier);
		GeometryTable table;
		CifFile::readDictionary(path, &table);
		PositionData positions(0);
		std::string heading = positions.csvFirstLine();
		set_earlier_edition(false);

		// The switch is already off here, so a difference between the editions must come from what
		// readDictionary stored in the table.
		EXPECT_EQ(table.backboneType("TST", "N"), c.n) << c.earlier;
		EXPECT_EQ(table.backboneType("TST", "CB"), c.cb) << c.earlier;
		EXPECT_EQ(heading, c.heading);
	}
	std::remove(path.c_str());
}
