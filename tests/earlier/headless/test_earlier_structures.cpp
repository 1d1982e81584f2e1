// Coordinate files and B factors as each edition handles them: the earlier
// one reads one conformation per residue, writes current positions only,
// starts its failure lines with "Reading " and keeps no B-factor table.
#include "earlier_edition_fixture.h"
#include "models_fixtures.h"

#include "core/atoms/AtomGroup.h"
#include "core/data/BFactorData.h"
#include "core/data/RAFloats.h"
#include "core/entities/EntityManager.h"
#include "core/entities/PolymerEntity.h"
#include "core/files/PdbFile.h"

#include <gemmi/pdb.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{

// Builds one fixed-column PDB record in chain A. Only x and the occupancy vary between atoms; y, z
// and the B factor stay at 1, 2 and 20, so the tests can tell placements apart by x alone.
std::string atom_line(const char *record, int serial, const char *name,
                      char alt, const char *res, int num, double x,
                      double occ, const char *element)
{
	// With fields that fit their widths a record takes 78 characters, ending with the element. A
	// wider field would shift every column after it.
	char line[96];
	snprintf(line, sizeof(line),
	         "%-6s%5d %-4s%c%3s A%4d    %8.3f%8.3f%8.3f%6.2f%6.2f          %2s",
	         record, serial, name, alt, res, num, x, 1.0, 2.0, occ, 20.0,
	         element);
	return std::string(line) + "\n";
}

std::string temp_path(const std::string &name)
{
	// The process id keeps test processes that run side by side from overwriting each other's
	// files.
	return ::testing::TempDir() + "/earlier_" + std::to_string(getpid())
	       + "_" + name;
}

std::string written(const std::string &name, const std::string &text)
{
	std::string path = temp_path(name);
	std::ofstream(path) << text;
	return path;
}

std::unique_ptr<PdbFile> read_pdb(const std::string &path)
{
	std::unique_ptr<PdbFile> file(new PdbFile(path));
	file->setKnot(0);
	file->parse();
	return file;
}

// Turns a thrown runtime_error into its text, and gives an empty string when nothing is thrown. An
// empty string fails the prefix checks below, so a missing error is caught too. Other exception
// types pass through.
std::string error_of(const std::function<void()> &act)
{
	try
	{
		act();
	}
	catch (const std::runtime_error &err)
	{
		return err.what();
	}
	return "";
}

// Conformer B of CA listed before A; residue 13 has only C and D.
const std::string alternates =
    atom_line("ATOM", 1, "N", ' ', "ALA", 12, 1.0, 1.0, "N")
    + atom_line("ATOM", 2, "CA", 'B', "ALA", 12, 2.5, 0.4, "C")
    + atom_line("ATOM", 3, "CA", 'A', "ALA", 12, 2.0, 0.6, "C")
    + atom_line("ATOM", 4, "CB", 'A', "ALA", 12, 3.0, 0.6, "C")
    + atom_line("ATOM", 5, "CB", 'B', "ALA", 12, 3.5, 0.4, "C")
    + atom_line("ATOM", 6, "C", ' ', "ALA", 12, 4.0, 1.0, "C")
    + atom_line("ATOM", 7, "OG", 'D', "SER", 13, 5.5, 0.5, "O")
    + atom_line("ATOM", 8, "OG", 'C', "SER", 13, 5.0, 0.5, "O")
    + atom_line("HETATM", 9, "O", ' ', "HOH", 101, 9.0, 1.0, "O");

}

TEST(EarlierEdition, KeepsTheFirstAlternateLocationOfEachResidue)
{
	std::string path = written("alternates.pdb", alternates);
	struct Case
	{
		bool earlier;
		// The later edition keeps the placement read first, B for CA (2.5) and D for OG (5.5). The
		// earlier one keeps A (2.0) and C (5.0), although each is listed second in the file.
		float ca, og;            // x of the atoms kept
		// Conformers held by CA: both placements in the later edition, none in the earlier one,
		// which keeps just a position.
		size_t caPlacements;
		float tensorDiagonal;
		bool cell;
	} cases[] = {
	    {false, 2.5f, 5.5f, 2, 0.f, true},
	    {true, 2.0f, 5.0f, 0, 1.f, false},
	};
	for (const Case &c : cases)
	{
		set_earlier_edition(c.earlier);
		std::unique_ptr<PdbFile> file = read_pdb(path);
		set_earlier_edition(false);
		AtomGroup &atoms = file->macroAtomGroup();
		// Nine records make six atoms, because the pairs for CA, CB and OG each fold into one.
		ASSERT_EQ(atoms.size(), 6u) << "earlier " << c.earlier;
		const char *names[] = {"N", "CA", "CB", "C", "OG", "O"};
		for (size_t i = 0; i < 6; i++)
		{
			EXPECT_EQ(atoms[i]->atomName(), names[i]) << "earlier " << c.earlier;
			// Numbers run on from 1 over the atoms kept and are not the serials of the file: OG
			// has serials 7 and 8 but becomes atom 5.
			EXPECT_EQ(atoms[i]->atomNum(), (int)i + 1) << "earlier " << c.earlier;
		}
		EXPECT_FLOAT_EQ(atoms[1]->initialPosition().x, c.ca) << c.earlier;
		// CB lists A first, so both editions agree on 3.0.
		EXPECT_FLOAT_EQ(atoms[2]->initialPosition().x, 3.0f) << c.earlier;
		EXPECT_FLOAT_EQ(atoms[4]->initialPosition().x, c.og) << c.earlier;
		EXPECT_EQ(atoms[1]->conformers().size(), c.caPlacements) << c.earlier;
		EXPECT_FLOAT_EQ(atoms[1]->tensor()[0][0], c.tensorDiagonal) << c.earlier;
		// The file has no cell record, so a cell length found here was supplied by the reader.
		EXPECT_EQ(file->values().count("_cell.length_a") > 0, c.cell) << c.earlier;
		EXPECT_EQ(file->values().count("_symmetry.space_group_name_H-M"), 1u);
	}
	std::remove(path.c_str());
}

TEST(EarlierEdition, FailureLinesBeginWithReading)
{
	// The explicit length carries the zero bytes into the string; without it the text would end at
	// the first of them.
	std::string garbage = written("garbage.pdb",
	                              std::string("ATOM  \0\0\0 binary\n", 15));
	// The structure is parsed while its file exists and the file is then removed, so that write()
	// fails when it goes back to the original.
	std::string gone = written("gone.pdb", alternates);
	std::unique_ptr<PdbFile> source = read_pdb(gone);
	std::remove(gone.c_str());
	struct Case
	{
		bool earlier;
		// The three ways to fail: parse() and write() throw, while cursoryLook() prints its line
		// to standard output.
		const char *parse, *look, *write;
	} cases[] = {
	    {false, "Reading original filename: ", "Reading original file ",
	     "Reading original file "},
	    {true, "Reading ", "Reading ", "Reading "},
	};
	for (const Case &c : cases)
	{
		set_earlier_edition(c.earlier);
		PdbFile bad(garbage);
		bad.setKnot(0);
		std::string parsed = error_of([&] { bad.parse(); });
		::testing::internal::CaptureStdout();
		bad.cursoryLook();
		std::string looked = ::testing::internal::GetCapturedStdout();
		std::string wrote = error_of([&] { source->write(temp_path("never.pdb")); });
		set_earlier_edition(false);

		// A search from the end that may start only at 0 is a prefix test. The path is part of the
		// prefix, so the short "Reading " cannot match the longer wording of the later edition.
		EXPECT_EQ(parsed.rfind(std::string(c.parse) + garbage, 0), 0u) << parsed;
		EXPECT_EQ(looked.rfind(std::string(c.look) + garbage, 0), 0u) << looked;
		EXPECT_EQ(wrote.rfind(std::string(c.write) + gone, 0), 0u) << wrote;
	}
	std::remove(garbage.c_str());
}

TEST(EarlierEdition, WritesCurrentPositionsWhateverIsAsked)
{
	std::string path = written("to_write.pdb", alternates);
	std::unique_ptr<PdbFile> file = read_pdb(path);
	AtomGroup &atoms = file->macroAtomGroup();
	// Moves each atom by 10 along x, so that a written current position cannot be mistaken for the
	// one read.
	for (Atom *a : atoms.atomVector())
	{
		a->setDerivedPosition(a->initialPosition() + glm::vec3(10.f, 0.f, 0.f));
	}
	struct Case
	{
		bool earlier;
		// Six atoms, three of them with two placements, give nine records; the earlier edition
		// writes one for each atom even though conformers are asked for.
		size_t atoms;   // written with conformers asked for
	} cases[] = {
	    {false, 9},
	    {true, 6},
	};
	for (const Case &c : cases)
	{
		std::string out = temp_path("written.pdb");
		set_earlier_edition(c.earlier);
		PdbFile::writeAtoms(&atoms, out, true);
		set_earlier_edition(false);
		gemmi::Structure st = gemmi::read_pdb_file(out);
		std::vector<double> xs;
		for (const gemmi::Residue &r : st.models.at(0).chains.at(0).residues)
		{
			for (const gemmi::Atom &a : r.atoms)
			{
				xs.push_back(a.pos.x);
			}
		}
		ASSERT_EQ(xs.size(), c.atoms) << "earlier " << c.earlier;
		if (c.earlier)
		{
			// Moved, and the conformer read first for CA.
			EXPECT_NEAR(xs[0], 11.0, 1e-3);
			// The file was read with the switch off, so CA started from conformer B: 2.5 + 10 =
			// 12.5.
			EXPECT_NEAR(xs[1], 12.5, 1e-3);
		}
		std::remove(out.c_str());
	}
	std::remove(path.c_str());
}

TEST(EarlierEdition, InstancesGiveNoBFactorRows)
{
	WorkingFolder folder("earlier_bfactors");
	EntityManager manager;
	EntityManager *previous = EntityManager::manager();
	// The local manager stands in for the current one, which has to be put back before this
	// function ends and the local one is destroyed.
	EntityManager::setManager(&manager);
	PolymerEntity *entity = nullptr;
	{
		Structure s("1ubi.pdb");
		Polymer a("template", "A", "", s.chain("A")->fullSequence());
		a.putTorsionRefsInSequence(s.chain("A"));
		PolymerEntity e;
		e.setName("ubiquitin");
		e.setSequence(a.sequence());
		// The returned pointer is what the rest of the test uses, since e and the structure end
		// with this block.
		entity = manager.insertIfUnique(e);
	}
	Model model;
	model.setFilename(data_file("1ubi.pdb"));
	populate(model, {{"A", "ubiquitin"}});
	manager.checkModelsForReferences({&model});
	ASSERT_EQ(entity->instances().size(), 1u);
	Instance *ubiquitin = entity->instances()[0];

	struct Case
	{
		bool earlier;
		bool rows;
	} cases[] = {{false, true}, {true, false}};
	for (const Case &c : cases)
	{
		set_earlier_edition(c.earlier);
		BFactorData table = entity->makeBFactorGroup(false);
		BFactorData current = entity->prepareBFactorGroup();
		ubiquitin->addBFactorsToGroup(current);
		RAFloats values = current.emptyBFactors(true);
		// The model has to be loaded while the instance reads its B factors. Each load is paired
		// with an unload, which the zero load count at the end confirms.
		model.load(Model::NoRestraints);
		ubiquitin->grabBFactors(values);
		model.unload();
		set_earlier_edition(false);

		EXPECT_EQ(table.headers.empty(), !c.rows) << "earlier " << c.earlier;
		EXPECT_EQ(table.entries.size(), c.rows ? 1u : 0u) << c.earlier;
		EXPECT_EQ(current.entries.size(), c.rows ? 1u : 0u) << c.earlier;
		ASSERT_GT(values.size(), 0u);
		// The list has entries in both editions, but in the earlier one grabBFactors leaves the
		// first without a finite value.
		EXPECT_EQ(std::isfinite(values.entries()[0].storage.value), c.rows)
		    << "earlier " << c.earlier;
	}
	EXPECT_EQ(model.loadCount(), 0);
	// The model is destroyed before the manager, being declared after it, so the manager must let
	// go of it first.
	manager.purgeModel(&model);
	EntityManager::setManager(previous);
}
