// Building (and so narrowing by propagation) the proton network of 1tii
// (5,700 atoms) in its own space group, and of 1tii and of four copies of
// it side by side in a large P 1 cell, to show how the time grows with
// size. Reported as atoms per second; the last line gives the time ratio
// of four copies to one, measured in the same run (4 means linear).
#include <benchmark/benchmark.h>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/files/File.h"
#include "protons/Network.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{

struct Copies
{
	std::vector<std::unique_ptr<File>> files;
	AtomGroup atoms;
	std::string group;
	Network::Cell cell;

	explicit Copies(int n)
	{
		for (int i = 0; i < n; i++)
		{
			files.emplace_back(File::openUnknown(std::string(KELVO_TEST_DATA_DIR)
			                                     + "/1tii.pdb"));
			files.back()->parse();
			for (Atom *atom : files.back()->macroAtomGroup().atomVector())
			{
				if (n > 1)
				{
					atom->setChain(atom->chain() + std::to_string(i));
					atom->setInitialPosition(atom->initialPosition() +
					                         glm::vec3(150.f * i, 0, 0));
				}
				atoms.add(atom);
			}
		}
		group = files[0]->spaceGroupName();
		cell = files[0]->unitCell();
	}
};

Copies &copies(int n)
{
	static Copies one(1), four(4);
	return n == 1 ? one : four;
}

double seconds_for(int n, bool ownGroup)
{
	Copies &c = copies(n);
	NetworkOptions quiet;
	quiet.quiet = true;
	Network::Cell big = {800, 800, 800, 90, 90, 90};
	auto start = std::chrono::steady_clock::now();
	Network net(&c.atoms, ownGroup ? c.group : "P 1", ownGroup ? c.cell : big,
	            quiet);
	benchmark::DoNotOptimize(net._coordinated.size());
	return std::chrono::duration<double>(std::chrono::steady_clock::now()
	                                     - start).count();
}

void BM_Network1tiiOwnGroup(benchmark::State &state)
{
	for (auto _ : state)
	{
		state.SetIterationTime(seconds_for(1, true));
	}
	state.SetItemsProcessed(state.iterations() * copies(1).atoms.size());
}

void BM_NetworkCopies(benchmark::State &state)
{
	int n = state.range(0);
	for (auto _ : state)
	{
		state.SetIterationTime(seconds_for(n, false));
	}
	state.SetItemsProcessed(state.iterations() * copies(n).atoms.size());
}

}

BENCHMARK(BM_Network1tiiOwnGroup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NetworkCopies)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	double one = seconds_for(1, false), four = seconds_for(4, false);
	printf("four copies take %.2f times as long as one (%.3f s, %.3f s)\n",
	       four / one, four, one);
	return 0;
}
