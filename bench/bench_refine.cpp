// Refinement of torsions towards deposited positions: time per residue of
// 1tii's largest chain against one rebuild of the same chain, and the whole
// of 1tii refined chain by chain on 1, 2, 4 and 8 workers, as ratios to the
// one-worker time of the same run. Each figure is one refinement: they take
// seconds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/engine/PositionRefinery.h"
#include "core/engine/SerialRefineJob.h"
#include "core/files/File.h"

namespace
{
using Clock = std::chrono::steady_clock;

std::unique_ptr<File> read_1tii()
{
	return std::unique_ptr<File>(File::loadUnknown(std::string(KELVO_TEST_DATA_DIR) + "/1tii.pdb"));
}

// One group per chain, every atom of the deposit in one of them.
std::vector<std::unique_ptr<AtomGroup>> chain_groups(File &file)
{
	std::map<std::string, std::unique_ptr<AtomGroup>> byChain;
	std::vector<std::string> order;
	for (Atom *a : file.macroAtomGroup().atomVector())
	{
		auto &g = byChain[a->chain()];
		if (!g)
		{
			g.reset(new AtomGroup());
			order.push_back(a->chain());
		}
		g->add(a);
	}
	std::vector<std::unique_ptr<AtomGroup>> out;
	for (auto &c : order)
	{
		out.push_back(std::move(byChain[c]));
	}
	return out;
}

AtomGroup *largest(std::vector<std::unique_ptr<AtomGroup>> &groups)
{
	AtomGroup *best = nullptr;
	for (auto &g : groups)
	{
		if (!best || g->size() > best->size())
		{
			best = g.get();
		}
	}
	return best;
}

size_t residue_count(AtomGroup &g)
{
	std::set<std::pair<int, std::string>> ids;
	for (Atom *a : g.atomVector())
	{
		if (!a->isHetatm())
		{
			ids.insert({a->residueId().num, a->residueId().insert});
		}
	}
	return ids.size();
}

// Output of the refinements is kept off the benchmark's table.
struct Quiet
{
	Quiet() : old(std::cout.rdbuf(sink.rdbuf())) {}
	~Quiet() { std::cout.rdbuf(old); }
	std::ostringstream sink;
	std::streambuf *old;
};

void BM_RefineLargestChainOf1tii(benchmark::State &state)
{
	double rebuild = 0, refine = 0;
	size_t residues = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		std::unique_ptr<File> file = read_1tii();
		auto groups = chain_groups(*file);
		AtomGroup *chain = largest(groups);
		residues = residue_count(*chain);
		Quiet quiet;
		state.ResumeTiming();

		Clock::time_point t0 = Clock::now();
		chain->recalculate();
		Clock::time_point t1 = Clock::now();
		chain->refinePositions(true);
		Clock::time_point t2 = Clock::now();
		rebuild = std::chrono::duration<double>(t1 - t0).count();
		refine = std::chrono::duration<double>(t2 - t1).count();
	}
	state.counters["residues"] = static_cast<double>(residues);
	state.counters["ms_per_residue"] = 1000 * refine / residues;
	state.counters["refine_over_rebuild"] = refine / rebuild;
}

double oneWorkerSeconds = 0;

void BM_Refine1tiiOnWorkers(benchmark::State &state)
{
	const int workers = static_cast<int>(state.range(0));
	double seconds = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		std::unique_ptr<File> file = read_1tii();
		auto groups = chain_groups(*file);
		Quiet quiet;
		state.ResumeTiming();

		Clock::time_point t0 = Clock::now();
		{
			GroupRefineJob job(nullptr);
			job.threadCount = workers;
			for (auto &g : groups)
			{
				job.objects.push_back(g.get());
			}
			job.settings();
			for (AtomGroup *g : job.objects)
			{
				job.pool().pushObject(g);
			}
			job.prepareThreads();
			// Without a responder the end is seen in the finished count.
			while (true)
			{
				{
					std::lock_guard<std::mutex> lock(job.mutex);
					if (job.finishedCount == static_cast<int>(job.objects.size()))
					{
						break;
					}
				}
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
			}
		}
		seconds = std::chrono::duration<double>(Clock::now() - t0).count();
	}
	if (workers == 1)
	{
		oneWorkerSeconds = seconds;
	}
	state.counters["seconds"] = seconds;
	if (oneWorkerSeconds > 0)
	{
		state.counters["speedup_over_1_worker"] = oneWorkerSeconds / seconds;
	}
}
}

BENCHMARK(BM_RefineLargestChainOf1tii)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Refine1tiiOnWorkers)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)
->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
