// Reading 1tii (5,700 atoms) with our coordinate reader against gemmi's
// read_structure on the same file, once without restraints and once with
// the knotting that a model load does. Each of ours reports its time over
// gemmi's in the same run as "ratio".
#include "core/atoms/GeometryTable.h"
#include "core/files/CifFile.h"
#include "core/files/PdbFile.h"

#include <benchmark/benchmark.h>

#include <gemmi/mmread.hpp>

#include <chrono>
#include <string>
#include <unistd.h>

namespace
{
const std::string structure = std::string(KELVO_TEST_DATA_DIR) + "/1tii.pdb";

typedef std::chrono::steady_clock Clock;

double seconds_since(Clock::time_point start)
{
	return std::chrono::duration<double>(Clock::now() - start).count();
}

void read_ours(benchmark::State &state, int knot)
{
	// The dictionary is loaded once per process, as in the program.
	GeometryTable::getAllGeometry();
	double ours = 0, theirs = 0;
	size_t atoms = 0;

	for (auto _ : state)
	{
		Clock::time_point start = Clock::now();
		{
			PdbFile file(structure);
			file.setKnot(knot);
			file.parse();
			atoms = file.atomCount();
		}
		ours += seconds_since(start);

		state.PauseTiming();
		start = Clock::now();
		gemmi::Structure st = gemmi::read_structure_file(structure);
		benchmark::DoNotOptimize(st.models.size());
		theirs += seconds_since(start);
		state.ResumeTiming();
	}

	state.counters["atoms"] = (double)atoms;
	state.counters["ratio"] = ours / theirs;
}

void BM_GemmiReadStructure(benchmark::State &state)
{
	for (auto _ : state)
	{
		gemmi::Structure st = gemmi::read_structure_file(structure);
		benchmark::DoNotOptimize(st.models.size());
	}
}

void BM_ReadWithoutRestraints(benchmark::State &state)
{
	read_ours(state, 0);
}

void BM_ReadAndKnot(benchmark::State &state)
{
	read_ours(state, 3);
}
}

BENCHMARK(BM_GemmiReadStructure)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWithoutRestraints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndKnot)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
	// The standard dictionary is found from the source tree's top.
	if (chdir(KELVO_ASSET_DIR "/..") != 0)
	{
		return 1;
	}

	GeometryTable::setReader(&CifFile::readDictionary);
	if (!GeometryTable::getAllGeometry())
	{
		return 1;
	}

	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
