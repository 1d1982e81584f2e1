// How a model's instances become refinement groups: single atoms share one
// group that only translates, a ligand gets a group without parameters
// that still adds its density, and a model without reflections is refused
// with a sentence instead of a missing grid.
#include "../core/entities/models_fixtures.h"

#include "core/entities/Model.h"
#include "refinement/Refinement.h"
#include "refinement/Unit.h"
#include "refinement/Wiggler.h"

#include <gemmi/mtz.hpp>
#include <gtest/gtest.h>

#include <fstream>

namespace
{
// Three waters and an alanine that is no polymer's, in a 20 A cell.
const char *loose_atoms =
    "CRYST1   20.000   20.000   20.000  90.00  90.00  90.00 P 1           1\n"
    "HETATM    1  N   ALA B   1       5.000   5.000   5.000  1.00 20.00           N\n"
    "HETATM    2  CA  ALA B   1       6.458   5.000   5.000  1.00 20.00           C\n"
    "HETATM    3  C   ALA B   1       7.009   6.420   5.000  1.00 20.00           C\n"
    "HETATM    4  O   ALA B   1       6.251   7.390   5.000  1.00 20.00           O\n"
    "HETATM    5  CB  ALA B   1       6.967   4.220   6.212  1.00 20.00           C\n"
    "HETATM    6  O   HOH W   1      12.000  12.000  12.000  1.00 20.00           O\n"
    "HETATM    7  O   HOH W   2      15.000  12.000  10.000  1.00 20.00           O\n"
    "HETATM    8  O   HOH W   3      12.000  16.000   9.000  1.00 20.00           O\n"
    "END\n";

// The amplitudes come from the indices alone and have nothing to do with the atoms, so the file
// lets a refinement load, scale and print an R factor, but no particular value of it can be
// expected.
void write_reflections(const std::string &path)
{
	// True gives the file its H, K and L columns at once, so the two columns added below are the
	// fourth and fifth.
	gemmi::Mtz mtz(true);
	mtz.spacegroup = gemmi::find_spacegroup_by_name("P 1");
	mtz.set_cell_for_all(gemmi::UnitCell(20, 20, 20, 90, 90, 90));
	mtz.add_dataset("small");
	// The two -1 mean the latest dataset and the end of the column list; false skips widening the
	// data, as there are no rows yet.
	mtz.add_column("FP", 'F', -1, -1, false);
	mtz.add_column("SIGFP", 'Q', -1, -1, false);
	std::vector<float> rows;
	for (int h = -6; h <= 6; h++)
	for (int k = -6; k <= 6; k++)
	for (int l = 0; l <= 6; l++)
	{
		// The origin term cannot be measured, so it is left out. Starting l at 0 is enough because
		// in P 1 the reflections at -h, -k, -l have the same amplitudes.
		if (h == 0 && k == 0 && l == 0) continue;
		// Each row must hold five values in column order. The remainder can be negative: (1, 0, 0)
		// gives 20 + 2 = 22 and (-1, 0, 0) gives 20 - 2 = 18, so amplitudes stay between 16 and
		// 24.
		rows.insert(rows.end(), {float(h), float(k), float(l),
		                         float(20 + ((h * 7 + k * 3 + l) % 5)), 1.f});
	}
	mtz.set_data(rows.data(), rows.size());
	mtz.write_to_file(path);
}
}

TEST(RefinementGroups, SingleAtomsShareATranslatingGroupAndALigandHasNoParameters)
{
	WorkingFolder folder("refine_groups");
	{
		// The inner block closes the stream, so the whole text is on disk before the model reads
		// it.
		std::ofstream pdb("loose.pdb");
		pdb << loose_atoms;
	}
	write_reflections("loose.mtz");
	Model model = Model::autoModel("loose.pdb");
	populate(model, {});
	model.setDataFile("loose.mtz");
	Model *m = &model;
	const std::string name = model.name();
	// The lookup keeps a pointer to this local model, so it has to be reset before the model goes
	// out of scope.
	Model::setLookup([m, name](const std::string &n) { return n == name ? m : nullptr; });
	{
		Refinement refinement;
		refinement.setModel(&model);
		refinement.loadDiffraction("loose.mtz");
		testing::internal::CaptureStdout();
		refinement.setup();
		std::string text = testing::internal::GetCapturedStdout();
		EXPECT_NE(text.find("4 instances of which 3 only have one atom."), std::string::npos)
		    << text;

		// Two groups come from four instances: the alanine alone in front, the three waters
		// together at the back.
		ASSERT_EQ(refinement.infos().size(), 2u);
		const Refine::Info &ligand = refinement.infos().front();
		const Refine::Info &singles = refinement.infos().back();
		EXPECT_EQ(ligand.flags, 0);
		EXPECT_NE(ligand.warp, nullptr);
		EXPECT_EQ(ligand.unit->parameterCount(), 0);
		EXPECT_EQ(singles.instances.size(), 3u);
		EXPECT_EQ(singles.flags, Wiggler::Translation);
		EXPECT_EQ(singles.warp, nullptr);
		// Twelve is (3 + 1) rows of 3 axes: one row for each sample coordinate and a last one for
		// the common shift.
		EXPECT_EQ(singles.unit->parameterCount(), 12);
		EXPECT_EQ(singles.atoms.size(), 3u);

		testing::internal::CaptureStdout();
		refinement.play();
		text = testing::internal::GetCapturedStdout();
		EXPECT_NE(text.find("No parameters"), std::string::npos);
		EXPECT_NE(text.find("Overall R factor: "), std::string::npos);
		EXPECT_EQ(refinement.mapUpdates(), 1);
		// A simplex over 12 parameters has 13 corners, so a search that really started has handed
		// out more than 12 tickets.
		EXPECT_GT(singles.unit->lastTicket(), 12);
		// The ligand's one job per map update places it by its torsions.
		EXPECT_EQ(ligand.unit->lastTicket(), 1);
	}
	Model::setLookup(nullptr);
}

TEST(RefinementGroups, ModelWithoutReflectionsIsRefusedWithItsName)
{
	WorkingFolder folder("refine_nodata");
	{
		std::ofstream pdb("loose.pdb");
		pdb << loose_atoms;
		std::ofstream garbage("empty.mtz");
		garbage << "no reflections here\n";
	}
	Model model = Model::autoModel("loose.pdb");
	// One file exists but holds no reflections and another was never written; each has to end in
	// the same sentence, which names the model and not the file.
	const char *files[] = {"", "empty.mtz", "absent.mtz"};
	for (const char *file : files)
	{
		model.setDataFile(file);
		Refinement refinement;
		refinement.setModel(&model);
		try
		{
			refinement.loadDiffraction(file);
			// Reached only if nothing was thrown. It does not end the test, so the remaining files
			// are still tried.
			ADD_FAILURE() << "no refusal for '" << file << "'";
		}
		catch (const std::runtime_error &err)
		{
			EXPECT_EQ(std::string(err.what()),
			          "No reflections found in the data file of model loose.") << file;
		}
		EXPECT_EQ(refinement.data(), nullptr);
		// A caller that swallows the first error still cannot go on: setup refuses while the data
		// is null.
		EXPECT_THROW(refinement.setup(), std::runtime_error);
	}
}
