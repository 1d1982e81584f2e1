// Rough loop conformers per second for ubiquitin's residues 7 to 10, cut
// from its model, on 1 and on 8 workers searching side by side, in one
// run; the ratio is printed at the end. Data are made from the deposit
// with gemmi in a scratch folder; the loop is joined and the engines set
// up before timing.
#include "../tests/refinement/loop_fixtures.h"
#include "refinement/Loopy.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <sys/resource.h>
#include <map>
#include <memory>
#include <sstream>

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

std::map<int, double> &rates()
{
	static std::map<int, double> r;
	return r;
}

// Processor seconds of every thread of the process per conformer, which
// tells a machine short of free cores from work that does not spread.
std::map<int, double> &cpuPerConformer()
{
	static std::map<int, double> r;
	return r;
}

double process_cpu_seconds()
{
	rusage use{};
	getrusage(RUSAGE_SELF, &use);
	return use.ru_utime.tv_sec + use.ru_stime.tv_sec
	       + 1e-6 * (use.ru_utime.tv_usec + use.ru_stime.tv_usec);
}

void BM_RoughConformers(benchmark::State &state)
{
	const int workers = (int)state.range(0);
	QuietLoops quiet;
	Loopy loopy(&loop_setup().model->polymers().front());
	loopy.workers = workers;
	loopy.setRmsdLimit(0.5f);
	loopy.attemptsPerConformer = 1000;
	Loop &loop = const_cast<Loop &>(loopy.loops().at(0));
	loopy.working() = Conformer(&loop);
	loopy.prepareLoop(loop);
	loopy.prepareResources();

	const int perBatch = 16;
	size_t made = 0;
	auto start = std::chrono::steady_clock::now();
	const double cpuStart = process_cpu_seconds();
	for (auto _ : state)
	{
		made += loopy.generateRoughs(perBatch).size();
	}
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now()
	                                                     - start).count();
	state.counters["conformers"] = benchmark::Counter((double)made,
	                                                  benchmark::Counter::kIsRate);
	rates()[workers] = made / seconds;
	cpuPerConformer()[workers] = made ? (process_cpu_seconds() - cpuStart) / made : 0;
}
BENCHMARK(BM_RoughConformers)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)
    ->Iterations(2)->UseRealTime();
}

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	if (rates().count(1) && rates().count(8) && rates()[1] > 0)
	{
		std::cout << "Rough conformers per second: " << rates()[1] << " on 1 worker, "
		          << rates()[8] << " on 8: " << rates()[8] / rates()[1] << " times; "
		          << "processor seconds per conformer " << cpuPerConformer()[1] << " and "
		          << cpuPerConformer()[8] << std::endl;
	}
	return 0;
}
