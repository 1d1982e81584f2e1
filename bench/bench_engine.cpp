// Rebuilds of 1tii's largest chain from torsions on 1, 2, 4 and 8 workers:
// rebuilds per second, atom placements per second per worker, and the
// scaling against one worker measured in the same run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include <gemmi/mmread.hpp>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/GeometryTable.h"
#include "core/atoms/Knotter.h"
#include "core/engine/BondCalculator.h"
#include "core/engine/BondSequenceHandler.h"
#include "core/engine/CoordManager.h"
#include "core/engine/StructureModification.h"
#include "core/engine/Tasks.h"
#include "core/engine/TorsionBasis.h"

namespace
{
struct Chain
{
	std::unique_ptr<AtomGroup> group{new AtomGroup()};
	std::vector<std::unique_ptr<Atom>> atoms;

	Chain()
	{
		group->setOwnsBondstraints(true);
		gemmi::Structure st =
		    gemmi::read_structure_file(std::string(KELVO_TEST_DATA_DIR) + "/1tii.pdb");
		for (const gemmi::Chain &chain : st.models.at(0).chains)
		{
			if (chain.name != "A")
			{
				continue;
			}
			for (const gemmi::Residue &res : chain.residues)
			{
				if (res.het_flag == 'H')
				{
					continue;
				}
				for (const gemmi::Atom &at : res.atoms)
				{
					if (at.altloc != '\0' && at.altloc != 'A')
					{
						continue;
					}
					Atom *a = new Atom();
					a->setCode(res.name);
					a->setAtomName(at.name);
					a->setResidueId(std::to_string(res.seqid.num.value));
					a->setChain(chain.name);
					a->setElementSymbol(at.element.uname());
					a->setAtomNum(at.serial);
					a->setInitialPosition(glm::vec3(at.pos.x, at.pos.y, at.pos.z));
					atoms.emplace_back(a);
					group->add(a);
				}
			}
		}
		GeometryTable table(*GeometryTable::getAllGeometry());
		Knotter knotter(group.get(), &table);
		knotter.knot();
	}

	~Chain() { group.reset(); }
};

Chain &chain()
{
	static Chain c;
	return c;
}

// The anchor of the chain's largest bonded piece.
AnchorExtension largest_piece_anchor()
{
	AtomGroup *largest = nullptr;
	for (AtomGroup *piece : chain().group->connectedGroups(false))
	{
		if (!largest || piece->size() > largest->size())
		{
			largest = piece;
		}
	}
	AnchorExtension ext;
	ext.atom = largest->chosenAnchor(true);
	return ext;
}

// Torsion offsets of `jobs` jobs, drawn from a seeded normal distribution.
std::vector<std::vector<float>> random_offsets(int jobs, size_t params, unsigned seed)
{
	std::mt19937 rng(seed);
	std::normal_distribution<float> noise(0.f, 5.f);
	std::vector<std::vector<float>> offsets(jobs, std::vector<float>(params));
	for (auto &v : offsets)
	{
		for (float &f : v)
		{
			f = noise(rng);
		}
	}
	return offsets;
}

struct Engine : StructureModification
{
	explicit Engine(int n)
	{
		threads = n;
		resources.allocateMinimum(n);
		resources.sequences->addAnchorExtension(largest_piece_anchor());
		resources.sequences->setup();
		resources.sequences->prepareSequences();
	}
};

// CPU time of the whole process, every thread included.
double process_cpu_seconds()
{
	rusage u{};
	getrusage(RUSAGE_SELF, &u);
	return u.ru_utime.tv_sec + u.ru_stime.tv_sec +
	       1e-6 * (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

std::map<int, double> &rates()
{
	static std::map<int, double> r;
	return r;
}

// The best repetition of each worker count. A virtual core of this kind of
// machine at times runs the same arithmetic half as fast again for seconds
// on end, whatever the program does; one worker lives on one core, so its
// median swings with that, while many workers average over their cores.
std::map<int, double> &bestRates()
{
	static std::map<int, double> r;
	return r;
}

void BM_RebuildChain(benchmark::State &state)
{
	const int workers = static_cast<int>(state.range(0));
	Engine engine(workers);
	BondSequenceHandler *h = engine.resources.sequences;
	const size_t params = h->torsionBasis()->parameterCount();
	const size_t blocks = h->sequences()[0]->blockCount();
	const int jobs = 256;
	const std::vector<std::vector<float>> offsets = random_offsets(jobs, params, 3);

	double submitting = 0;
	const double cpuStart = process_cpu_seconds();
	for (auto _ : state)
	{
		auto start = std::chrono::steady_clock::now();
		engine.resources.calculator->holdHorses();
		for (int j = 0; j < jobs; j++)
		{
			Task<Result, void *> *r = engine.resources.calculator->submitResult(j);
			BaseTask *first = nullptr;
			Task<BondSequence *, BondSequence *> *last = nullptr;
			h->calculate(Flag::CalcTorsions, offsets[j], &first, &last);
			h->extract(Flag::ExtractDeviation, r, last);
			engine.resources.tasks->addTask(first);
		}
		engine.resources.calculator->releaseHorses();
		submitting += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		while (Result *r = engine.resources.calculator->acquireResult())
		{
			r->destroy();
		}
	}
	const double rebuilds = static_cast<double>(jobs) * state.iterations();
	// What a rebuild costs the machine, waiting and handing over included:
	// flat across worker counts when the executor scales.
	state.counters["cpu us/rebuild"] = 1e6 * (process_cpu_seconds() - cpuStart) / rebuilds;
	state.counters["rebuilds/s"] = benchmark::Counter(rebuilds, benchmark::Counter::kIsRate);
	state.counters["submit ms"] = 1e3 * submitting / state.iterations();
	state.counters["placements/s/worker"] = benchmark::Counter(
	    rebuilds * blocks / workers, benchmark::Counter::kIsRate);
}

// The same rebuilds with no executor at all: each thread runs its own
// sequence through the passes a job's chain runs. What is left of the
// scaling here is the arithmetic's own, its memory traffic included.
void BM_RebuildArithmetic(benchmark::State &state)
{
	static BondSequenceHandler *handler = []()
	{
		auto *h = new BondSequenceHandler(8);
		h->addAnchorExtension(largest_piece_anchor());
		h->setup();
		h->prepareSequences();
		return h;
	}();
	BondSequence *seq = handler->sequences()[1 + state.thread_index()];
	const CoordManager *m = handler->manager();
	const size_t params = handler->torsionBasis()->parameterCount();
	const int jobs = 64;
	const std::vector<std::vector<float>> offsets =
	    random_offsets(jobs, params, 3 + state.thread_index());
	float sink = 0;
	for (auto _ : state)
	{
		for (int j = 0; j < jobs; j++)
		{
			Coord::PerSample perSample = m->sampleTransform(offsets[j]);
			seq->calculateTorsions(perSample, m->torsionTransform);
			sink += seq->calculateDeviations();
		}
	}
	benchmark::DoNotOptimize(sink);
	state.counters["us/rebuild"] = benchmark::Counter(
	    static_cast<double>(jobs) * state.iterations(),
	    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	state.counters["rebuilds/s"] = benchmark::Counter(
	    static_cast<double>(jobs) * state.iterations(), benchmark::Counter::kIsRate);
}

class RatioReporter : public benchmark::ConsoleReporter
{
public:
	void ReportRuns(const std::vector<Run> &runs) override
	{
		ConsoleReporter::ReportRuns(runs);
		// With repetitions the ratio is taken of the medians.
		bool median = false;
		for (const Run &run : runs)
		{
			median = median || (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median");
		}
		for (const Run &run : runs)
		{
			if (run.run_name.function_name != "BM_RebuildChain")
			{
				continue;
			}
			int workers = std::stoi(run.run_name.args);
			auto it = run.counters.find("rebuilds/s");
			if (it == run.counters.end())
			{
				continue;
			}
			if (run.run_type != Run::RT_Aggregate)
			{
				double &best = bestRates()[workers];
				best = std::max(best, it->second.value);
			}
			if (median != (run.run_type == Run::RT_Aggregate) ||
			    (median && run.aggregate_name != "median"))
			{
				continue;
			}
			rates()[workers] = it->second.value;
		}
	}
};
}

BENCHMARK(BM_RebuildArithmetic)->Threads(1)->Threads(2)->Threads(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildChain)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();

	for (auto *table : {&rates(), &bestRates()})
	{
		auto one = table->find(1);
		if (one == table->end() || one->second <= 0)
		{
			continue;
		}
		std::printf(table == &rates() ? "\nRebuild scaling against one worker:"
		                              : "Best repetitions against each other:");
		for (const auto &w : *table)
		{
			std::printf("  %d: %.2fx", w.first, w.second / one->second);
		}
		std::printf("   (1 worker: %.1f rebuilds/s)\n", one->second);
	}
	return 0;
}
