// Setting up the proton network view's network: reading a coordinate file
// and building its network, as the view does before it shows anything,
// against gemmi only reading the same file in the same run. "ratio" is
// our time over gemmi's, "ms" our time per set-up. The network's own
// account of its building is silenced while timed.
#include "core/atoms/GeometryTable.h"
#include "protons/Network.h"
#include "protons/network_from_file.h"

#include <benchmark/benchmark.h>

#include <gemmi/mmread.hpp>

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>

namespace
{
typedef std::chrono::steady_clock Clock;

const char *const setupFiles[] = {"1ubi.pdb", "1a8o.pdb", "1a8o.cif"};

double seconds_since(Clock::time_point start)
{
	return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_SetUpAgainstGemmiRead(benchmark::State &state)
{
	GeometryTable::getAllGeometry();
	const std::string name = setupFiles[state.range(0)];
	const std::string path = std::string(KELVO_TEST_DATA_DIR) + "/" + name;
	state.SetLabel(name);
	double ours = 0, theirs = 0;
	std::ostringstream sink;
	for (auto _ : state)
	{
		std::streambuf *kept = std::cout.rdbuf(sink.rdbuf());
		Clock::time_point start = Clock::now();
		{
			FileNetwork made = network_from_file(path);
			benchmark::DoNotOptimize(made.network->_bondProbes.size());
		}
		ours += seconds_since(start);
		std::cout.rdbuf(kept);
		sink.str("");

		state.PauseTiming();
		start = Clock::now();
		gemmi::Structure st = gemmi::read_structure_file(path);
		benchmark::DoNotOptimize(st.models.size());
		theirs += seconds_since(start);
		state.ResumeTiming();
	}
	state.counters["ratio"] = ours / theirs;
	state.counters["ms"] = 1e3 * ours / state.iterations();
}
}

BENCHMARK(BM_SetUpAgainstGemmiRead)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
