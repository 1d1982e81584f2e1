// Calculated maps of 1tii's atoms at 0.6 A spacing through the map
// pipeline on 1, 2, 4 and 8 workers, against gemmi's DensityCalculator on
// the same atoms and spacing (a P 1 cell the size of the box). Read the
// ratios printed at the end: maps per second over gemmi's.
#include "maps/AtomMap.h"
#include "maps/MapSumHandler.h"
#include "maps/MapTransferHandler.h"
#include "core/atoms/Atom.h"
#include "core/engine/BondCalculator.h"
#include "core/engine/Tasks.h"

#include <benchmark/benchmark.h>

#define POCKETFFT_NO_VECTORS
#include <gemmi/dencalc.hpp>
#include <gemmi/it92.hpp>
#include <gemmi/pdb.hpp>
#include <gemmi/polyheur.hpp>

#include <map>
#include <memory>

namespace
{
const float spacing = 0.6f;

struct Atoms
{
	Atoms()
	{
		st = gemmi::read_pdb_file(std::string(KELVO_TEST_DATA_DIR) + "/1tii.pdb");
		// Waters go before the atoms are listed, and both benchmarks use the first model only, so
		// they work on the same atoms.
		gemmi::remove_waters(st);
		for (gemmi::Chain &ch : st.models[0].chains)
		for (gemmi::Residue &res : ch.residues)
		for (const gemmi::Atom &at : res.atoms)
		{
			Atom *a = new Atom();
			a->setElementSymbol(at.element.uname());
			a->setInitialPosition(glm::vec3(at.pos.x, at.pos.y, at.pos.z));
			// The unique_ptr owns the atom; the list holds plain pointers to the same atoms for
			// the map handlers.
			owned.emplace_back(a);
			list.push_back(a);
			// Counts and positions share the element name as key, so the position tasks made later
			// match the elements the transfer handler was built with.
			elements[at.element.uname()]++;
			positions[at.element.uname()].push_back(a->initialPosition());
		}
	}

	gemmi::Structure st;
	std::vector<std::unique_ptr<Atom>> owned;
	std::vector<Atom *> list;
	std::map<std::string, int> elements;
	std::map<std::string, std::vector<glm::vec3>> positions;
};

Atoms &atoms()
{
	static Atoms a;
	return a;
}

// Jobs in flight per worker, so that every worker has chains to run.
const int jobs_per_worker = 2;
}

static void BM_PipelineMaps(benchmark::State &state)
{
	const int workers = (int)state.range(0);
	Atoms &a = atoms();
	MapTransferHandler transfer(a.elements, workers);
	transfer.setSpacing(spacing);
	transfer.supplyAtomGroup(a.list);
	transfer.setup();
	// The sum handler is built on the transfer handler's template segment, so spacing, atoms and
	// setup of the transfer handler come first.
	MapSumHandler sum(workers, transfer.templateSegment());
	sum.setup();
	Tasks tasks;
	tasks.prepare_threads(workers);
	BondCalculator calculator;

	// With 8 workers, one iteration makes 16 maps.
	const int batch = workers * jobs_per_worker;
	for (auto _ : state)
	{
		for (int j = 0; j < batch; j++)
		{
			Task<Result, void *> *result = calculator.submitResult(j);
			std::map<std::string, GetEle> ge;
			for (auto &entry : a.positions)
			{
				// The pointer reaches into the static atom table, which outlives the tasks. Each
				// task ignores its sequence argument and returns a new copy of the fixed
				// positions, so no two maps share a vector.
				const std::vector<glm::vec3> *p = &entry.second;
				ge[entry.first].positions = new Task<BondSequence *, std::vector<glm::vec3> *>(
				[p](BondSequence *) { return new std::vector<glm::vec3>(*p); });
			}
			transfer.extract(ge);
			sum.grab_map(ge, result, nullptr);
			// Queued last, once extract and grab_map have both had the entry, because a worker may
			// start a task as soon as it is added.
			for (auto &entry : ge) tasks.addTask(entry.second.positions);
		}
		for (int j = 0; j < batch; j++)
		{
			// One result is taken back for each submitted, so the time of an iteration covers its
			// whole batch.
			calculator.acquireResult()->destroy();
		}
	}
	tasks.taskPool.finish();
	state.SetItemsProcessed(state.iterations() * batch);
	state.counters["voxels"] = transfer.templateSegment()->nn();
}

static void BM_GemmiDensityCalculator(benchmark::State &state)
{
	Atoms &a = atoms();
	// Used only for the corners of the box around the atoms, so it is never set up.
	MapTransferHandler box(a.elements, 0);
	box.supplyAtomGroup(a.list);
	glm::vec3 size = box.upperCorner() - box.lowerCorner();
	// A copy, because the shift below would otherwise move the shared structure.
	gemmi::Model model = a.st.models[0];
	// The box as a P 1 cell, atoms moved into it as ours are.
	for (gemmi::Chain &ch : model.chains)
	for (gemmi::Residue &res : ch.residues)
	for (gemmi::Atom &at : res.atoms)
	{
		at.pos -= gemmi::Position(box.lowerCorner().x, box.lowerCorner().y, box.lowerCorner().z);
	}
	gemmi::DensityCalculator<gemmi::IT92<double>, float> dc;
	// Gemmi spaces its grid at d_min / (2 * rate), so this asks for our spacing whatever the rate:
	// at a rate of 1.5, d_min is 1.8 and the spacing 0.6.
	dc.d_min = 2 * dc.rate * spacing;
	dc.grid.unit_cell.set(size.x, size.y, size.z, 90, 90, 90);
	dc.grid.spacegroup = gemmi::find_spacegroup_by_name("P 1");
	for (auto _ : state)
	{
		dc.put_model_density_on_grid(model);
		benchmark::DoNotOptimize(dc.grid.data.data());
	}
	// One map per iteration, against a whole batch in the pipeline; counting maps as items makes
	// the two rates comparable.
	state.SetItemsProcessed(state.iterations());
	state.counters["voxels"] = dc.grid.data.size();
}

BENCHMARK(BM_GemmiDensityCalculator)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PipelineMaps)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	struct Ratio : benchmark::ConsoleReporter
	{
		double gemmi = 0;
		std::vector<std::pair<std::string, double>> ours;
		void ReportRuns(const std::vector<Run> &runs) override
		{
			ConsoleReporter::ReportRuns(runs);
			for (const Run &r : runs)
			{
				auto it = r.counters.find("items_per_second");
				double rate = it == r.counters.end() ? 0 : (double)it->second;
				// Any name without "Gemmi" counts as ours, so each worker count gets its own entry
				// and its own printed line.
				if (r.benchmark_name().find("Gemmi") != std::string::npos) gemmi = rate;
				else ours.push_back({r.benchmark_name(), rate});
			}
		}
	} reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	for (auto &o : reporter.ours)
	{
		// Without a gemmi rate there is nothing to divide by, and the line is left out. For
		// example, 30 maps/s against 10 prints as 3.00 x.
		if (reporter.gemmi > 0)
		{
			printf("%s: %.2f maps/s, %.2f x gemmi's %.2f maps/s\n", o.first.c_str(),
			       o.second, o.second / reporter.gemmi, reporter.gemmi);
		}
	}
	return 0;
}
