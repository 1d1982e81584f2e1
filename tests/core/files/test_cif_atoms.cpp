/*
 * Writes small mmCIF texts to fixture files, reads them with CifFile and compares the resulting
 * atoms with the rows. The cases cover finding columns by tag, folding conformers and later models
 * into one atom, refusing a loop that lacks a column, and naming the file in errors from bad
 * cells. Tests that expect a good read go through read_cif(), while those that expect parse() to
 * throw build the CifFile themselves, so that it can still be questioned afterwards.
 */
#include "core/atoms/Atom.h"
#include "core/files/CifFile.h"
#include "files_fixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The caller owns the returned file and must keep it while using the group from macroAtomGroup(),
// which the tests hold by reference.
std::unique_ptr<CifFile> read_cif(const std::string &name,
                                  const std::string &text)
{
	std::unique_ptr<CifFile> file(new CifFile(write_fixture(name, text)));
	// Set before parse(); the ligand test in test_cif_restraints.cpp that wants bonds made leaves
	// this call out.
	file->setKnot(0);
	file->parse();
	return file;
}
}

TEST(CifAtoms, MinimalLoopInAnyColumnOrder)
{
	// The twelve columns, shuffled, in mixed case, with others between.
	std::unique_ptr<CifFile> file = read_cif("minimal.cif", R"(data_x
loop_
_atom_site.Cartn_y
_atom_site.label_alt_id
_atom_site.group_PDB
_atom_site.extra
_atom_site.id
_atom_site.type_symbol
_atom_site.label_atom_id
_atom_site.label_comp_id
_atom_site.label_asym_id
_atom_site.Cartn_x
_atom_site.Cartn_z
_atom_site.occupancy
_atom_site.B_iso_or_equiv
2.0 . HETATM q 12.7 C "C1'" LIG A 1.0 3.0 -0.5 20.0
5.0 . hetatm q 13 O O2 LIG A 4.0 6.0 1.0 21.0
)");
	AtomGroup &atoms = file->macroAtomGroup();
	ASSERT_EQ(atoms.size(), 2u);
	EXPECT_EQ(atoms[0]->atomName(), "C1'");
	// The id 12.7 is cut to 12, not rounded to 13.
	EXPECT_EQ(atoms[0]->atomNum(), 12);
	EXPECT_TRUE(atoms[0]->isHetatm());
	EXPECT_FALSE(atoms[1]->isHetatm()) << "only HETATM in capitals";
	// The row gives -0.5, so a negative occupancy comes out as zero.
	EXPECT_FLOAT_EQ(atoms[0]->occupancy(), 0.f);
	// Cartn_y is the first column here, so reading by position instead of by tag would fail.
	EXPECT_FLOAT_EQ(atoms[0]->initialPosition().y, 2.f);
	// With no auth_asym_id column the chain comes from label_asym_id.
	EXPECT_EQ(atoms[0]->chain(), "A");
	EXPECT_EQ(file->cursoryLook(), File::MacroAtoms);
}

TEST(CifAtoms, ConformersResiduesAndModels)
{
	std::unique_ptr<CifFile> file = read_cif("full.cif", R"(data_x
loop_
_atom_site.group_PDB
_atom_site.id
_atom_site.type_symbol
_atom_site.label_atom_id
_atom_site.label_alt_id
_atom_site.label_comp_id
_atom_site.label_asym_id
_atom_site.label_seq_id
_atom_site.pdbx_PDB_ins_code
_atom_site.Cartn_x
_atom_site.Cartn_y
_atom_site.Cartn_z
_atom_site.occupancy
_atom_site.B_iso_or_equiv
_atom_site.auth_seq_id
_atom_site.auth_asym_id
_atom_site.pdbx_PDB_model_num
ATOM 1 N N  . SER C 1 ? 1.0 0 0 1.0 10 52 A 1
ATOM 2 C CA . SER C 1 ? 2.0 0 0 1.0 10 52 A 1
ATOM 3 N N  . GLY C 2 A 3.0 0 0 1.0 10 52 A 1
ATOM 4 C CB B SER C 1 ? 4.0 0 0 0.4 12 52 A 1
ATOM 5 C CB A SER C 1 ? 4.5 0 0 0.6 11 52 A 1
HETATM 6 O O . HOH D . ? 9.0 0 0 1.0 30 301 A 1
ATOM 7 N N  . SER C 1 ? 1.5 0 0 1.0 10 52 A 2
ATOM 8 N N  . SER C 1 ? 1.7 0 0 1.0 10 52 A 3
)");
	AtomGroup &atoms = file->macroAtomGroup();
	// Eight rows make five atoms: rows 4 and 5 are two conformers of one CB, and rows 7 and 8
	// repeat the first N in models 2 and 3.
	ASSERT_EQ(atoms.size(), 5u);

	// Author numbering and chains; the insertion code tells 52A from 52.
	EXPECT_EQ(atoms[0]->desc(), "A-SER52:N");
	// A question mark for the insertion code is held as one blank, not as an empty string.
	EXPECT_EQ(atoms[0]->residueId().insert, " ");
	EXPECT_EQ(atoms[2]->residueId().num, 52);
	EXPECT_EQ(atoms[2]->residueId().insert, "A");
	// The water has no label_seq_id, so 301 can come only from auth_seq_id; its chain is likewise
	// the author's A and not the label's D.
	EXPECT_EQ(atoms[4]->residueId().num, 301);
	EXPECT_EQ(atoms[4]->chain(), "A");

	// A side chain whose B conformer comes first is kept, with both.
	Atom *cb = atoms[3];
	EXPECT_EQ(cb->atomName(), "CB");
	// The first row read sets the initial position: B at 4.0, although A at 4.5 has the higher
	// occupancy.
	EXPECT_FLOAT_EQ(cb->initialPosition().x, 4.0f);
	ASSERT_EQ(cb->conformers().size(), 2u);
	EXPECT_FLOAT_EQ(cb->conformers()["A"].pos.ave.x, 4.5f);
	EXPECT_FLOAT_EQ(cb->conformers()["A"].occupancy, 0.6f);

	// Later models become positions of the first model's atoms.
	EXPECT_EQ(file->modelPositionCount(), 2u);
	EXPECT_FLOAT_EQ(atoms[0]->otherPositions()["model 2"].pos.ave.x, 1.5f);
	EXPECT_FLOAT_EQ(atoms[0]->otherPositions()["model 3"].pos.ave.x, 1.7f);
}

TEST(CifAtoms, LoopsMissingAColumnAreNotAtoms)
{
	// Eleven of the twelve columns are present; occupancy is the one left out.
	std::string text = R"(data_x
loop_
_atom_site.group_PDB
_atom_site.id
_atom_site.type_symbol
_atom_site.label_atom_id
_atom_site.label_alt_id
_atom_site.label_comp_id
_atom_site.label_asym_id
_atom_site.Cartn_x
_atom_site.Cartn_y
_atom_site.Cartn_z
_atom_site.B_iso_or_equiv
ATOM 1 N N . SER A 1.0 0 0 10
)";
	CifFile file(write_fixture("no_occupancy.cif", text));
	// The look works from the path alone, before parse() has run.
	EXPECT_EQ(file.cursoryLook(), File::Nothing);
	file.setKnot(0);
	EXPECT_NE(error_of([&] { file.parse(); }).find("no_occupancy.cif"),
	          std::string::npos);
	EXPECT_EQ(file.atomCount(), 0u);
}

TEST(CifAtoms, SetterErrorsNameTheFile)
{
	struct Case { const char *row; const char *says; };
	const Case cases[] = {
		{"ATOM 1 ? N . SER A 1 0 0 1 10", "non-alphabetical element ?"},
		{"ATOM x C N . SER A 1 0 0 1 10", "negative atom number"},
		{"ATOM -3 C N . SER A 1 0 0 1 10", "negative atom number"},
	};

	for (const Case &c : cases)
	{
		// The header is complete, so each row fails for its one bad cell and not for a missing
		// column.
		std::string text = std::string("data_x\nloop_\n_atom_site.group_PDB\n"
		"_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
		"_atom_site.label_alt_id\n_atom_site.label_comp_id\n"
		"_atom_site.label_asym_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
		"_atom_site.Cartn_z\n_atom_site.occupancy\n_atom_site.B_iso_or_equiv\n")
		+ c.row + "\n";
		CifFile file(write_fixture("setter.cif", text));
		file.setKnot(0);
		std::string message = error_of([&] { file.parse(); });
		// An id that is no number, x, is reported with the same words as the negative id -3.
		EXPECT_NE(message.find(c.says), std::string::npos) << message;
		EXPECT_NE(message.find("setter.cif"), std::string::npos) << message;
	}
}
