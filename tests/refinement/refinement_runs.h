// One whole refinement run against reflections made from a deposit: the
// data are made, the model's torsions are first refined to its (shifted)
// positions as on the program's main road, then Refinement::setup and run.
// The run's printed lines, maps handed out, written files and the refined
// model's figures come back for the tests to judge.
#ifndef KELVO_TESTS_REFINEMENT_RUNS_H
#define KELVO_TESTS_REFINEMENT_RUNS_H

#include "synthetic_data.h"
#include "../core/entities/models_fixtures.h"

#include "core/atoms/AtomContent.h"
#include "core/entities/Model.h"
#include "maps/ArbitraryMap.h"
#include "refinement/Refinement.h"

#include <gemmi/mtz.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// Keeps every map handed out under "swap_map".
struct MapKeeper : Responder<Refinement>
{
	~MapKeeper() override { detachFromSenders(); }
	void sendObject(std::string tag, void *object) override
	{
		if (tag == "swap_map")
		{
			kept.push_back(*static_cast<std::shared_ptr<ArbitraryMap> *>(object));
		}
		else if (tag == "done")
		{
			done++;
		}
		else if (tag == "error")
		{
			errors.push_back(*static_cast<std::string *>(object));
		}
	}
	std::vector<std::shared_ptr<ArbitraryMap>> kept;
	std::vector<std::string> errors;
	int done = 0;
};

struct RunCase
{
	const char *pdb;
	const char *entity;
	double dmin;
	int residues; // 0: the whole first chain
};

struct RunFigures
{
	std::vector<double> r;         // every "Overall R factor" in percent
	std::vector<int> binsBefore;   // "bin i:" lines before each of them
	double lastR = 0;              // the refinement's own, in percent
	RFactors gemmi;                // of the refined model, by gemmi
	double rmsdBefore = 0;         // shifted model to the deposit
	double rmsdAfter = 0;          // refined model to the deposit
	std::vector<std::string> columns; // of "recombined.mtz", by gemmi
	int mtzReflections = 0;
	int mapsKept = 0;
	int mapsValidAfterwards = 0;   // kept maps still whole once it is gone
	int done = 0;
	std::vector<std::string> errors;
};

inline void read_refinement_output(const std::string &text, RunFigures &out)
{
	std::istringstream in(text);
	std::string line;
	int bins = 0;
	const std::regex bin("bin [0-9]+: [0-9]+ -> .*%");
	const std::regex overall("Overall R factor: ([0-9.eE+-]+)%");
	while (std::getline(in, line))
	{
		// The simplex marks its progress at the start of the same lines.
		std::smatch m;
		size_t o = line.find("Overall R factor: ");
		size_t b = line.find("bin ");
		if (o != std::string::npos)
		{
			std::string rest = line.substr(o);
			if (std::regex_match(rest, m, overall))
			{
				out.r.push_back(std::stod(m[1]));
				out.binsBefore.push_back(bins);
				bins = 0;
			}
		}
		else if (b != std::string::npos && std::regex_match(line.substr(b), bin))
		{
			bins++;
		}
	}
}

inline RunFigures run_refinement(const RunCase &c)
{
	RunFigures out;
	WorkingFolder folder(std::string("refine_") + c.entity + std::to_string(c.residues));
	const std::string here = folder.path + "/inner";
	// The shift lies across b: in a polar group such as 1ejg's P 2_1 a shift
	// along b changes no amplitude, so no refinement could find it.
	SyntheticData data = make_synthetic_data(data_file(c.pdb), here, c.dmin, 20.0,
	                                         glm::dvec3(0.3, 0.0, 0.4), 46, c.residues);
	out.rmsdBefore = shared_atom_rmsd(data.model, data.reference);

	EntityRegistry entities;
	entities.add(c.entity, data.letters);
	Model model = Model::autoModel(data.model);
	populate(model, {{data.chain, c.entity}});
	model.setDataFile(data.mtz);
	Model *m = &model;
	const std::string name = model.name();
	Model::setLookup([m, name](const std::string &n) { return n == name ? m : nullptr; });
	model.refine(true, false);

	MapKeeper keeper;
	{
		Refinement refinement;
		refinement.setResponder(&keeper);
		refinement.setModel(&model);
		refinement.loadDiffraction(data.mtz);
		refinement.setup();

		testing::internal::CaptureStdout();
		Refinement::run(&refinement);
		const std::string text = testing::internal::GetCapturedStdout();
		read_refinement_output(text, out);
		out.lastR = refinement.lastR() * 100;
		model.currentAtoms()->writeToFile(here + "/refined.pdb");
	}
	Model::setLookup(nullptr);
	out.mapsKept = (int)keeper.kept.size();
	out.done = keeper.done;
	out.errors = keeper.errors;
	for (const auto &map : keeper.kept)
	{
		double sum = 0;
		for (size_t i = 0; i < map->nn(); i++) sum += map->elementValue((long)i);
		out.mapsValidAfterwards += (map->nn() > 0 && std::isfinite(sum)) ? 1 : 0;
	}

	out.gemmi = gemmi_r_factors(here + "/refined.pdb", data);
	out.rmsdAfter = shared_atom_rmsd(here + "/refined.pdb", data.reference);
	gemmi::Mtz mtz = gemmi::read_mtz_file(here + "/recombined.mtz");
	for (const gemmi::Mtz::Column &col : mtz.columns) out.columns.push_back(col.label);
	out.mtzReflections = mtz.nreflections;
	return out;
}

// What every whole run shows, whatever the structure.
inline void expect_whole_run(const RunFigures &f)
{
	EXPECT_TRUE(f.errors.empty()) << (f.errors.empty() ? "" : f.errors.front());
	EXPECT_EQ(f.done, 1);
	ASSERT_EQ(f.r.size(), 11u);
	for (int bins : f.binsBefore)
	{
		EXPECT_EQ(bins, 20);
	}
	EXPECT_NEAR(f.lastR, f.r.back(), 0.01);
	EXPECT_EQ(f.mapsKept, 11);
	EXPECT_EQ(f.mapsValidAfterwards, 11);
	const std::vector<std::string> columns = {"H", "K", "L", "FP", "FC_ALL", "FWT",
	                                          "PHWT", "DELFWT", "PHDELWT"};
	EXPECT_EQ(f.columns, columns);
	EXPECT_GT(f.mtzReflections, 0);
}

#endif
