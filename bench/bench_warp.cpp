// One scoring job of a warp over 1tii's B pentamer (chains D to H, refined
// to their deposited positions first; chain D the reference): a batch of
// the 50 target points, the whole chain rebuilt and its distances compared,
// on 1 and 8 workers, the second as a ratio to the first of the same run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "core/atoms/AtomGroup.h"
#include "core/atoms/GeometryTable.h"
#include "core/data/TorsionData.h"
#include "core/entities/EntityManager.h"
#include "core/entities/Model.h"
#include "core/entities/ModelManager.h"
#include "core/entities/Polymer.h"
#include "core/entities/PolymerEntity.h"
#include "core/entities/Residue.h"
#include "core/entities/Sequence.h"
#include "core/files/Environment.h"
#include "core/files/FileManager.h"
#include "core/utils/ClusterSVD.h"
#include "motion/AtomWarp.h"
#include "motion/Target.h"
#include "motion/TorsionWarp.h"
#include "motion/Warp.h"
#include "motion/WarpControl.h"

namespace
{
using Clock = std::chrono::steady_clock;

struct Muted
{
	// The sink must be declared before old: members are built in the order of declaration, and
	// old's initialiser already hands the sink's buffer to std::cout.
	Muted() : old(std::cout.rdbuf(sink.rdbuf())) {}
	~Muted() { std::cout.rdbuf(old); }
	std::ostringstream sink;
	std::streambuf *old;
};

// Gives one letter per residue of the chain, taken from the ATOM records. A residue's atoms follow
// each other with the same number, so a letter is added only when the number changes: atoms
// numbered 1, 1, 1, 2, 2 give two letters.
std::string chain_letters(const std::string &path, char chain)
{
	std::ifstream in(path);
	std::string line, letters;
	int last = -9999;
	while (std::getline(in, line))
	{
		if (line.rfind("ATOM", 0) == 0 && line[21] == chain)
		{
			const int number = std::stoi(line.substr(22, 4));
			if (number != last)
			{
				letters += tabulated_letter(line.substr(17, 3));
				last = number;
			}
		}
	}
	return letters;
}

// The refined pentamer in a project folder of its own, with the Kelvo
// space of its five molecules.
struct Pentamer
{
	// Each early return leaves cluster null, as it is set last; the benchmark takes that as the
	// sign that the set-up failed.
	Pentamer()
	{
		GeometryTable::getAllGeometry();
		folder = "/tmp/kelvo_bench_warp_" + std::to_string(getpid());
		std::string cmd = "mkdir -p '" + folder + "'";
		const std::string source = std::string(KELVO_TEST_DATA_DIR) + "/1tii.pdb";
		if (system(cmd.c_str()) != 0 || chdir(folder.c_str()) != 0)
		{
			return;
		}
		{
			// The block closes both streams, so the copy is fully written to disk before
			// acceptFile() is given its name.
			std::ifstream in(source);
			std::ofstream out("1tii.pdb");
			out << in.rdbuf();
		}
		Environment &env = Environment::environment();
		env.clear();
		PolymerEntity e;
		e.setName("toxin");
		Sequence master(chain_letters(source, 'D'));
		e.setSequence(&master);
		env.entityManager()->insertIfUnique(e);
		Muted quiet;
		env.fileManager()->acceptFile("1tii.pdb");
		Environment::autoModel();
		Model *m = env.modelManager()->model("1tii");
		if (m == nullptr)
		{
			return;
		}
		m->load(Model::Full);
		m->refine(true, false);
		m->unload();
		for (Polymer &p : m->polymers())
		{
			// These are pointers into the model's own list of polymers, so that list has to stay
			// in place as long as this object is used.
			instances.push_back(&p);
			if (p.chain_id_str() == "D")
			{
				reference = &p;
			}
		}
		if (reference == nullptr || instances.size() != 5)
		{
			return;
		}
		// The model was unloaded after its refinement, so the reference is loaded again on its own
		// for the warps built from it.
		reference->load();
		reference->currentAtoms()->recalculate();
		atomWarp.reset(new AtomWarp(instances, reference));
		data.reset(atomWarp->data());
		cluster.reset(atomWarp->cluster());
	}

	// A warp of the reference on that many workers with the space's
	// motions and coefficients that turn its torsions.
	std::unique_ptr<Warp> warp(int workers)
	{
		std::unique_ptr<Warp> w(new Warp(reference, 2));
		w->threads = workers;
		w->setup();
		TorsionWarp *tw = new TorsionWarp(w->parameterList(), 2, 1);
		// The bond motions below capture the bare pointer, so twarps owns the TorsionWarp and
		// keeps it alive beyond the Warp that calls it. Each call of warp() adds one more.
		twarps.emplace_back(tw);
		for (auto &net : tw->coefficients()[0].nets)
		{
			// Only the first value of each net is set, and only in the first set of coefficients.
			net.second.vals[0] = 0.5;
		}
		w->setBondMotions([tw](const std::function<float(int)> &c, int t)
		                  { return tw->torsion(c, t); });
		w->setAtomMotions(atomWarp->mappedMotions(2, w->atoms()));
		return w;
	}

	std::string folder;
	std::vector<Instance *> instances;
	Instance *reference = nullptr;
	// Destruction runs from the last member up, so the AtomWarp outlives the data and cluster
	// taken from it.
	std::unique_ptr<AtomWarp> atomWarp;
	std::unique_ptr<TorsionData> data;
	std::unique_ptr<ClusterSVD> cluster;
	std::vector<std::unique_ptr<TorsionWarp>> twarps;
};

Pentamer &pentamer()
{
	// Built on the first call and then shared, so the slow refinement is done once for both worker
	// counts and before any timing starts.
	static Pentamer p;
	return p;
}

double oneWorkerSeconds = 0;

void BM_WarpScoreOnWorkers(benchmark::State &state)
{
	const int workers = static_cast<int>(state.range(0));
	Pentamer &p = pentamer();
	if (!p.cluster)
	{
		state.SkipWithError("the pentamer could not be modelled");
		return;
	}
	Muted quiet;
	std::unique_ptr<Warp> warp = p.warp(workers);
	std::unique_ptr<WarpControl> control(
	    new WarpControl(warp.get(), nullptr, p.data.get(), p.cluster.get()));
	// The score function is declared after the warp and the control, and so is destroyed before
	// them.
	std::function<float()> score = warp->score(control->target()->pointsForScore(), false);
	// One untimed call first, so that whatever the first job alone has to set up stays out of the
	// figures.
	score();

	int batches = 0;
	const Clock::time_point t0 = Clock::now();
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(score());
		batches++;
	}
	// The mean wall time of a job. The loop runs at least once, so batches is not zero here.
	const double seconds = std::chrono::duration<double>(Clock::now() - t0).count() / batches;
	if (workers == 1)
	{
		// The library may call this function several times while it settles the number of
		// iterations; the last one-worker call leaves the value that counts. Were it 40 ms and
		// eight workers took 8 ms, the speed-up would be 5.
		oneWorkerSeconds = seconds;
	}
	state.counters["ms_per_job"] = seconds * 1000;
	if (oneWorkerSeconds > 0)
	{
		state.counters["speedup_over_1_worker"] = oneWorkerSeconds / seconds;
	}
}
}

// The one-worker case has to come first, as the other is divided by its time. Real time is used
// because the main thread's CPU time would miss the work done on other threads.
BENCHMARK(BM_WarpScoreOnWorkers)->Arg(1)->Arg(8)->MinTime(2.0)
->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
