/*
 * Writes small PDB and mmCIF texts to fixture files, reads them through PdbFile or File, and
 * checks atoms, cell values and error messages. The other half goes the opposite way: atoms are
 * written out and the result is read back, mostly by gemmi, so that a mistake shared by our reader
 * and writer can't hide itself. Most cases read at knot level 0, as they look at records and not
 * at restraints. Fixtures share one directory, so a name used twice is overwritten.
 */
#include "core/atoms/Atom.h"
#include "core/files/CifFile.h"
#include "core/files/PdbFile.h"
#include "files_fixtures.h"

#include <gemmi/mmread.hpp>
#include <gemmi/pdb.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

namespace
{
// Builds one record in the fixed PDB columns, where x starts after 30 characters:
// 6+5+1+4+1+3+1+1+4+1+3. Only x can be chosen; y is 1 and z is 2 for every atom. Names are set
// flush left, so "CA" starts in column 13, and the element at the end is what tells a carbon from
// calcium.
std::string atom_line(const char *record, int serial, const char *name,
                      char alt, const char *res, char chain, int num,
                      char ins, double x, double occ, double b,
                      const char *element)
{
	char line[96];
	// With fields that keep to their widths the line is 78 characters long, which fits the buffer
	// with room for the final zero.
	snprintf(line, sizeof(line),
	         "%-6s%5d %-4s%c%3s %c%4d%c   %8.3f%8.3f%8.3f%6.2f%6.2f          %2s",
	         record, serial, name, alt, res, chain, num, ins, x, 1.0, 2.0,
	         occ, b, element);
	return std::string(line) + "\n";
}

// Returns the parsed file itself, as the group taken from it is a reference and the file has to
// stay alive while that is used.
std::unique_ptr<PdbFile> read_pdb(const std::string &name,
                                  const std::string &text)
{
	std::unique_ptr<PdbFile> file(new PdbFile(write_fixture(name, text)));
	file->setKnot(0);
	file->parse();
	return file;
}

std::string text_of_file(const std::string &path)
{
	std::ifstream in(path);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}
}

TEST(PdbRecords, ConformersOfOneNameMakeOneAtom)
{
	std::string text =
	atom_line("ATOM", 1, "N", ' ', "ALA", 'A', 12, ' ', 1.0, 1.0, 10, "N")
	+ atom_line("ATOM", 2, "CA", 'A', "ALA", 'A', 12, ' ', 2.0, 0.6, 11, "C")
	+ atom_line("ATOM", 3, "CA", 'B', "ALA", 'A', 12, ' ', 2.5, 0.4, 12, "C")
	+ atom_line("ATOM", 4, "C", ' ', "ALA", 'A', 12, ' ', 3.0, 1.0, 0, "C")
	+ atom_line("ATOM", 5, "CB", 'B', "SER", 'A', 13, 'A', 4.5, 0.3, 14, "C")
	+ atom_line("ATOM", 6, "CB", 'A', "SER", 'A', 13, 'A', 4.0, 0.7, 13, "C")
	+ atom_line("HETATM", 7, "O", ' ', "HOH", 'A', 101, ' ', 9.0, 1.0, 30, "O");
	std::unique_ptr<PdbFile> file = read_pdb("conformers.pdb", text);
	AtomGroup &atoms = file->macroAtomGroup();

	// Seven records make five atoms, since the two CA lines share one atom and so do the two CB
	// lines. It is an ASSERT because the indices below rely on it.
	ASSERT_EQ(atoms.size(), 5u);
	EXPECT_EQ(atoms[1]->atomName(), "CA");
	EXPECT_EQ(atoms[2]->atomName(), "C");
	EXPECT_FLOAT_EQ(atoms[1]->initialPosition().x, 2.0f);
	EXPECT_FLOAT_EQ(atoms[1]->initialBFactor(), 11.f);
	EXPECT_FLOAT_EQ(atoms[1]->occupancy(), 0.6f);
	EXPECT_FLOAT_EQ(atoms[1]->conformers()["B"].pos.ave.x, 2.5f);
	EXPECT_EQ(atoms[0]->conformers().count(std::string(1, '\0')), 1u)
	<< "an atom without alternate location is keyed by the zero character";

	// The conformer listed first gives the position, whatever its letter.
	EXPECT_FLOAT_EQ(atoms[3]->initialPosition().x, 4.5f);
	EXPECT_EQ(atoms[3]->residueId().num, 13);
	EXPECT_EQ(atoms[3]->residueId().insert, "A");
	// A blank insertion code is kept as one space and not as an empty string.
	EXPECT_EQ(atoms[0]->residueId().insert, " ");

	// Compared with a newly made Atom, so the test follows the default if that changes.
	EXPECT_EQ(atoms[2]->initialBFactor(), Atom().initialBFactor())
	<< "B of 0 keeps the default";
	EXPECT_TRUE(atoms[4]->isHetatm());
	EXPECT_FALSE(atoms[0]->isHetatm());
	for (size_t i = 0; i < atoms.size(); i++)
	{
		// Atoms are numbered by their place in the group and not by the serial in the file: the
		// water has serial 7 but is atom 5.
		EXPECT_EQ(atoms[i]->atomNum(), int(i + 1));
	}
}

TEST(PdbRecords, CellAndSpaceGroupBecomeKeyValuePairs)
{
	std::string atom = atom_line("ATOM", 1, "N", ' ', "ALA", 'A', 1, ' ',
	                             1.0, 1.0, 10, "N");
	std::unique_ptr<PdbFile> bare = read_pdb("bare.pdb", atom);
	// Numbers are kept as text with six decimals, so these comparisons are on strings.
	EXPECT_EQ(bare->values().at("_cell.length_a"), "1.000000");
	EXPECT_EQ(bare->values().at("_cell.angle_gamma"), "90.000000");
	EXPECT_EQ(bare->cursoryLook(), File::MacroAtoms)
	<< "no CRYST1: the default cell is no unit cell";

	std::string cryst =
	"CRYST1   52.100   60.000   70.000  90.00  90.00  90.00 P 21 21 21    4\n";
	std::unique_ptr<PdbFile> xtal = read_pdb("xtal.pdb", cryst + atom);
	EXPECT_EQ(xtal->values().at("_cell.length_a"), "52.100000");
	EXPECT_EQ(xtal->spaceGroupName(), "P 21 21 21");
	// Equality, not a mask, so an extra flag would fail here as well.
	EXPECT_EQ(xtal->cursoryLook(),
	          File::MacroAtoms | File::UnitCell | File::Symmetry);
}

TEST(PdbRecords, BadInputIsRefusedNamingTheFile)
{
	std::string good = text_of_file(data_file("1a8o.pdb"));
	// Keeping 40 characters of this record leaves x whole and only the first two columns of y, so
	// the text ends inside a coordinate.
	size_t cut = good.find("ATOM    100");

	struct Case { const char *name; std::string text; };
	// The ELF text is given its length of 12, because a string made from a plain literal would end
	// at the first zero byte. Its literal is split after \x7f since the E that follows is a hex
	// digit and would be read as part of the escape.
	const Case cases[] = {
		{"truncated.pdb", good.substr(0, cut + 40)},
		{"binary.pdb", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0", 12)
		 + std::string(200, '\0')},
		{"empty.pdb", ""},
		{"header_only.pdb", "HEADER    NOTHING HERE\nEND\n"},
		{"no_atom_site.cif", "data_x\n_cell.length_a 10\n"},
		{"garbage.cif", "data_x\nloop_\n_atom_site.id\n'unclosed\n"},
	};

	for (const Case &c : cases)
	{
		std::string path = write_fixture(c.name, c.text);
		std::unique_ptr<File> file(File::openUnknown(path));
		file->setKnot(0);
		// Only parse() is inside error_of, so opening by name must succeed even for bad content;
		// the refusal has to come from reading.
		std::string message = error_of([&] { file->parse(); });
		EXPECT_NE(message.find(c.name), std::string::npos)
		<< c.name << ": " << message;
		// The truncated file has readable atoms before the cut, and none of them may stay behind
		// after the refusal.
		EXPECT_EQ(file->atomCount(), 0u) << c.name;
		EXPECT_EQ(file->cursoryLook() & File::UnitCell, 0) << c.name;
	}

	// The same files through the coordinate reader for any ending.
	for (const char *name : {"binary.pdb", "no_atom_site.cif", "empty.pdb"})
	{
		// Uses the fixtures the loop above left on disk, so it has to come after it. PdbFile is
		// made directly here, even for the .cif name.
		PdbFile file(fixture_dir() + "/" + name);
		file.setKnot(0);
		EXPECT_NE(error_of([&] { file.parse(); }).find(name),
		          std::string::npos) << name;
	}

	PdbFile missing(fixture_dir() + "/absent.pdb");
	// The whole message is compared here, while the cases above only look for the file name in it.
	EXPECT_EQ(error_of([&] { missing.parse(); }),
	          "Cannot find file: " + fixture_dir() + "/absent.pdb");
}

/* A structure written with its conformers and read back, by our reader and
 * by gemmi, keeps every atom record. */
TEST(PdbRecords, WrittenConformersReadBackTheSame)
{
	std::unique_ptr<PdbFile> first = read_pdb("1ejg_copy.pdb",
	                                          text_of_file(data_file("1ejg.pdb")));
	std::string out = fixture_dir() + "/1ejg_written.pdb";
	// The last argument asks for every conformer; without it each atom is written once, at its
	// current position.
	PdbFile::writeAtoms(&first->macroAtomGroup(), out, true);

	PdbFile again(out);
	again.setKnot(0);
	again.parse();
	AtomGroup &a = first->macroAtomGroup();
	AtomGroup &b = again.macroAtomGroup();
	// The loop below walks both groups with one index, so their sizes must agree first.
	ASSERT_EQ(b.size(), a.size());

	for (size_t i = 0; i < a.size(); i++)
	{
		SCOPED_TRACE(a[i]->desc());
		ASSERT_EQ(b[i]->desc(), a[i]->desc());
		EXPECT_EQ(b[i]->elementSymbol(), a[i]->elementSymbol());
		// Equal sizes together with at(), which throws on an unknown key, mean that both atoms
		// have the same set of conformer letters.
		ASSERT_EQ(b[i]->conformers().size(), a[i]->conformers().size());
		for (auto &entry : a[i]->conformers())
		{
			Atom::AtomPlacement &p = b[i]->conformers().at(entry.first);
			// The tolerances follow the PDB format: coordinates have three decimals, while B and
			// occupancy have two, so rounding moves those by at most 0.005.
			EXPECT_LT(glm::length(p.pos.ave - entry.second.pos.ave), 0.001f);
			EXPECT_NEAR(p.b, entry.second.b, 0.005);
			EXPECT_NEAR(p.occupancy, entry.second.occupancy, 0.005);
		}
	}

	gemmi::Structure orig = gemmi::read_pdb_file(data_file("1ejg.pdb"));
	gemmi::Structure st = gemmi::read_pdb_file(out);
	ASSERT_EQ(st.models.size(), 1u);
	EXPECT_EQ(st.models[0].name, "1");
	std::vector<const gemmi::Atom *> x, y;
	// Collects pointers to the atoms of each first model, the original's in x and the written
	// file's in y. They point into orig and st, which must therefore outlive both vectors.
	for (auto *s : {&orig, &st})
		for (const gemmi::Chain &c : s->models[0].chains)
			for (const gemmi::Residue &r : c.residues)
				for (const gemmi::Atom &at : r.atoms)
					(s == &orig ? x : y).push_back(&at);

	ASSERT_EQ(y.size(), x.size());
	// Atoms are paired by name, alternate letter and place, not by index, so the two files may
	// list their conformers in a different order. The break lets a written atom count once at
	// most, so the total reaches x.size() only if every written atom has found a partner.
	size_t sameAlt = 0;
	for (const gemmi::Atom *g : y)
	{
		for (const gemmi::Atom *o : x)
		{
			if (o->name == g->name && o->altloc == g->altloc
			    && o->pos.dist(g->pos) < 0.001)
			{
				sameAlt++;
				EXPECT_NEAR(o->b_iso, g->b_iso, 0.005);
				EXPECT_NEAR(o->occ, g->occ, 0.005);
				break;
			}
		}
	}
	EXPECT_EQ(sameAlt, x.size());
}

TEST(PdbRecords, CurrentPositionsWithoutConformers)
{
	std::string text =
	atom_line("ATOM", 1, "N", ' ', "ALA", 'A', 100, ' ', 1.0, 1.0, 10, "N")
	+ atom_line("ATOM", 2, "CA", ' ', "ALA", 'A', 100, ' ', 2.0, 1.0, 10, "C")
	+ atom_line("ATOM", 3, "N", ' ', "GLY", 'B', 100, ' ', 5.0, 1.0, 10, "N")
	+ atom_line("ATOM", 4, "N", ' ', "SER", 'B', 5, 'A', 6.0, 1.0, 10, "N");
	std::unique_ptr<PdbFile> file = read_pdb("small.pdb", text);
	AtomGroup &atoms = file->macroAtomGroup();
	// Only the first atom is moved. The others have no derived position and are expected at the
	// place they were read from, such as x = 2 for the CA.
	atoms[0]->setDerivedPosition(glm::vec3(7.f, 8.f, 9.f));

	std::string out = fixture_dir() + "/out.pdb";
	PdbFile::writeAtoms(&atoms, out);
	gemmi::Structure st = gemmi::read_pdb_file(out);
	ASSERT_EQ(st.models.size(), 1u);
	ASSERT_EQ(st.models[0].chains.size(), 2u)
	<< "chain B starts anew although its first residue is also 100";
	const gemmi::Chain &b = st.models[0].chains[1];
	EXPECT_EQ(b.name, "B");
	ASSERT_EQ(b.residues.size(), 2u);
	EXPECT_EQ(b.residues[1].seqid.icode, 'A');
	EXPECT_EQ(st.models[0].chains[0].residues[0].seqid.icode, ' ');

	const gemmi::Atom &n = st.models[0].chains[0].residues[0].atoms[0];
	EXPECT_NEAR(n.pos.x, 7.0, 1e-3) << "the current position is written";
	EXPECT_FLOAT_EQ(n.occ, 1.f);
	EXPECT_FLOAT_EQ(n.b_iso, 10.f) << "the atom's own B factor is written";
	EXPECT_FALSE(n.aniso.nonzero()) << "one position has no spread to write";

	// Export of a model: the source file with current positions.
	std::string exported = fixture_dir() + "/exported.pdb";
	// Unlike writeAtoms, write() goes back to the source file for its records, so small.pdb must
	// still be on disk at this point.
	file->write(exported);
	std::unique_ptr<PdbFile> back = read_pdb("exported_copy.pdb",
	                                         text_of_file(exported));
	EXPECT_FLOAT_EQ(back->macroAtomGroup()[0]->initialPosition().x, 7.f);
	EXPECT_FLOAT_EQ(back->macroAtomGroup()[1]->initialPosition().x, 2.f);
	EXPECT_EQ(back->macroAtomGroup().size(), 4u);

	EXPECT_NE(error_of([&] { PdbFile::writeAtoms(&atoms, "/no/such/dir/x.pdb"); })
	          .find("/no/such/dir/x.pdb"), std::string::npos)
	<< "a path that cannot be written is reported";
}

TEST(PdbRecords, ExportOfALegacyFileKeepsEveryAtom)
{
	PdbFile file(data_file("1hpv.pdb"));
	file.setKnot(0);
	file.parse();
	std::string out = fixture_dir() + "/1hpv_out.pdb";
	file.write(out);

	// The atoms are counted by gemmi from the exported file, so the number doesn't depend on our
	// own reader.
	gemmi::Structure st = gemmi::read_pdb_file(out);
	size_t n = 0;
	for (const gemmi::Chain &c : st.models[0].chains)
		for (const gemmi::Residue &r : c.residues)
			n += r.atoms.size();
	EXPECT_EQ(n, 1631u);

	PdbFile gone(fixture_dir() + "/deleted_source.pdb");
	EXPECT_NE(error_of([&] { gone.write(fixture_dir() + "/never.pdb"); })
	          .find("Reading original file "), std::string::npos);
	// The failed export must not leave an output file behind either.
	EXPECT_FALSE(std::ifstream(fixture_dir() + "/never.pdb").good());
}

TEST(PdbRecords, InsertionCodesKeepResiduesApart)
{
	// 52 and 52A are shown alike but are different residues.
	std::string text =
	atom_line("ATOM", 1, "N", ' ', "ALA", 'A', 52, ' ', 1.0, 1.0, 10, "N")
	+ atom_line("ATOM", 2, "N", ' ', "ALA", 'A', 52, 'A', 2.0, 1.0, 10, "N")
	+ atom_line("ATOM", 3, "N", ' ', "ALA", 'A', 53, ' ', 3.0, 1.0, 10, "N");
	std::unique_ptr<PdbFile> file = read_pdb("insertions.pdb", text);

	// The first two atoms differ only in insertion code. If that were ignored they would have the
	// same name in the same residue, and one could be merged into the other or left out.
	ASSERT_EQ(file->macroAtomGroup().size(), 3u);
	EXPECT_TRUE(file->leftOutAtoms().empty());
	EXPECT_NEAR(file->macroAtomGroup()[1]->initialPosition().x, 2.0, 1e-3);
}

// An atom at the mean of a cloud of samples is written with the cloud's
// covariance on top of its own isotropic U, in PDB (ANISOU) and mmCIF
// (_atom_site_anisotrop) alike, and B is the tensor's equivalent; an atom
// moved since its cloud was made is written isotropic.
TEST(PdbRecords, SampledCloudIsWrittenAsAnisotropicDisplacement)
{
	std::string text =
	atom_line("ATOM", 1, "N", ' ', "ALA", 'A', 1, ' ', 1.0, 1.0, 10, "N")
	+ atom_line("ATOM", 2, "CA", ' ', "ALA", 'A', 1, ' ', 2.0, 1.0, 10, "C")
	+ atom_line("ATOM", 3, "C", ' ', "ALA", 'A', 1, ' ', 3.0, 1.0, 10, "C");
	std::unique_ptr<PdbFile> file = read_pdb("cloud.pdb", text);
	AtomGroup &atoms = file->macroAtomGroup();
	ASSERT_EQ(atoms.size(), 3u);

	// Four samples about (5, 6, 7): spread 0.09 along x, 0.04 along y and
	// z, x and y moving together.
	const glm::vec3 centre(5.f, 6.f, 7.f);
	// The offsets are 0.3 in x and 0.2 in y and z, with changing signs. Dividing by the four
	// samples gives 0.09, 0.04 and 0.04 on the diagonal. The signs of x and y always agree, so xy
	// is 0.3 * 0.2 = 0.06, while the xz and yz products cancel to 0.
	WithPos cloud;
	cloud.samples = {centre + glm::vec3(0.3f, 0.2f, 0.2f), centre + glm::vec3(-0.3f, -0.2f, 0.2f),
	                 centre + glm::vec3(0.3f, 0.2f, -0.2f), centre + glm::vec3(-0.3f, -0.2f, -0.2f)};
	cloud.ave = centre;
	atoms[0]->setDerivedPositions(cloud);
	atoms[2]->setDerivedPositions(cloud);
	// Has to follow setDerivedPositions, since the case is an atom that had a cloud and was then
	// moved 1 along x, to 6.
	atoms[2]->setDerivedPosition(centre + glm::vec3(1.f, 0.f, 0.f));

	// B is 8 pi^2 U, so a B of 10 is a U of about 0.1267, which is added to each diagonal term of
	// the cloud's covariance.
	const double u = 10 / (8 * M_PI * M_PI);
	struct Case { const char *name; bool cif; };
	for (const Case &c : {Case{"cloud_out.pdb", false}, Case{"cloud_out.cif", true}})
	{
		SCOPED_TRACE(c.name);
		const std::string out = fixture_dir() + "/" + c.name;
		gemmi::Structure written;
		PdbFile::writeAtomsToStructure(&atoms, written, "refined", false);
		if (c.cif)
		{
			PdbFile::writeMmcif(written, out);
		}
		else
		{
			PdbFile::writeStructure(written, out);
		}
		gemmi::Structure st = gemmi::read_structure_file(out);
		const std::vector<gemmi::Atom> &read = st.models.at(0).chains.at(0).residues.at(0).atoms;
		ASSERT_EQ(read.size(), 3u);

		const gemmi::Atom &n = read[0];
		EXPECT_NEAR(n.pos.x, 5.0, 1e-3);
		ASSERT_TRUE(n.aniso.nonzero());
		EXPECT_NEAR(n.aniso.u11, 0.09 + u, 1e-4);
		EXPECT_NEAR(n.aniso.u22, 0.04 + u, 1e-4);
		EXPECT_NEAR(n.aniso.u33, 0.04 + u, 1e-4);
		EXPECT_NEAR(n.aniso.u12, 0.06, 1e-4);
		EXPECT_NEAR(n.aniso.u13, 0.0, 1e-4);
		EXPECT_NEAR(n.aniso.u23, 0.0, 1e-4);
		// The equivalent B uses the mean of the diagonal: (0.09 + 0.04 + 0.04) / 3 + u is about
		// 0.1833, which gives a B near 14.47 in place of the atom's own 10.
		EXPECT_NEAR(n.b_iso, 8 * M_PI * M_PI * (0.17 / 3 + u), 0.01);

		EXPECT_FALSE(read[1].aniso.nonzero()) << "an atom without samples";
		EXPECT_NEAR(read[1].b_iso, 10, 0.01);
		EXPECT_FALSE(read[2].aniso.nonzero()) << "an atom moved off its cloud";
		EXPECT_NEAR(read[2].pos.x, 6.0, 1e-3);
		EXPECT_NEAR(read[2].b_iso, 10, 0.01);
	}
}
