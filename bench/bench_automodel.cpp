// Automatic modelling of 20 copies of 1tii (100 B-pentamer chains, 20 split
// A subunits, their waters) into two entities, and a save and load of the
// resulting project, each against gemmi's read_structure of the same 20
// files in the same run; "ratio" is our time over gemmi's.
#include "core/atoms/GeometryTable.h"
#include "core/entities/EntityManager.h"
#include "core/entities/ModelManager.h"
#include "core/entities/PolymerEntity.h"
#include "core/entities/Residue.h"
#include "core/entities/Sequence.h"
#include "core/files/Environment.h"
#include "core/files/FileManager.h"
#include "core/utils/memory_policy.h"

#include <benchmark/benchmark.h>

#include <gemmi/mmread.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// A steady clock measures elapsed time and is not moved by changes to the system time.
typedef std::chrono::steady_clock Clock;
const int copies = 20;

double seconds_since(Clock::time_point start)
{
	return std::chrono::duration<double>(Clock::now() - start).count();
}

// Goes through the text once per letter of chains, so "AC" gives the whole of chain A followed by
// the whole of chain C, whatever their order in the file.
std::string letters_of(const std::string &text, const std::string &chains)
{
	std::string letters;
	for (char c : chains)
	{
		std::istringstream in(text);
		std::string line;
		while (std::getline(in, line))
		{
			// The length is tested before line[11], the chain letter, is read. It also makes sure
			// that there is text from position 19, where the residue codes begin.
			if (line.compare(0, 6, "SEQRES") != 0 || line.size() < 20 ||
			    line[11] != c)
			{
				continue;
			}
			std::istringstream codes(line.substr(19));
			std::string code;
			while (codes >> code)
			{
				char l = tabulated_letter(code);
				// A code answered with a space becomes X, so each code still adds exactly one
				// letter and the sequence keeps its length.
				letters += (l == ' ') ? 'X' : l;
			}
		}
	}
	return letters;
}

// The working folder of the benchmark, holding the 20 copies.
struct Folder
{
	std::string path;
	std::vector<std::string> files;
	std::string pentamer, subunit;

	Folder()
	{
		GeometryTable::getAllGeometry();
		std::ifstream in(std::string(KELVO_TEST_DATA_DIR) + "/1tii.pdb");
		std::stringstream ss;
		ss << in.rdbuf();
		pentamer = letters_of(ss.str(), "D");
		subunit = letters_of(ss.str(), "AC");
		// The process number in the name keeps two runs at the same time out of each other's
		// folder.
		path = (std::filesystem::temp_directory_path()
		        / ("kelvo_bench_automodel_" + std::to_string(getpid()))).string();
		std::filesystem::create_directories(path);
		for (int i = 0; i < copies; i++)
		{
			std::string name = path + "/tii" + std::to_string(100 + i) + ".pdb";
			// The temporary stream is closed at the end of the statement, so each copy, tii100.pdb
			// to tii119.pdb, is complete before it is listed.
			std::ofstream(name) << ss.str();
			files.push_back(name);
		}
	}
	~Folder() { std::filesystem::remove_all(path); }
};

// Built on the first call and removed from disk at program exit. That first call comes from
// fresh_project, which both benchmarks run outside their timed part, so making the copies is not
// counted.
Folder &folder()
{
	static Folder f;
	return f;
}

// Modelling changes the shared environment, so it is cleared and given the two entities and the 20
// files again; without this a later round would start from the results of the one before.
void fresh_project()
{
	Environment &env = Environment::environment();
	env.clear();
	for (auto [name, letters] : {std::make_pair("B-pentamer", folder().pentamer),
	                             std::make_pair("A-subunit", folder().subunit)})
	{
		PolymerEntity e;
		e.setName(name);
		Sequence master(letters);
		e.setSequence(&master);
		env.entityManager()->insertIfUnique(e);
	}
	for (const std::string &f : folder().files)
	{
		env.fileManager()->acceptFile(f);
	}
}

double gemmi_seconds()
{
	Clock::time_point start = Clock::now();
	// Adds up the models, not the atoms. The sum only gives DoNotOptimize a value that depends on
	// every file read.
	size_t atoms = 0;
	for (const std::string &f : folder().files)
	{
		gemmi::Structure st = gemmi::read_structure_file(f);
		atoms += st.models.size();
	}
	benchmark::DoNotOptimize(atoms);
	return seconds_since(start);
}

// Quiet while the library prints its per-chain lines.
struct Quiet
{
	std::stringstream sink;
	// Set after sink, which is declared first, so the buffer exists when std::cout is switched to
	// it. The destructor switches back before sink is destroyed.
	std::streambuf *old = std::cout.rdbuf(sink.rdbuf());
	~Quiet() { std::cout.rdbuf(old); }
};

void BM_Automodel(benchmark::State &state)
{
	double ours = 0, theirs = 0;
	size_t polymers = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		fresh_project();
		state.ResumeTiming();
		Clock::time_point start = Clock::now();
		{
			// The inner block ends before the clock is read, so std::cout is restored by then.
			Quiet quiet;
			Environment::autoModel();
		}
		ours += seconds_since(start);
		state.PauseTiming();
		polymers = Environment::environment().modelManager()->polymers().size();
		theirs += gemmi_seconds();
		state.ResumeTiming();
	}
	state.counters["polymers"] = (double)polymers;
	// Both sums cover the same rounds, so they divide directly: 6 seconds of ours against 3 of
	// gemmi's gives 2.
	state.counters["ratio"] = ours / theirs;
}

void BM_SaveLoad(benchmark::State &state)
{
	// One modelled project serves all rounds, because each round loads back what it has just
	// saved.
	fresh_project();
	{
		Quiet quiet;
		Environment::autoModel();
	}
	std::string file = folder().path + "/kelvo.json";
	double ours = 0, theirs = 0;
	for (auto _ : state)
	{
		Clock::time_point start = Clock::now();
		{
			Quiet quiet;
			Environment::environment().save(file);
			Environment::environment().load(file);
		}
		ours += seconds_since(start);
		state.PauseTiming();
		theirs += gemmi_seconds();
		state.ResumeTiming();
	}
	state.counters["bytes"] = (double)std::filesystem::file_size(file);
	state.counters["ratio"] = ours / theirs;
}
}

// The number of rounds is fixed at three instead of being chosen by the library, as each one works
// through all 20 structures.
BENCHMARK(BM_Automodel)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLoad)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
	// as the programs do
	keep_freed_memory();
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
