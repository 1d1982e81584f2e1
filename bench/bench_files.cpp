// Reading 1tii (5,700 atoms) with our coordinate reader against gemmi's
// read_structure on the same file, once without restraints and once with
// the knotting that a model load does, on 1tii itself and on a structure
// four times its size (copies of its chains moved apart). Each of ours
// reports its time over gemmi's in the same run as "ratio", and its time
// per atom as "us_per_atom" so that growth with size shows.
//
// BM_ReadEachShared reads every structure the tests share, multi-model PDB
// and mmCIF included, by the reader its name picks, each against gemmi.
//
// BM_MemoryPerAtom reads and knots a generated file of 1,000,000 atom lines
// and reports the heap the file's atoms and restraints hold afterwards
// ("held_bytes_per_atom") and the growth of the peak resident size while
// reading ("peak_bytes_per_atom"; meaningful when it runs alone, as with
// --benchmark_filter=Memory).
#include "core/atoms/GeometryTable.h"
#include "core/files/CifFile.h"
#include "core/files/PdbFile.h"
#include "core/utils/memory_policy.h"

#include <benchmark/benchmark.h>

#include <gemmi/mmread.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
const std::string source = std::string(KELVO_TEST_DATA_DIR) + "/1tii.pdb";

typedef std::chrono::steady_clock Clock;

double seconds_since(Clock::time_point start)
{
	return std::chrono::duration<double>(Clock::now() - start).count();
}

// A PDB file of `copies` copies of 1tii's atoms, each copy's chains renamed
// (a new chain letter, and residue numbers moved on by 400 once the letters
// run out) and moved 120 Å apart on a lattice, so no copy touches another.
std::string copies_path(int copies)
{
	return (std::filesystem::temp_directory_path()
	        / ("kelvo_bench_1tii_x" + std::to_string(copies) + "_"
	           + std::to_string(getpid()) + ".pdb")).string();
}

std::string copies_of_1tii(int copies)
{
	std::string path = copies_path(copies);
	if (std::filesystem::exists(path))
	{
		return path;
	}

	std::vector<std::string> lines;
	std::string cryst;
	{
		std::ifstream in(source);
		std::string line;
		while (std::getline(in, line))
		{
			if (line.compare(0, 6, "ATOM  ") == 0
			    || line.compare(0, 6, "HETATM") == 0)
			{
				lines.push_back(line);
			}
			else if (line.compare(0, 6, "CRYST1") == 0)
			{
				cryst = line;
			}
		}
	}

	const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
	                            "abcdefghijklmnopqrstuvwxyz0123456789";
	std::map<char, int> chainIndex;
	for (const std::string &line : lines)
	{
		chainIndex.emplace(line[21], (int)chainIndex.size());
	}
	const int chains = (int)chainIndex.size();

	std::ofstream out(path);
	long serial = 1;
	for (int k = 0; k < copies; k++)
	{
		float shift[3] = {120.f * (k % 6), 120.f * ((k / 6) % 6),
		                  120.f * (k / 36)};
		for (const std::string &line : lines)
		{
			int n = k * chains + chainIndex[line[21]];
			int resnum = std::stoi(line.substr(22, 4)) + 400 * (n / 62);
			float xyz[3];
			for (int i = 0; i < 3; i++)
			{
				xyz[i] = std::stof(line.substr(30 + 8 * i, 8)) + shift[i];
			}

			char buf[96];
			snprintf(buf, sizeof(buf), "%.6s%5ld %.4s%.1s%.3s %c%4d%.1s   "
			         "%8.3f%8.3f%8.3f",
			         line.c_str(), serial % 100000, line.c_str() + 12,
			         line.c_str() + 16, line.c_str() + 17,
			         letters[n % 62], resnum, line.c_str() + 26,
			         xyz[0], xyz[1], xyz[2]);
			out << buf << line.substr(54) << "\n";
			serial++;
		}
	}
	out << "END\n";
	return path;
}

const std::string &structure(int copies)
{
	static std::map<int, std::string> paths;
	if (!paths.count(copies))
	{
		paths[copies] = (copies == 1) ? source : copies_of_1tii(copies);
	}
	return paths[copies];
}

void read_ours(benchmark::State &state, int knot)
{
	// The dictionary is loaded once per process, as in the program.
	GeometryTable::getAllGeometry();
	const std::string &path = structure((int)state.range(0));
	double ours = 0, theirs = 0;
	size_t atoms = 0;

	for (auto _ : state)
	{
		Clock::time_point start = Clock::now();
		{
			PdbFile file(path);
			file.setKnot(knot);
			file.parse();
			atoms = file.atomCount();
		}
		ours += seconds_since(start);

		state.PauseTiming();
		start = Clock::now();
		gemmi::Structure st = gemmi::read_structure_file(path);
		benchmark::DoNotOptimize(st.models.size());
		theirs += seconds_since(start);
		state.ResumeTiming();
	}

	state.counters["atoms"] = (double)atoms;
	state.counters["ratio"] = ours / theirs;
	state.counters["us_per_atom"] = 1e6 * ours / state.iterations() / atoms;
}

// Every structure the tests share, each read by the reader its name picks
// (PDB or mmCIF), against gemmi reading the same file in the same run
// (gemmi refuses 1hpv, whose legacy line numbers ours cleans away).
const char *const shared[] = {"1tii.pdb", "1ubi.pdb", "1ejg.pdb", "1a8o.pdb",
                              "2k39_truncated.pdb", "1a8o.cif", "4cup.cif"};

void BM_ReadEachShared(benchmark::State &state)
{
	GeometryTable::getAllGeometry();
	const std::string path = std::string(KELVO_TEST_DATA_DIR) + "/" + shared[state.range(0)];
	state.SetLabel(shared[state.range(0)]);
	double ours = 0, theirs = 0;
	for (auto _ : state)
	{
		Clock::time_point start = Clock::now();
		{
			std::unique_ptr<File> file(File::openUnknown(path));
			file->setKnot(0);
			file->parse();
			benchmark::DoNotOptimize(file->atomCount());
		}
		ours += seconds_since(start);

		state.PauseTiming();
		start = Clock::now();
		gemmi::Structure st = gemmi::read_structure_file(path);
		benchmark::DoNotOptimize(st.models.size());
		theirs += seconds_since(start);
		state.ResumeTiming();
	}
	state.counters["ratio"] = ours / theirs;
}

void BM_GemmiReadStructure(benchmark::State &state)
{
	const std::string &path = structure((int)state.range(0));
	for (auto _ : state)
	{
		gemmi::Structure st = gemmi::read_structure_file(path);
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

size_t heap_in_use()
{
	struct mallinfo2 info = mallinfo2();
	return info.uordblks + info.hblkhd;
}

long peak_rss_bytes()
{
	struct rusage usage;
	getrusage(RUSAGE_SELF, &usage);
	return usage.ru_maxrss * 1024L;
}

void BM_MemoryPerAtom(benchmark::State &state)
{
	GeometryTable::getAllGeometry();
	// 176 copies of 1tii's 5,684 atom lines: 1,000,384 lines
	const std::string &path = structure(176);

	for (auto _ : state)
	{
		malloc_trim(0);
		size_t heapBefore = heap_in_use();
		long peakBefore = peak_rss_bytes();
		Clock::time_point start = Clock::now();

		PdbFile file(path);
		file.setKnot(3);
		file.parse();
		double atoms = (double)file.atomCount();

		state.counters["seconds"] = seconds_since(start);
		state.counters["atoms"] = atoms;
		state.counters["held_bytes_per_atom"] =
		(double)(heap_in_use() - heapBefore) / atoms;
		state.counters["peak_bytes_per_atom"] =
		(double)(peak_rss_bytes() - peakBefore) / atoms;
		state.counters["bonds"] = (double)file.macroAtomGroup().bondLengthCount();
	}
}
}

BENCHMARK(BM_GemmiReadStructure)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWithoutRestraints)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndKnot)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEachShared)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryPerAtom)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
	// The standard dictionary is found from the source tree's top.
	if (chdir((std::string(KELVO_ASSET_DIR) + "/..").c_str()) != 0)
	{
		return 1;
	}

	// as the programs do
	keep_freed_memory();
	GeometryTable::setReader(&CifFile::readDictionary);
	if (!GeometryTable::getAllGeometry())
	{
		return 1;
	}

	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();

	for (int copies : {4, 176})
	{
		std::filesystem::remove(copies_path(copies));
	}
	return 0;
}
