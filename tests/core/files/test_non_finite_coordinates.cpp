// A coordinate that is not a finite number refuses the file with a message
// naming it and the line; it is never stored as Inf, NaN or 0.
#include "files_fixtures.h"

#include "core/atoms/Atom.h"
#include "core/files/File.h"

#include <cstdio>
#include <memory>

namespace
{
const char *const PdbLines[] = {
    "ATOM      1  N   GLY A   1      10.000  11.000  12.000  1.00 20.00           N\n",
    "ATOM      2  CA  GLY A   1      11.000  11.500  12.500  1.00 20.00           C\n",
    "HETATM    3  O   HOH A   2      15.000  15.000  15.000  1.00 30.00           O\n",
};

// The third atom's coordinate `k` replaced by `value`, right-justified.
std::string pdb_with(const std::string &value, int k)
{
	std::string text = "REMARK   1 A FIXTURE\n";
	for (int i = 0; i < 3; i++)
	{
		std::string line = PdbLines[i];
		if (i == 2)
		{
			std::string field(8, ' ');
			field.replace(8 - value.size(), value.size(), value);
			line.replace(30 + 8 * k, 8, field);
		}
		text += line;
	}
	return text + "END\n";
}

// The same atoms as mmCIF; the third row is line 19.
std::string cif_with(const std::string &value, int k)
{
	std::string text = "data_x\n#\nloop_\n_atom_site.group_PDB\n_atom_site.id\n"
	                   "_atom_site.type_symbol\n_atom_site.label_atom_id\n"
	                   "_atom_site.label_alt_id\n_atom_site.label_comp_id\n"
	                   "_atom_site.label_asym_id\n_atom_site.label_seq_id\n"
	                   "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
	                   "_atom_site.occupancy\n_atom_site.B_iso_or_equiv\n";
	std::string xyz[3] = {"15.000", "15.000", "15.000"};
	xyz[k] = value;
	text += "ATOM 1 N N . GLY A 1 10.000 11.000 12.000 1 20\n"
	        "ATOM 2 C CA . GLY A 1 11.000 11.500 12.500 1 20\n"
	        "HETATM 3 O O . HOH A 2 " + xyz[0] + " " + xyz[1] + " " + xyz[2] + " 1 30\n";
	return text + "#\n";
}

const char *const CoordinateNames = "xyz";
}

TEST(NonFiniteCoordinates, RefuseTheFileNamingItAndTheLine)
{
	struct Case
	{
		const char *value;
		int coordinate;
	};
	const Case cases[] = {{"1e400", 0}, {"nan", 1}, {"abc", 2}, {"-inf", 0},
	                      {"1e39", 1},  {"?", 2},   {"", 0}};
	for (const char *kind : {"pdb", "cif"})
	{
		for (const Case &c : cases)
		{
			const std::string value = c.value;
			// A blank field is a missing coordinate in a PDB file; mmCIF has
			// no blank values.
			if (value.empty() && std::string(kind) == "cif")
			{
				continue;
			}
			if (value == "?" && std::string(kind) == "pdb")
			{
				continue;
			}
			SCOPED_TRACE(std::string(kind) + " " + CoordinateNames[c.coordinate] + " = \"" + value + "\"");
			const bool pdb = std::string(kind) == "pdb";
			const std::string name = std::string("bad_coordinate.") + kind;
			const std::string path =
			    write_fixture(name, pdb ? pdb_with(value, c.coordinate) : cif_with(value, c.coordinate));

			const std::string what = error_of([&] { delete File::loadUnknown(path); });
			EXPECT_NE(what.find(path + ", line " + (pdb ? "4" : "19")), std::string::npos) << what;
			EXPECT_NE(what.find("finite number"), std::string::npos) << what;
			std::remove(path.c_str());
		}
	}
}

// Numbers in other forms than %8.3f are still numbers.
TEST(NonFiniteCoordinates, OtherWritingsOfFiniteNumbersAreRead)
{
	const char *values[] = {"1.5e1", "  +15", "15.", "-0.0"};
	for (const char *v : values)
	{
		SCOPED_TRACE(v);
		const std::string path = write_fixture("odd_number.pdb", pdb_with(v, 0));
		std::unique_ptr<File> file(File::loadUnknown(path));
		std::remove(path.c_str());
		const std::vector<Atom *> &atoms = file->macroAtomGroup().atomVector();
		ASSERT_EQ(atoms.size(), 3u);
		EXPECT_FLOAT_EQ(std::fabs(atoms[2]->initialPosition().x), std::fabs(std::stof(v)));
	}
}
