// mmCIF numbers far beyond int where the readers make integers of them:
// the knotter's neighbour cells of absurd coordinates, atom serials and
// Miller indices. Under the sanitizers these conversions were undefined;
// a serial or an index out of range refuses the file, naming it.
#include "files_fixtures.h"

#include "core/atoms/Atom.h"
#include "core/files/CifFile.h"

#include <gtest/gtest.h>

namespace
{
std::string atom_site(const std::string &rows)
{
	return "data_x\n"
	       "loop_\n_atom_site.group_PDB\n_atom_site.id\n"
	       "_atom_site.type_symbol\n_atom_site.label_atom_id\n"
	       "_atom_site.label_alt_id\n_atom_site.label_comp_id\n"
	       "_atom_site.label_asym_id\n_atom_site.label_seq_id\n"
	       "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
	       "_atom_site.occupancy\n_atom_site.B_iso_or_equiv\n" + rows;
}
}

TEST(HostileCoordinates, AbsurdPositionsAreReadAndKnotted)
{
	std::string path = write_fixture("absurd.cif", atom_site(
	"ATOM 1 O O . HOH A 1 1e30 -1e30 1e30 1 10\n"
	"ATOM 2 O O . HOH A 2 10.0 10.0 10.0 1 10\n"
	"ATOM 3 O O . HOH A 3 -3e38 3e38 0 1 10\n"));

	CifFile file(path);
	file.parse();
	ASSERT_EQ(file.atomCount(), 3u);
	const std::vector<Atom *> &atoms = file.macroAtomGroup().atomVector();
	EXPECT_EQ(atoms[0]->initialPosition().x, 1e30f);
	EXPECT_EQ(atoms[1]->initialPosition(), glm::vec3(10.f));
	EXPECT_EQ(atoms[2]->initialPosition().y, 3e38f);
}

TEST(HostileCoordinates, SerialBeyondIntIsRefused)
{
	std::string path = write_fixture("serial.cif", atom_site(
	"ATOM 1e30 O O . HOH A 1 1.0 2.0 3.0 1 10\n"));
	CifFile file(path);
	std::string what = error_of([&] { file.parse(); });
	EXPECT_NE(what.find("serial.cif"), std::string::npos) << what;
	EXPECT_NE(what.find("atom number"), std::string::npos) << what;
}

TEST(HostileCoordinates, MillerIndicesOutOfRangeAreRefused)
{
	const char *rows[] = {"1e30 0 1", "0 -1e30 1", "0 0 10001"};
	for (const char *r : rows)
	{
		SCOPED_TRACE(r);
		std::string path = write_fixture("refl.cif",
		"data_r\nloop_\n_refln.index_h\n_refln.index_k\n_refln.index_l\n"
		"_refln.status\n_refln.F_meas_au\n_refln.F_meas_sigma_au\n"
		"1 2 3 o 10.0 1.0\n" + std::string(r) + " o 20.0 2.0\n");
		CifFile file(path);
		std::string what = error_of([&] { file.parse(); });
		EXPECT_NE(what.find("refl.cif"), std::string::npos) << what;
		EXPECT_NE(what.find("row 2 has a Miller index out of range"),
		          std::string::npos) << what;
	}
}
