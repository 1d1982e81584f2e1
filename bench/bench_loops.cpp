// Rough loop conformers per second for ubiquitin's residues 7 to 10, cut
// from its model, on 1 and on 8 workers searching side by side, in one
// run; the ratio is printed at the end. Data are made from the deposit
// with gemmi in a scratch folder; the loop is joined and the engines set
// up before timing. After a batch on each count to warm up, the two counts
// take turns batch by batch for several rounds, so that a change in the
// machine's load falls on both alike; each figure is the median of its
// rounds.
#include "../tests/refinement/loop_fixtures.h"
#include "refinement/Loopy.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <sys/resource.h>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace
{
struct QuietLoops
{
	QuietLoops() : old(std::cout.rdbuf(sink.rdbuf())) {}
	~QuietLoops() { std::cout.rdbuf(old); }
	std::ostringstream sink;
	std::streambuf *old;
};

struct LoopSetup
{
	std::string folder;
	SyntheticData data;
	EntityRegistry entities;
	std::unique_ptr<Model> model;

	LoopSetup()
	{
		GeometryTable::getAllGeometry();
		folder = "/tmp/kelvo_bench_loops_" + std::to_string(getpid());
		std::string cmd = "mkdir -p '" + folder + "'";
		if (system(cmd.c_str()) != 0 || chdir(folder.c_str()) != 0)
		{
			throw std::runtime_error("no scratch folder");
		}
		data = make_synthetic_data(std::string(KELVO_TEST_DATA_DIR) + "/1ubi.pdb", folder,
		                           2.0, 20.0, glm::dvec3(0.0), 47, 0, true);
		const std::string gapped = folder + "/gapped.pdb";
		write_with_gaps(data.reference, gapped, {{7, 10}});
		entities.add("ubiquitin", data.letters);
		model.reset(new Model(Model::autoModel(gapped)));
		populate(*model, {{data.chain, "ubiquitin"}});
		model->setDataFile(data.mtz);
		Model *m = model.get();
		const std::string name = m->name();
		Model::setLookup([m, name](const std::string &n) { return n == name ? m : nullptr; });
	}
	~LoopSetup()
	{
		Model::setLookup(nullptr);
		std::string cmd = "rm -rf '" + folder + "'";
		if (system(cmd.c_str()) != 0) {}
	}
};

LoopSetup &loop_setup()
{
	static LoopSetup s;
	return s;
}

double process_cpu_seconds()
{
	rusage use{};
	getrusage(RUSAGE_SELF, &use);
	return use.ru_utime.tv_sec + use.ru_stime.tv_sec
	       + 1e-6 * (use.ru_utime.tv_usec + use.ru_stime.tv_usec);
}

Loopy *quietly_made()
{
	QuietLoops quiet;
	return new Loopy(&loop_setup().model->polymers().front());
}

// A driver on the loop with its engines set up, searching on `workers`.
struct Searcher
{
	std::unique_ptr<Loopy> driver;
	Loopy &loopy;

	explicit Searcher(int workers) : driver(quietly_made()), loopy(*driver)
	{
		QuietLoops quiet;
		loopy.workers = workers;
		loopy.setRmsdLimit(0.5f);
		loopy.attemptsPerConformer = 1000;
		Loop &loop = const_cast<Loop &>(loopy.loops().at(0));
		loopy.working() = Conformer(&loop);
		loopy.prepareLoop(loop);
		loopy.prepareResources();
	}
};

struct BatchFigures
{
	// Conformers per second of each batch, and processor seconds of every
	// thread of the process per conformer, which tells a machine short of
	// free cores from work that does not spread.
	std::vector<double> rates;
	std::vector<double> cpuPerConformer;
};

constexpr int PerBatch = 16;
constexpr int Rounds = 7;
const std::vector<int> WorkerCounts = {1, 8};

void time_batch(Searcher &s, BatchFigures *out)
{
	QuietLoops quiet;
	const auto start = std::chrono::steady_clock::now();
	const double cpuStart = process_cpu_seconds();
	const size_t made = s.loopy.generateRoughs(PerBatch).size();
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now()
	                                                     - start).count();
	if (out != nullptr && made > 0)
	{
		out->rates.push_back(made / seconds);
		out->cpuPerConformer.push_back((process_cpu_seconds() - cpuStart) / made);
	}
}

std::map<int, BatchFigures> &table()
{
	static std::map<int, BatchFigures> figures;
	return figures;
}

// The table, measured once for both benchmarks.
std::map<int, BatchFigures> &figures()
{
	std::map<int, BatchFigures> &out = table();
	if (out.empty())
	{
		std::map<int, std::unique_ptr<Searcher>> searchers;
		for (int workers : WorkerCounts)
		{
			searchers[workers].reset(new Searcher(workers));
			time_batch(*searchers[workers], nullptr);
		}
		for (int round = 0; round < Rounds; round++)
		{
			for (int workers : WorkerCounts)
			{
				time_batch(*searchers[workers], &out[workers]);
			}
		}
		for (auto &entry : out)
		{
			std::sort(entry.second.rates.begin(), entry.second.rates.end());
			std::sort(entry.second.cpuPerConformer.begin(), entry.second.cpuPerConformer.end());
		}
	}
	return out;
}

double median(const std::vector<double> &sorted)
{
	const size_t n = sorted.size();
	if (n == 0)
	{
		return 0;
	}
	return n % 2 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
}

void BM_RoughConformers(benchmark::State &state)
{
	const int workers = (int)state.range(0);
	const BatchFigures &mine = figures()[workers];
	const double rate = median(mine.rates);
	for (auto _ : state)
	{
		state.SetIterationTime(rate > 0 ? PerBatch / rate : 0);
	}
	state.counters["conformers_per_second"] = rate;
	state.counters["slowest"] = mine.rates.empty() ? 0 : mine.rates.front();
	state.counters["fastest"] = mine.rates.empty() ? 0 : mine.rates.back();
}
BENCHMARK(BM_RoughConformers)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)
    ->Iterations(1)->UseManualTime();
}

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	std::map<int, BatchFigures> &f = table();
	if (f.count(1) && f.count(8) && median(f[1].rates) > 0)
	{
		double load[3] = {0, 0, 0};
		getloadavg(load, 3);
		std::cout << "Rough conformers per second, medians of " << Rounds << " batches: "
		          << median(f[1].rates) << " on 1 worker, " << median(f[8].rates)
		          << " on 8: " << median(f[8].rates) / median(f[1].rates) << " times; "
		          << "processor seconds per conformer " << median(f[1].cpuPerConformer)
		          << " and " << median(f[8].cpuPerConformer) << "; load now " << load[0]
		          << std::endl;
	}
	return 0;
}
