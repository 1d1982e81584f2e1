// One refinement cycle of 1ubi (one simplex search of its group and the
// map update) on 1 and 8 workers per unit, one job's calculated map and
// score (all 120 samples of the group) on 1 and 8 workers, and that map on
// one worker against gemmi's
// DensityCalculator putting the same atoms, 120 times over, on a grid of
// the same spacing in a P 1 cell the size of the job's box. Data are made
// from the deposit with gemmi in a scratch folder. Read the ratios printed
// at the end.
#include "../tests/refinement/synthetic_data.h"
#include "../tests/core/entities/models_fixtures.h"

#include "core/engine/Result.h"
#include "maps/AtomMap.h"
#include "refinement/Refinement.h"
#include "refinement/Unit.h"

#include <benchmark/benchmark.h>

#define POCKETFFT_NO_VECTORS
#include <gemmi/dencalc.hpp>
#include <gemmi/it92.hpp>
#include <gemmi/pdb.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

namespace
{
// Prints of the refinement go nowhere while it lives.
struct Quiet
{
	Quiet() : old(std::cout.rdbuf(sink.rdbuf())) {}
	~Quiet() { std::cout.rdbuf(old); }
	std::ostringstream sink;
	std::streambuf *old;
};

struct Setup
{
	std::string folder;
	SyntheticData data;
	EntityRegistry entities;
	std::unique_ptr<Model> model;

	Setup()
	{
		GeometryTable::getAllGeometry();
		folder = "/tmp/kelvo_bench_refinement_" + std::to_string(getpid());
		std::string cmd = "mkdir -p '" + folder + "'";
		if (system(cmd.c_str()) != 0 || chdir(folder.c_str()) != 0)
		{
			throw std::runtime_error("no scratch folder");
		}
		data = make_synthetic_data(std::string(KELVO_TEST_DATA_DIR) + "/1ubi.pdb", folder,
		                           2.0, 20.0, glm::dvec3(0.3, 0, 0.4), 46);
		entities.add("ubiquitin", data.letters);
		model.reset(new Model(Model::autoModel(data.model)));
		populate(*model, {{data.chain, "ubiquitin"}});
		model->setDataFile(data.mtz);
		Model *m = model.get();
		const std::string name = m->name();
		Model::setLookup([m, name](const std::string &n) { return n == name ? m : nullptr; });
		Quiet quiet;
		model->refine(true, false);
	}
	~Setup()
	{
		Model::setLookup(nullptr);
		std::string cmd = "rm -rf '" + folder + "'";
		if (system(cmd.c_str()) != 0) {}
	}
};

Setup &setup()
{
	static Setup s;
	return s;
}

std::unique_ptr<Refinement> refinement(int workers)
{
	Quiet quiet;
	auto r = std::make_unique<Refinement>();
	r->workers = workers;
	r->setModel(setup().model.get());
	r->loadDiffraction("");
	r->setup();
	r->updateMap();
	return r;
}

void BM_RefinementCycle(benchmark::State &state)
{
	std::unique_ptr<Refinement> r = refinement((int)state.range(0));
	for (auto _ : state)
	{
		Quiet quiet;
		r->play();
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RefinementCycle)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_UnitMap(benchmark::State &state)
{
	std::unique_ptr<Refinement> r = refinement((int)state.range(0));
	Unit *unit = r->infos().front().unit;
	{
		Quiet quiet;
		unit->prepareResources();
	}
	for (auto _ : state)
	{
		Result *result = unit->submitJobAndRetrieve({});
		benchmark::DoNotOptimize(result->map.get());
		result->destroy();
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnitMap)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GemmiDensity(benchmark::State &state)
{
	gemmi::Structure st = gemmi::read_pdb_file(setup().data.model);
	// The 120 samples of a job as 120 copies of the model.
	gemmi::Model one = st.models[0];
	for (int s = 1; s < 120; s++)
	{
		for (const gemmi::Chain &ch : one.chains)
		{
			st.models[0].chains.push_back(ch);
		}
	}
	gemmi::Box<gemmi::Position> box;
	for (const gemmi::Chain &ch : one.chains)
	for (const gemmi::Residue &res : ch.residues)
	for (const gemmi::Atom &at : res.atoms)
	{
		box.extend(at.pos);
	}
	// The job's box: the atoms padded as the transfer handler pads them.
	const gemmi::Position size = box.get_size();
	st.cell = gemmi::UnitCell(size.x + 8, size.y + 8, size.z + 8, 90, 90, 90);
	st.spacegroup_hm = "P 1";
	gemmi::DensityCalculator<gemmi::IT92<double>, float> dc;
	dc.d_min = 2.0;
	dc.rate = 1.5; // spacing d_min / 3, as the unit's
	dc.set_grid_cell_and_spacegroup(st);
	for (auto _ : state)
	{
		dc.put_model_density_on_grid(st.models[0]);
		benchmark::DoNotOptimize(dc.grid.data.data());
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GemmiDensity)->Unit(benchmark::kMillisecond)->UseRealTime();
}

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	struct Ratio : benchmark::ConsoleReporter
	{
		std::map<std::string, double> seconds;
		void ReportRuns(const std::vector<Run> &runs) override
		{
			ConsoleReporter::ReportRuns(runs);
			for (const Run &r : runs)
			{
				seconds[r.benchmark_name()] = r.GetAdjustedRealTime()
				    / benchmark::GetTimeUnitMultiplier(r.time_unit);
			}
		}
	} reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	auto &s = reporter.seconds;
	const std::string one = "BM_RefinementCycle/1/iterations:1/real_time";
	const std::string eight = "BM_RefinementCycle/8/iterations:1/real_time";
	if (s.count(one) && s.count(eight))
	{
		printf("one cycle: %.1f s on 1 worker, %.1f s on 8: %.2f x\n", s[one], s[eight],
		       s[one] / s[eight]);
	}
	const std::string job1 = "BM_UnitMap/1/real_time", job8 = "BM_UnitMap/8/real_time";
	if (s.count(job1) && s.count(job8))
	{
		// The search sends one job at a time: this is what more workers can gain.
		printf("one job: %.1f ms on 1 worker, %.1f ms on 8: %.2f x\n", s[job1] * 1000,
		       s[job8] * 1000, s[job1] / s[job8]);
	}
	const std::string ours = "BM_UnitMap/1/real_time", gemmi = "BM_GemmiDensity/real_time";
	if (s.count(ours) && s.count(gemmi))
	{
		printf("one job's map: %.1f ms ours on 1 worker, %.1f ms gemmi: %.2f x gemmi's speed\n",
		       s[ours] * 1000, s[gemmi] * 1000, s[gemmi] / s[ours]);
	}
	return 0;
}
