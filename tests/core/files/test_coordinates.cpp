/*
 * Reads real PDB and mmCIF entries, and one made-up ensemble, and checks the atoms against known
 * values, against the other format or against gemmi. Totals are compared as file records: our
 * reader folds conformers and later models into one atom, whereas gemmi keeps them apart, so
 * records_held() unfolds ours before it is set beside gemmi_atom_count(). The last test writes its
 * own models, with x values that encode model and atom, to show that later positions are matched
 * by atom and not by order.
 */
#include "core/atoms/Atom.h"
#include "core/files/CifFile.h"
#include "core/files/PdbFile.h"
#include "files_fixtures.h"

#include <gemmi/cif.hpp>
#include <gemmi/mmcif.hpp>
#include <gemmi/pdb.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace
{
// openUnknown() picks the reader for the path; the raw pointer it returns is owned from here on by
// the unique_ptr. The knot is set to 0 before parse(), as in the other atom tests.
std::unique_ptr<File> read_unknotted(const std::string &path)
{
	std::unique_ptr<File> file(File::openUnknown(path));
	file->setKnot(0);
	file->parse();
	return file;
}

// gemmi's own reading of a PDB or mmCIF file, chosen by its ending.
gemmi::Structure gemmi_read(const std::string &path)
{
	// The length is tested first because size() - 4 is unsigned and would wrap round for a shorter
	// path. The comparison is exact, so an ending in capitals goes to the PDB reader.
	if (path.size() > 4 && path.compare(path.size() - 4, 4, ".cif") == 0)
	{
		return gemmi::make_structure(gemmi::cif::read_file(path));
	}
	return gemmi::read_pdb_file(path);
}

// Sums over all models, and an atom with two alternate locations counts twice, since gemmi stores
// each location as an atom of its own.
size_t gemmi_atom_count(const gemmi::Structure &st)
{
	size_t n = 0;
	for (const gemmi::Model &m : st.models)
		for (const gemmi::Chain &c : m.chains)
			for (const gemmi::Residue &r : c.residues)
				n += r.atoms.size();
	return n;
}

// Every conformer placement of every atom, and every later-model position,
// is one record of the file.
size_t records_held(File &file)
{
	// The N of Thr 1 in 1ejg has conformers A and B and adds 2. In the 2k39 ensemble 167 atoms and
	// 334 later positions give 501. An atom without an alternate location must therefore hold one
	// conformer entry too, or the sums would fall short.
	AtomGroup &atoms = file.macroAtomGroup();
	size_t n = 0;
	for (size_t i = 0; i < atoms.size(); i++)
	{
		n += atoms[i]->conformers().size();
	}
	return n + file.modelPositionCount();
}
}

TEST(Coordinates, PdbAndMmcifOfOneEntryGiveTheSameAtoms)
{
	std::unique_ptr<File> pdb = read_unknotted(data_file("1a8o.pdb"));
	std::unique_ptr<File> cif = read_unknotted(data_file("1a8o.cif"));
	AtomGroup &p = pdb->macroAtomGroup();
	AtomGroup &c = cif->macroAtomGroup();

	ASSERT_EQ(p.size(), 644u);
	// Must stop the test if it fails, because the loop below uses one index for both groups.
	ASSERT_EQ(c.size(), p.size());

	for (size_t i = 0; i < p.size(); i++)
	{
		// Adds the atom's description to any failure in this round, which the bare comparisons
		// would not name.
		SCOPED_TRACE(p[i]->desc());
		EXPECT_EQ(c[i]->atomName(), p[i]->atomName());
		EXPECT_EQ(c[i]->code(), p[i]->code());
		EXPECT_EQ(c[i]->residueId().num, p[i]->residueId().num);
		EXPECT_EQ(c[i]->residueId().insert, p[i]->residueId().insert);
		EXPECT_EQ(c[i]->chain(), p[i]->chain());
		EXPECT_EQ(c[i]->elementSymbol(), p[i]->elementSymbol());
		EXPECT_FLOAT_EQ(c[i]->initialBFactor(), p[i]->initialBFactor());
		EXPECT_FLOAT_EQ(c[i]->occupancy(), p[i]->occupancy());
		for (int k = 0; k < 3; k++)
		{
			EXPECT_FLOAT_EQ(c[i]->initialPosition()[k],
			                p[i]->initialPosition()[k]);
		}
	}

	// The record kinds differ between the two files for selenomethionine;
	// the waters carry residue numbers of their own in both.
	EXPECT_EQ(p[643]->code(), "HOH");
	EXPECT_TRUE(c[643]->isHetatm());
	// The last atom is a water; a number above that of the first residue shows that it was not
	// left without one.
	EXPECT_GT(c[643]->residueId().num, c[0]->residueId().num);
	EXPECT_TRUE(cif->leftOutAtoms().empty());
}

TEST(Coordinates, LegacyColumnsAfterTheCoordinatesAreNotElementOrCharge)
{
	// Columns 73-80 of this file hold "1HPV" and a line number.
	EXPECT_THROW(gemmi_read(data_file("1hpv.pdb")),
	             std::runtime_error);

	std::unique_ptr<File> file = read_unknotted(data_file("1hpv.pdb"));
	AtomGroup &atoms = file->macroAtomGroup();
	// The expected count is written out here because gemmi refuses this file and cannot supply it.
	EXPECT_EQ(records_held(*file), 1631u);
	EXPECT_TRUE(file->leftOutAtoms().empty());

	std::map<std::string, int> elements;
	std::map<std::string, int> chains;
	for (size_t i = 0; i < atoms.size(); i++)
	{
		elements[atoms[i]->elementSymbol()]++;
		chains[atoms[i]->chain()]++;
	}

	// count() looks without changing the map, whereas the square brackets used below would insert
	// a missing element with a zero.
	EXPECT_EQ(elements.count("X"), 0u);
	EXPECT_GT(elements["C"], 900);
	EXPECT_GT(elements["N"], 200);
	EXPECT_GT(elements["S"], 0) << "the inhibitor's sulfonyl group";
	EXPECT_GT(chains["A"], 700);
	EXPECT_GT(chains["B"], 700);

	Atom *first = atoms[0];
	EXPECT_EQ(first->desc(), "A-PRO1:N");
	EXPECT_FLOAT_EQ(first->initialPosition().x, 13.120f);
	EXPECT_FLOAT_EQ(first->initialBFactor(), 55.41f);
}

TEST(Coordinates, AlternateConformationsHydrogensAndAnisotropicFile)
{
	std::unique_ptr<File> file = read_unknotted(data_file("1ejg.pdb"));
	gemmi::Structure st = gemmi_read(data_file("1ejg.pdb"));
	AtomGroup &atoms = file->macroAtomGroup();

	// Checked against gemmi and then against a fixed number, so that a mistake shared by both
	// readers would still show.
	EXPECT_EQ(records_held(*file), gemmi_atom_count(st));
	EXPECT_EQ(records_held(*file), 831u);
	EXPECT_TRUE(file->leftOutAtoms().empty());

	size_t hydrogens = 0;
	for (size_t i = 0; i < atoms.size(); i++)
	{
		// The comparison adds 1 for a hydrogen and 0 otherwise.
		hydrogens += (atoms[i]->elementSymbol() == "H");
	}
	EXPECT_GT(hydrogens, 200u);

	// ATOM 1 and 2: the N of Thr 1 in conformers A and B; A comes first.
	Atom *n = atoms[0];
	EXPECT_EQ(n->desc(), "A-THR1:N");
	// Stops here if B is missing, before its position, occupancy and B factor are looked up by
	// name.
	ASSERT_EQ(n->conformers().size(), 2u);
	EXPECT_FLOAT_EQ(n->initialPosition().x, 16.885f);
	EXPECT_FLOAT_EQ(n->conformers()["B"].pos.ave.x, 17.553f);
	EXPECT_FLOAT_EQ(n->conformers()["B"].occupancy, 0.5f);
	EXPECT_FLOAT_EQ(n->conformers()["B"].b, 5.51f);
	EXPECT_FLOAT_EQ(n->occupancy(), 0.5f);
	EXPECT_EQ(n->tensor(), glm::mat3(0.f)) << "anisotropic B is not taken";
}

TEST(Coordinates, EnsembleModelsAreKeptBesideTheFirstModel)
{
	std::unique_ptr<File> file = read_unknotted(data_file("2k39_truncated.pdb"));
	gemmi::Structure st = gemmi_read(data_file("2k39_truncated.pdb"));
	AtomGroup &atoms = file->macroAtomGroup();

	ASSERT_EQ(st.models.size(), 3u);
	// The three models are of equal size: 501 records / 3 = 167 atoms, so 2 x 167 = 334 later
	// positions are expected.
	size_t first = gemmi_atom_count(st) / 3;
	EXPECT_EQ(atoms.size(), first);
	EXPECT_EQ(file->modelPositionCount(), 2 * first);
	EXPECT_EQ(records_held(*file), 501u);
	EXPECT_EQ(atoms[first - 1]->atomNum(), int(first));

	// gemmi's models are indexed from 0 and ours are named from 1, so models[2] is the one called
	// model 3.
	const gemmi::Atom &g = st.models[2].chains[0].residues[0].atoms[0];
	Atom *a = atoms[0];
	EXPECT_EQ(a->atomName(), g.name);
	EXPECT_FLOAT_EQ(a->otherPositions()["model 3"].pos.ave.x, float(g.pos.x));
	// Without this a reader that copied the first model's coordinates could pass unnoticed if the
	// models happened to agree.
	EXPECT_NE(a->otherPositions()["model 3"].pos.ave.x, a->initialPosition().x);
}

TEST(Coordinates, LigandsAndWatersOfAnMmcifFile)
{
	std::unique_ptr<File> file = read_unknotted(data_file("4cup.cif"));
	gemmi::Structure st = gemmi_read(data_file("4cup.cif"));
	AtomGroup &atoms = file->macroAtomGroup();

	EXPECT_EQ(records_held(*file), gemmi_atom_count(st));
	EXPECT_TRUE(file->leftOutAtoms().empty());

	std::map<std::string, int> hetero;
	for (size_t i = 0; i < atoms.size(); i++)
	{
		if (atoms[i]->isHetatm())
		{
			// Counts atoms by residue code, so one ligand of 18 atoms adds 18.
			hetero[atoms[i]->code()]++;
		}
	}
	EXPECT_EQ(hetero["ZYB"], 18);
	EXPECT_EQ(hetero["MOH"], 6);
	EXPECT_EQ(hetero["HOH"], 146);

	// Author numbering, as the PDB format would give it.
	EXPECT_EQ(atoms[0]->residueId().num, 1856);
	EXPECT_EQ(atoms[0]->chain(), "A");
	EXPECT_EQ(file->spaceGroupName(), "C 2 2 21");
	EXPECT_DOUBLE_EQ(file->unitCell()[1], 96.12);
}

TEST(Coordinates, ContentKindsOfRealFiles)
{
	// The kinds are flags joined with a bitwise or; the comparison below is exact, so an extra
	// flag fails as a missing one does.
	const File::Type crystal = File::MacroAtoms | File::UnitCell | File::Symmetry;
	struct Case { const char *name; File::Type expected; };
	const Case cases[] = {
		{"1a8o.pdb", crystal}, {"1a8o.cif", crystal}, {"1hpv.pdb", crystal},
		{"1ejg.pdb", crystal}, {"4cup.cif", crystal},
		// an NMR ensemble: CRYST1 holds only the 1 Å placeholder cell
		{"2k39_truncated.pdb", File::MacroAtoms | File::Symmetry},
	};

	for (const Case &c : cases)
	{
		EXPECT_EQ(File::typeUnknown(data_file(c.name)), c.expected) << c.name;
	}
}

// Later models that leave out an atom of the first, add one of their own
// or list two atoms the other way round: each shared atom still gets its
// own model's position, and the added atom joins the first model's.
TEST(Coordinates, LaterModelsThatDifferFromTheFirstKeepEachAtomsPosition)
{
	// Builds one fixed-column ATOM record: the widths put x, y and z in columns 31 to 54 and the
	// element, taken from the first letter of the name, in column 78. With its newline and end
	// mark the line needs 80 of the 96 bytes.
	auto line = [](int serial, const char *name, float x)
	{
		char buf[96];
		snprintf(buf, sizeof(buf), "ATOM  %5d %-4s GLY A   1    %8.3f%8.3f%8.3f"
		         "  1.00 10.00           %c\n", serial, name, x, 0.f, 0.f, name[0]);
		return std::string(buf);
	};
	const char *names[] = {"N", "CA", "C", "O"};
	std::string text;
	for (int m = 1; m <= 3; m++)
	{
		text += "MODEL        " + std::to_string(m) + "\n";
		std::vector<int> order = {0, 1, 2, 3};
		if (m == 2)
		{
			order = {0, 2, 3}; /* CA left out */
		}
		if (m == 3)
		{
			order = {0, 2, 1, 3}; /* C before CA */
		}
		for (int k : order)
		{
			// The x value tells where it came from: 10 times the model plus the atom's index, so C
			// (k = 2) in model 3 lies at 32. The serial belongs to the atom and not to its place
			// in the list.
			text += line(k + 1, names[k], 10.f * m + k);
		}
		if (m == 3)
		{
			text += line(5, "OXT", 35.f);
		}
		text += "ENDMDL\n";
	}
	text += "END\n";
	std::string path = write_fixture("models_differ.pdb", text);

	std::unique_ptr<File> file = read_unknotted(path);
	AtomGroup &atoms = file->macroAtomGroup();
	ASSERT_EQ(atoms.size(), 5u);
	EXPECT_EQ(atoms[4]->atomName(), "OXT");
	EXPECT_FLOAT_EQ(atoms[4]->initialPosition().x, 35.f);
	// Model 2 gives three positions and model 3 four. OXT is not among them, because it joined the
	// first model's atoms with 35 as its initial position.
	EXPECT_EQ(file->modelPositionCount(), 3u + 4u);

	for (int k = 0; k < 4; k++)
	{
		Atom *a = atoms[k];
		ASSERT_EQ(a->atomName(), names[k]);
		EXPECT_FLOAT_EQ(a->initialPosition().x, 10.f + k);
		// CA is missing from model 2, so it must have no entry of that name, not one borrowed from
		// the next atom in line.
		EXPECT_EQ(a->otherPositions().count("model 2"), k == 1 ? 0u : 1u) << names[k];
		if (k != 1)
		{
			EXPECT_FLOAT_EQ(a->otherPositions()["model 2"].pos.ave.x, 20.f + k);
		}
		// Matching by order would give CA the 32 of C here, since model 3 lists C first; the right
		// value is 31.
		EXPECT_FLOAT_EQ(a->otherPositions()["model 3"].pos.ave.x, 30.f + k) << names[k];
	}
}
