/*
 * Checks how File maps names to flavours, types and reader classes, then how the CIF reader turns
 * its tables into cell, symmetry and reflections. The first tests use mostly names with no file
 * behind them, since the ending alone decides much of the dispatch. The CIF tests join shared text
 * blocks into fixtures and parse them through one helper. The last test follows atoms from a
 * parsed PDB file to their new owner.
 */
#include "core/atoms/Atom.h"
#include "core/atoms/AtomContent.h"
#include "core/files/CifFile.h"
#include "core/files/CsvFile.h"
#include "core/files/FastaFile.h"
#include "core/files/File.h"
#include "core/files/MtzFile.h"
#include "core/files/PdbFile.h"
#include "files_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

TEST(FileKinds, FlavourComesFromTheEndingAlone)
{
	struct Case { const char *name; File::Flavour expected; };
	// The match is a case-blind comparison of the last letters, with no dot required: "notes_pdb"
	// counts as PDB and "model.mmcif" as CIF. Only the very end matters, so "x.pdb.gz" is Other
	// and "x.cif.json" is JSON.
	const Case cases[] = {
		{"A.PDB", File::PDB}, {"model.mmcif", File::CIF},
		{"data.json", File::JSON}, {"x.pdb.gz", File::Other},
		{"seq.fa", File::Other}, {"pdb", File::PDB}, {"notes_pdb", File::PDB},
		{"maps/x.MTZ", File::MTZ}, {"meta.csv", File::CSV},
		{"s.fasta", File::FASTA}, {"x.ent", File::Other}, {"", File::Other},
		{"x.cif.json", File::JSON},
	};

	for (const Case &c : cases)
	{
		EXPECT_EQ(File::flavour(c.name), c.expected) << c.name;
	}

	// The letters do match here, so the false answer comes from the flavour in the third argument.
	EXPECT_FALSE(File::compare_file_ending("x.pdb", "pdb", File::Other));
	// The name has two letters and the ending three; the comparison must not step back past the
	// start of the name.
	EXPECT_FALSE(File::compare_file_ending("db", "pdb", File::PDB));
}

TEST(FileKinds, DispatchByEnding)
{
	// A mismatched flavour answers before anything is opened.
	EXPECT_EQ(File::typeUnknown("a.pdb", File::CIF), File::Nothing);
	// The ending settles this one, with no such file written by the test; the absent .pdb below
	// yields Nothing instead.
	EXPECT_EQ(File::typeUnknown("s.json"), File::JsonFile);
	EXPECT_EQ(File::typeUnknown("x.txt"), File::Nothing);
	EXPECT_EQ(File::typeUnknown(fixture_dir() + "/absent.pdb"), File::Nothing);

	// JSON is recognised yet refused with an error, whereas an unknown ending gives a null
	// pointer.
	EXPECT_EQ(error_of([] { File::openUnknown("env.json"); }),
	          "Don't load json this way");
	EXPECT_EQ(File::openUnknown("notes.txt"), nullptr);

	// openUnknown returns a raw pointer that the caller must own. These names have no fixture
	// behind them, so making a reader does not require the file to exist.
	std::unique_ptr<File> mtz(File::openUnknown("a.mtz"));
	EXPECT_NE(dynamic_cast<MtzFile *>(mtz.get()), nullptr);
	std::unique_ptr<File> pdb(File::openUnknown("a.pdb"));
	std::unique_ptr<File> cif(File::openUnknown("a.cif"));
	EXPECT_NE(dynamic_cast<PdbFile *>(pdb.get()), nullptr);
	EXPECT_NE(dynamic_cast<CifFile *>(cif.get()), nullptr);
	EXPECT_EQ(pdb->filename(), "a.pdb");

	std::unique_ptr<File> csv(File::openUnknown("meta.csv"));
	EXPECT_NE(dynamic_cast<CsvFile *>(csv.get()), nullptr);
	std::unique_ptr<File> fasta(File::openUnknown("seq.fasta"));
	EXPECT_NE(dynamic_cast<FastaFile *>(fasta.get()), nullptr);
	EXPECT_EQ(File::typeUnknown(fixture_dir() + "/absent.csv"), File::Nothing);

	// Unlike openUnknown, which returns null for an unknown ending, loadUnknown throws.
	EXPECT_NE(error_of([] { File::loadUnknown("model.xyz"); })
	          .find("model.xyz"), std::string::npos)
	<< "loading a file of unknown kind is refused by name";
}

namespace
{
// Writes the text to a fixture and returns the reader already parsed; a parse error passes
// straight on to the calling test.
std::unique_ptr<CifFile> cif_with(const std::string &name,
                                  const std::string &text)
{
	std::unique_ptr<CifFile> file(new CifFile(write_fixture(name, text)));
	file->setKnot(0);
	file->parse();
	return file;
}

// All six cell keys are present but length_c has no known value, which separates having a cell
// from having six numbers.
const char cell_block[] = "data_a\n_cell.length_a 10\n_cell.length_b 20\n"
"_cell.length_c ?\n_cell.angle_alpha 90\n_cell.angle_beta 90\n"
"_cell.angle_gamma 90\n";

// The rows cover an index written as 3.0, the three status letters o, f and F, and a last row
// whose amplitude is unknown.
const char refl_loop[] = "loop_\n_refln.index_h\n_refln.index_k\n"
"_refln.index_l\n_refln.status\n_refln.F_meas_au\n_refln.F_meas_sigma_au\n"
"1 2 3.0 o 10.5 0.5\n2 0 0 f 4.0 0.2\n3 1 1 F 5.0 0.3\n0 0 4 o ? ?\n";
}

TEST(FileKinds, CellAndSpaceGroupFromKeyValuePairs)
{
	std::unique_ptr<CifFile> file = cif_with("cell.cif", std::string(cell_block)
	+ "_symmetry.space_group_name_H-M 'P 21 21 21'\n"
	"_symmetry.Int_Tables_number 19(1)\n" + refl_loop);

	// True although one length is a question mark: the presence of the six keys is what counts.
	ASSERT_TRUE(file->hasUnitCell());
	std::array<double, 6> cell = file->unitCell();
	EXPECT_DOUBLE_EQ(cell[0], 10);
	EXPECT_TRUE(std::isnan(cell[2])) << "a question mark is no number";
	EXPECT_EQ(file->spaceGroupName(), "P 21 21 21");
	// The bracketed uncertainty in 19(1) is dropped, leaving 19.
	EXPECT_EQ(file->spaceGroupNum(), 19);

	// Only one of the six cell keys is given and no group number, so there is no cell and the
	// number falls back to -1.
	std::unique_ptr<CifFile> partial = cif_with("partial.cif",
	"data_a\n_cell.length_a 10\n_symmetry.space_group_name_H-M P1\n"
	+ std::string(refl_loop));
	EXPECT_FALSE(partial->hasUnitCell());
	EXPECT_EQ(error_of([&] { partial->unitCell(); }),
	          "Requested non-existent unit cell");
	EXPECT_EQ(partial->spaceGroupNum(), -1);

	std::unique_ptr<CifFile> nogroup = cif_with("nogroup.cif",
	std::string(cell_block) + refl_loop);
	EXPECT_NE(error_of([&] { nogroup->spaceGroupName(); }).find("nogroup.cif"),
	          std::string::npos) << "a runtime error, not a map look-up error";
}

TEST(FileKinds, ReflectionLoopsOfMmcif)
{
	std::unique_ptr<CifFile> file = cif_with("refl.cif",
	std::string(cell_block) + "_symmetry.space_group_name_H-M 'P 1'\n"
	+ refl_loop);

	const std::vector<Reflection> &r = file->reflections();
	ASSERT_EQ(r.size(), 3u) << "the row without an amplitude is skipped";
	// The text "3.0" is accepted as the whole number 3.
	EXPECT_EQ(r[0].l, 3);
	EXPECT_FLOAT_EQ(r[0].f, 10.5f);
	EXPECT_FLOAT_EQ(r[0].sigf, 0.5f);
	EXPECT_FALSE(r[0].free);
	EXPECT_TRUE(r[1].free);
	EXPECT_FALSE(r[2].free) << "only a lower-case f marks the free set";
	// The loop has no phase column, so phi stays at zero.
	EXPECT_EQ(r[0].phi, 0.f);

	// The types are bit flags, and one file can report several at once.
	EXPECT_EQ(file->cursoryLook(),
	          File::Reflections | File::UnitCell | File::Symmetry);
}

TEST(FileKinds, CursoryLookOfCifNeedsWholeTablesAndKeys)
{
	struct Case { const char *name; std::string text; File::Type expected; };
	// Each text falls just short of a full set or just meets one: the sigma column is absent, a
	// group number alone is enough for symmetry, and five cell keys are not a cell. The unclosed
	// quote must end in Nothing, not an exception.
	const Case cases[] = {
		{"no_sigma.cif", "data_a\nloop_\n_refln.index_h\n_refln.index_k\n"
		 "_refln.index_l\n_refln.status\n_refln.f_meas_au\n1 1 1 o 3\n",
		 File::Nothing},
		{"int_only.cif", "data_a\n_symmetry.Int_Tables_number 4\n",
		 File::Symmetry},
		{"five_cell.cif", "data_a\n_cell.length_a 1\n_cell.length_b 1\n"
		 "_cell.length_c 1\n_cell.angle_alpha 90\n_cell.angle_beta 90\n",
		 File::Nothing},
		{"broken.cif", "data_a\nloop_\n_a.b\n'open\n", File::Nothing},
	};

	for (const Case &c : cases)
	{
		// No parse() beforehand: the look reads the file by itself.
		CifFile file(write_fixture(c.name, c.text));
		EXPECT_EQ(file.cursoryLook(), c.expected) << c.name;
	}
}

TEST(FileKinds, LaterBlocksReplaceEarlierItems)
{
	std::unique_ptr<CifFile> file = cif_with("blocks.cif",
	"data_a\n_cell.length_a 10\ndata_b\n_cell.length_a 12\n"
	+ std::string(refl_loop));
	// Values from all data blocks share one map, so the 12 of data_b overwrites the 10 of data_a.
	EXPECT_EQ(file->values().at("_cell.length_a"), "12");
}

TEST(FileKinds, AtomsAreHandedOutOnceWithTheirOwnership)
{
	std::unique_ptr<File> file(File::openUnknown(data_file("2k39_truncated.pdb")));
	file->setKnot(0);
	file->parse();
	// Taken before atoms(), which hands the atoms over and can be called only once.
	size_t count = file->atomCount();

	// The caller owns the returned content, hence the unique_ptr.
	std::unique_ptr<AtomContent> content(file->atoms());
	EXPECT_EQ(content->size(), count);
	ASSERT_EQ(content->chains().size(), 1u);
	EXPECT_NE(content->chain("A"), nullptr);
	EXPECT_NE(error_of([&] { file->atoms(); }).find("already been handed out"),
	          std::string::npos);

	// The content keeps its atoms after the file has gone.
	file.reset();
	// Reading an atom after the reset would touch freed memory if the file still owned it.
	EXPECT_EQ((*content)[0]->atomName(), "N");
}
