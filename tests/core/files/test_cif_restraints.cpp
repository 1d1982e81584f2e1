/*
 * Feeds restraint dictionaries to CifFile and checks what reaches a GeometryTable or the monomer
 * atom group. Most tests call the static readDictionary(), which fills a table handed in by the
 * caller, and then query that table by monomer code and atom names. Others parse a CifFile object
 * and inspect compAtomGroup(), where the bonds and angles built from the restraints can be seen.
 * Together they pin down how gaps are treated: an absent value is tolerated and has a defined
 * answer, whereas a damaged file throws and leaves the table as it was.
 */
#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/BondAngle.h"
#include "core/atoms/BondLength.h"
#include "core/atoms/GeometryTable.h"
#include "core/files/CifFile.h"
#include "files_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
// The odd spellings are deliberate test input: Main beside main, quoted names, 1.523(4), a period
// of 2.7 and a quoted link id. The torsion names O and the chirality names C, neither of which is
// in the TST atom loop, so restraints must not depend on their atoms being listed. The second
// block, SEC, has no backbone column and shows that reading goes on past the first data block.
const char dictionary[] = R"(data_comp_TST
loop_
_chem_comp_atom.comp_id
_chem_comp_atom.atom_id
_chem_comp_atom.type_symbol
_chem_comp_atom.x
_chem_comp_atom.y
_chem_comp_atom.z
_chem_comp_atom.backbone_type
TST N  N 0.0 0.0 0.0 main
TST CA C 1.458 0.0 0.0 Main
TST "C1'" C 2.0 1.4 0.0 side
loop_
_chem_comp_bond.comp_id
_chem_comp_bond.atom_id_1
_chem_comp_bond.atom_id_2
_chem_comp_bond.value_dist
_chem_comp_bond.value_dist_esd
TST N CA 1.458 0.019
TST CA "C1'" 1.523(4) 0.02
loop_
_chem_comp_angle.comp_id
_chem_comp_angle.atom_id_1
_chem_comp_angle.atom_id_2
_chem_comp_angle.atom_id_3
_chem_comp_angle.value_angle
_chem_comp_angle.value_angle_esd
TST N CA "C1'" 110.5 1.5
loop_
_chem_comp_tor.comp_id
_chem_comp_tor.id
_chem_comp_tor.atom_id_1
_chem_comp_tor.atom_id_2
_chem_comp_tor.atom_id_3
_chem_comp_tor.atom_id_4
_chem_comp_tor.value_angle
_chem_comp_tor.value_angle_esd
_chem_comp_tor.period
TST chi1 N CA "C1'" O -60.0 15.0 2.7
loop_
_chem_comp_chir.comp_id
_chem_comp_chir.id
_chem_comp_chir.atom_id_centre
_chem_comp_chir.atom_id_1
_chem_comp_chir.atom_id_2
_chem_comp_chir.atom_id_3
_chem_comp_chir.volume_sign
TST chir_01 CA N "C1'" C negativ
loop_
_chem_link_bond.link_id
_chem_link_bond.atom_1_comp_id
_chem_link_bond.atom_id_1
_chem_link_bond.atom_2_comp_id
_chem_link_bond.atom_id_2
_chem_link_bond.value_dist
_chem_link_bond.value_dist_esd
"TRANS" 1 C 2 N 1.329 0.014
loop_
_chem_link_angle.link_id
_chem_link_angle.atom_1_comp_id
_chem_link_angle.atom_id_1
_chem_link_angle.atom_2_comp_id
_chem_link_angle.atom_id_2
_chem_link_angle.atom_3_comp_id
_chem_link_angle.atom_id_3
_chem_link_angle.value_angle
_chem_link_angle.value_angle_esd
TRANS 1 CA 1 C 2 N 116.2 2.0
data_comp_SEC
loop_
_chem_comp_atom.comp_id
_chem_comp_atom.atom_id
_chem_comp_atom.type_symbol
_chem_comp_atom.x
_chem_comp_atom.y
_chem_comp_atom.z
SEC O O 0.0 0.0 1.2
)";
}

TEST(CifRestraints, EveryLoopReachesTheDictionary)
{
	std::string path = write_fixture("restraints.cif", dictionary);
	GeometryTable table;
	CifFile::readDictionary(path, &table);

	EXPECT_NEAR(table.length("TST", "N", "CA", false), 1.458, 1e-6);
	// Asked for as C1' to CA although the file lists CA first, so a length must be found from
	// either end.
	EXPECT_NEAR(table.length("TST", "C1'", "CA", false), 1.523, 1e-6)
	<< "uncertainty in parentheses dropped, quotes taken off atom names";
	EXPECT_NEAR(table.angle("TST", "N", "CA", "C1'", false), 110.5, 1e-5);
	// Its row has the period 2.7; a fraction does not get the row refused, unlike the negative and
	// huge periods further down.
	EXPECT_NEAR(table.torsion("TST", "N", "CA", "C1'", "O"), -60.0, 1e-5);
	// The neighbours are given in the order of the file, N, C1', C, for which negativ means -1.
	EXPECT_EQ(table.chirality("TST", "CA", "N", "C1'", "C"), -1);
	// Links are looked up by link id and atom names alone, without the residue positions 1 and 2
	// of the file.
	EXPECT_NEAR(table.checkLengthLinks("TRANS", "C", "N"), 1.329, 1e-6)
	<< "link id stored without its double quotes";
	EXPECT_NEAR(table.checkAngleLinks("TRANS", "CA", "C", "N").mean,
	            116.2, 1e-5);

	EXPECT_EQ(table.backboneType("TST", "N"), BackboneType::Main);
	EXPECT_EQ(table.backboneType("TST", "CA"), BackboneType::Unassigned)
	<< "backbone classes are matched exactly: Main is not main";
	EXPECT_EQ(table.backboneType("TST", "C1'"), BackboneType::Side);
}

TEST(CifRestraints, MonomerAtomsAreNumberedAcrossLoops)
{
	std::string path = write_fixture("monomers.cif", dictionary);
	CifFile file(path);
	file.setKnot(0);
	file.parse();

	AtomGroup &atoms = file.compAtomGroup();
	ASSERT_EQ(atoms.size(), 4u);
	// TST holds atoms 1 to 3 and the O of SEC becomes 4: the count runs on over the second data
	// block and does not restart at 1.
	for (int i = 0; i < 4; i++)
	{
		EXPECT_EQ(atoms[i]->atomNum(), i + 1);
	}

	EXPECT_EQ(atoms[2]->atomName(), "C1'");
	EXPECT_EQ(atoms[3]->code(), "SEC");
	EXPECT_FLOAT_EQ(atoms[3]->initialPosition().z, 1.2f);
	EXPECT_EQ(atoms[0]->elementSymbol(), "N");

	// Only the first loop has the backbone column the look asks for.
	EXPECT_EQ(file.cursoryLook(), File::Geometry | File::CompAtoms);
}

TEST(CifRestraints, VolumeSignsFollowTheirFirstLetters)
{
	struct Case { const char *sign; int expected; };
	// Case does not matter and the shortened positiv is enough. Both and the question mark give 0,
	// which is also the answer when no chirality is stored, as the sketchy ligand test below
	// shows.
	const Case cases[] = {
		{"positiv", 1}, {"POSITIVE", 1}, {"negativ", -1}, {"both", 0}, {"?", 0},
	};

	for (const Case &c : cases)
	{
		std::string text = std::string("data_x\nloop_\n"
		"_chem_comp_chir.comp_id\n_chem_comp_chir.atom_id_centre\n"
		"_chem_comp_chir.atom_id_1\n_chem_comp_chir.atom_id_2\n"
		"_chem_comp_chir.atom_id_3\n_chem_comp_chir.volume_sign\n"
		"ALA CA N C CB ") + c.sign + "\n";
		// A new table for each sign, so that the result of an earlier round cannot answer for this
		// one.
		GeometryTable table;
		CifFile::readDictionary(write_fixture("chiral.cif", text), &table);
		EXPECT_EQ(table.chirality("ALA", "CA", "N", "C", "CB"), c.expected)
		<< c.sign;
	}
}

// Read as a question mark is: the value is absent (the table's stand-in
// length answers for it) and every other row is kept.
TEST(CifRestraints, AValueThatIsNotANumberIsKeptAsNaNAndTheRestIsRead)
{
	const std::string head = "data_x\nloop_\n_chem_comp_bond.comp_id\n"
	"_chem_comp_bond.atom_id_1\n_chem_comp_bond.atom_id_2\n"
	"_chem_comp_bond.value_dist\n_chem_comp_bond.value_dist_esd\n";
	// Two tables read from files that differ in one cell, 1x80 against a question mark, so that
	// their answers can be compared directly.
	GeometryTable unreadable, marked;
	EXPECT_NO_THROW(CifFile::readDictionary(write_fixture("unreadable_value.cif",
	    head + "NEW N CA 1x80 0.02\nNEW CA C 1.52 0.02\n"), &unreadable));
	CifFile::readDictionary(write_fixture("marked_value.cif",
	    head + "NEW N CA ? 0.02\nNEW CA C 1.52 0.02\n"), &marked);
	// NaN never equals NaN, so this also proves that length() gives a real number for the absent
	// value and does not hand out the stored NaN.
	EXPECT_DOUBLE_EQ(unreadable.length("NEW", "N", "CA", false),
	                 marked.length("NEW", "N", "CA", false));
	// This row follows the unreadable one, so reading has to carry on after it.
	EXPECT_NEAR(unreadable.length("NEW", "CA", "C", false), 1.52, 1e-6);
}

TEST(CifRestraints, MonomerLoopWithoutCoordinatesStillGivesRestraints)
{
	// Monomer-library entries often list atoms without ideal coordinates.
	std::string path = write_fixture("nocoords.cif", R"(data_comp_GLY
loop_
_chem_comp_atom.comp_id
_chem_comp_atom.atom_id
_chem_comp_atom.type_symbol
GLY N N
GLY CA C
loop_
_chem_comp_bond.comp_id
_chem_comp_bond.atom_id_1
_chem_comp_bond.atom_id_2
_chem_comp_bond.value_dist
_chem_comp_bond.value_dist_esd
GLY N CA 1.456 0.015
)");
	GeometryTable table;
	CifFile::readDictionary(path, &table);
	// The atom loop above has no x, y or z, and that must not cost the file its bonds.
	EXPECT_NEAR(table.length("GLY", "N", "CA", false), 1.456, 1e-6);
}

/* Damaged dictionaries: each is refused with a message naming the file,
 * and the dictionary keeps exactly what it had, even when the damage comes
 * after loops that read well. */
TEST(CifRestraints, DamagedDictionariesAreRefusedAndChangeNothing)
{
	// Put in front of the damage in several cases. The NEW row reads well, so a reader that filled
	// the table as it went along would leave NEW behind.
	const char good_bonds[] = "data_x\nloop_\n_chem_comp_bond.comp_id\n"
	"_chem_comp_bond.atom_id_1\n_chem_comp_bond.atom_id_2\n"
	"_chem_comp_bond.value_dist\n_chem_comp_bond.value_dist_esd\n"
	"NEW N CA 1.40 0.02\n";

	// The tags end with the period, so each row appended below supplies a code, four atoms, angle,
	// esd and period in that order.
	const std::string torsion_tags = "loop_\n"
	"_chem_comp_tor.comp_id\n_chem_comp_tor.atom_id_1\n"
	"_chem_comp_tor.atom_id_2\n_chem_comp_tor.atom_id_3\n"
	"_chem_comp_tor.atom_id_4\n_chem_comp_tor.value_angle\n"
	"_chem_comp_tor.value_angle_esd\n_chem_comp_tor.period\n";

	struct Case { const char *name; std::string text; const char *says; };
	// The value 1e300 fits a double but not a float, whose limit is about 3.4e38, hence the range
	// error. The binary text is built with its length, 16, because a plain literal would end at
	// the first NUL byte.
	const Case cases[] = {
		// its only restraint loop lacks a column, so nothing is left
		{"no_esd.cif", "data_x\nloop_\n_chem_comp_bond.comp_id\n"
		 "_chem_comp_bond.atom_id_1\n_chem_comp_bond.atom_id_2\n"
		 "_chem_comp_bond.value_dist\nNEW N CA 1.40\n",
		 "holds no bond"},
		{"huge_period.cif", std::string(good_bonds) + torsion_tags
		 + "NEW N CA C O 180 10 1e30\n", "out of range (1e30)"},
		{"negative_period.cif", std::string(good_bonds) + torsion_tags
		 + "NEW N CA C O 180 10 -3\n", "out of range (-3)"},
		{"beyond_single.cif", std::string(good_bonds) + torsion_tags
		 + "NEW N CA C O 1e300 10 3\n", "out of range (1e300)"},
		{"garbage.cif", std::string(good_bonds) + "loop_\n_a.b\n\"unclosed\n"
		 "\x01\x02\x03 ;\n", "Could not load file"},
		{"no_loops.cif", "data_x\n_cell.length_a 10\n", "holds no bond"},
		{"binary.cif", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
		 "Could not load file"},
		{"empty.cif", "", "holds no bond"},
		{"bad_element.cif", std::string(good_bonds) + "loop_\n"
		 "_chem_comp_atom.comp_id\n_chem_comp_atom.atom_id\n"
		 "_chem_comp_atom.type_symbol\n_chem_comp_atom.x\n"
		 "_chem_comp_atom.y\n_chem_comp_atom.z\nNEW N ? 0 0 0\n",
		 "non-alphabetical element"},
	};

	// One table serves all the cases, so the OLD length has to survive the whole series of
	// refusals and not just one.
	GeometryTable table;
	table.addGeometryLength("OLD", "N", "CA", 1.45, 0.02, false);

	for (const Case &c : cases)
	{
		std::string path = write_fixture(c.name, c.text);
		// error_of() runs the read and gives back the message, in which both the reason and the
		// file name are then looked for.
		std::string message = error_of([&]()
		{
			CifFile::readDictionary(path, &table);
		});

		EXPECT_NE(message.find(c.says), std::string::npos)
		<< c.name << ": " << message;
		EXPECT_NE(message.find(c.name), std::string::npos)
		<< c.name << ": " << message;
		// Rows that were read before the damage must not show up in the table.
		EXPECT_FALSE(table.hasCode("NEW")) << c.name;
		EXPECT_NEAR(table.length("OLD", "N", "CA", false), 1.45, 1e-9);
	}

	// This path is not written by the test, so the error for a file that cannot be opened must
	// name it too.
	std::string missing = fixture_dir() + "/absent.cif";
	EXPECT_NE(error_of([&]() { CifFile::readDictionary(missing, &table); })
	          .find("absent.cif"), std::string::npos);
}

/* A user's ligand file in the monomer-library layout with "?" esds, values
 * left out, no value_dist_nucleus column and a chiral loop short of a
 * column: read with a warning for that loop, markers stored as absent. */
TEST(CifRestraints, SketchyLigandFileIsReadAndItsGapsAreAbsent)
{
	std::string path = data_file("ligand_unknown_esds.cif");
	GeometryTable table;

	// The warning goes to standard output, so the capture has to start before the read and end
	// before the text is searched.
	testing::internal::CaptureStdout();
	CifFile::readDictionary(path, &table);
	std::string out = testing::internal::GetCapturedStdout();

	EXPECT_NE(out.find("Warning: " + path + ": the _chem_comp_chir loop "
	                   "lacks _chem_comp_chir.volume_sign"), std::string::npos)
	<< out;
	EXPECT_EQ(table.chirality("LG1", "C2", "C1", "C3", "O2"), 0)
	<< "the skipped loop leaves no sign";

	EXPECT_NEAR(table.length("LG1", "C1", "C2", false), 1.52, 1e-6);
	// The bond has a length but its esd is a marker: the gap is kept as NaN while the length
	// beside it stays usable.
	EXPECT_TRUE(std::isnan(table.length_stdev("LG1", "C1", "C2")));
	EXPECT_TRUE(std::isnan(table.length_stdev("LG1", "C2", "H2")))
	<< "a full stop is a marker as a question mark is";
	// The bond itself is known even though it has no value; only its length falls back to the
	// radii, 0.76 + 0.66 = 1.42.
	EXPECT_TRUE(table.lengthExists("LG1", "C2", "O2"));
	EXPECT_NEAR(table.length("LG1", "C2", "O2", false), 0.76 + 0.66, 1e-9)
	<< "a bond without a value reads as the covalent radii of C and O";

	EXPECT_NEAR(table.angle("LG1", "C1", "C2", "C3", false), 110.0, 1e-5);
	EXPECT_TRUE(std::isnan(table.angle_stdev("LG1", "C1", "C2", "C3",
	                                         false)));
	EXPECT_EQ(table.angle("LG1", "C1", "C2", "O2", false), -1)
	<< "an angle without a value is absent";
	EXPECT_NEAR(table.torsion("LG1", "C1", "C2", "O2", "H2"), 180.0, 1e-5);
	// Torsions have a separate existence test, checked here with X in place of the last atom.
	EXPECT_FALSE(table.torsionExists("LG1", "C1", "C2", "O2", "X"));
}

/* Knotting the same ligand: every bond is made, the one without a value
 * too, and no restraint carries a NaN target into the model. */
TEST(CifRestraints, GapsInALigandFileLeaveNoNaNRestraints)
{
	// setKnot(0) is not called here, unlike in the monomer test above, since the bonds and angles
	// made during parse() are what is being checked.
	CifFile file(data_file("ligand_unknown_esds.cif"));
	testing::internal::CaptureStdout();
	file.parse();
	testing::internal::GetCapturedStdout();

	AtomGroup &atoms = file.compAtomGroup();
	ASSERT_EQ(atoms.size(), 5u);

	std::set<std::string> bonded;
	for (BondLength *bl : atoms.bondLengths())
	{
		// A NaN or infinite target fails here, with the bond's description to find it by.
		EXPECT_TRUE(std::isfinite(bl->length())) << bl->desc();
		std::string a = bl->atom(0)->atomName(), b = bl->atom(1)->atomName();
		// The two names are put in alphabetical order, so a bond made as C2 to C1 still counts as
		// C1-C2 whichever way round its atoms are held.
		bonded.insert(std::min(a, b) + "-" + std::max(a, b));
	}
	EXPECT_EQ(bonded, (std::set<std::string>{"C1-C2", "C2-C3", "C2-H2",
	                                         "C2-O2"}));

	// six pairs about C2, less the one without a value
	EXPECT_EQ(atoms.bondAngleCount(), 5u);
	// C2 has four neighbours, which make 4 x 3 / 2 = 6 pairs. C1-C2-O2 has no value, as the test
	// above finds with -1, and no angle is made for it.
	for (BondAngle *ba : atoms.bondAngles())
	{
		EXPECT_TRUE(std::isfinite(ba->angle())) << ba->desc();
	}
}
