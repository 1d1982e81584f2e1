// Constraint propagation in the proton network: one decree sent down a chain
// of 10,000 equal bonds, and one sent through 250 atoms tied by 1,000
// counting constraints. Reported as assignments (connectors narrowed) per
// second, and as the ratio against plain loops over integers doing the same
// narrowing, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "protons/BondAdder.h"
#include "protons/Constant.h"
#include "protons/CountAdder.h"
#include "protons/EqualBonds.h"

using namespace hnet;

namespace
{

typedef Connector<Bond::Values> BondC;
typedef Connector<Count::Values> CountC;

const int ChainLinks = 10000;
const int Atoms = 250;

struct Chain
{
	std::deque<BondC> bonds;
	std::deque<CountC> counts;
	std::vector<std::unique_ptr<EqualBonds>> links;

	Chain() : bonds(ChainLinks + 1)
	{
		for (int i = 0; i < ChainLinks; i++)
		{
			links.emplace_back(new EqualBonds(&bonds[i], &bonds[i + 1]));
		}
	}
};

/* Atom i holds bonds i and i + 1 and exactly one Strong bond among them;
 * its strong, weak and present counts are tied to the bonds and present =
 * strong + weak. A Strong first bond settles every atom down the line. */
struct Counting
{
	std::deque<BondC> bonds;
	std::deque<CountC> counts;
	std::vector<std::shared_ptr<void>> constraints;

	Counting() : bonds(Atoms + 1)
	{
		for (int i = 0; i < Atoms; i++)
		{
			std::vector<BondC *> own = {&bonds[i], &bonds[i + 1]};
			CountC *strong = add_count(), *weak = add_count(),
			       *present = add_count();
			keep<Constant<CountC, Count::Values>>(strong, count_values_from({1}));
			keep<BondAdder<Bond::Strong>>(own, strong);
			keep<BondAdder<Bond::Weak>>(own, weak);
			keep<BondAdder<Bond::Present>>(own, present);
			keep<CountAdder>(strong, weak, present);
		}
	}

	CountC *add_count()
	{
		counts.emplace_back();
		keep<Constant<CountC, Count::Values>>(&counts.back(),
		                                      static_cast<Count::Values>(0xffff));
		return &counts.back();
	}

	template <class T, class... Args>
	void keep(Args &&...args)
	{
		constraints.push_back(std::make_shared<T>(std::forward<Args>(args)...));
	}
};

/* Changes of value one decree sets off, counted once. */
template <class Net>
int narrowed_by_decree(Net &net)
{
	int changes = 0;
	bool assigning = true;
	auto count = [&]() { changes += assigning; };
	for (auto &b : net.bonds) b._changeCallback = count;
	for (auto &c : net.counts) c._changeCallback = count;
	int decree;
	net.bonds[0].assign_value(Bond::Strong, &decree, &decree);
	assigning = false;
	net.bonds[0].forget(&decree);
	for (auto &b : net.bonds) b._changeCallback = nullptr;
	for (auto &c : net.counts) c._changeCallback = nullptr;
	return changes;
}

std::map<std::string, double> &rates()
{
	static std::map<std::string, double> r;
	return r;
}

template <class Net>
void decree_and_withdraw(benchmark::State &state)
{
	Net net;
	const int per = narrowed_by_decree(net);
	int decree;
	for (auto _ : state)
	{
		bool ok = net.bonds[0].assign_value(Bond::Strong, &decree, &decree);
		benchmark::DoNotOptimize(ok);
		net.bonds[0].forget(&decree);
	}
	const double count = double(per) * state.iterations();
	state.counters["assignments/s"] = benchmark::Counter(count,
	                                                     benchmark::Counter::kIsRate);
	state.counters["decrees/s"] = benchmark::Counter(state.iterations(),
	                                                 benchmark::Counter::kIsRate);
}

void BM_EqualChain(benchmark::State &state)
{
	decree_and_withdraw<Chain>(state);
}

void BM_CountingNetwork(benchmark::State &state)
{
	decree_and_withdraw<Counting>(state);
}

// The same narrowing on bare integers: each bond ANDed with its neighbour.
void BM_EqualChainReference(benchmark::State &state)
{
	std::vector<int> bonds(ChainLinks + 1, Bond::Unassigned);
	for (auto _ : state)
	{
		bonds[0] = Bond::Strong;
		for (int i = 1; i <= ChainLinks; i++)
		{
			bonds[i] &= bonds[i - 1];
		}
		benchmark::DoNotOptimize(bonds.data());
		std::fill(bonds.begin(), bonds.end(), Bond::Unassigned);
	}
	state.counters["assignments/s"] =
	benchmark::Counter(double(ChainLinks) * state.iterations(),
	                   benchmark::Counter::kIsRate);
}

// Each atom counts the Strong bonds it has and settles its other bond.
void BM_CountingNetworkReference(benchmark::State &state)
{
	std::vector<int> bonds(Atoms + 1, Bond::Unassigned);
	for (auto _ : state)
	{
		bonds[0] = Bond::Strong;
		for (int i = 0; i < Atoms; i++)
		{
			int strong = (bonds[i] == Bond::Strong);
			bonds[i + 1] &= strong ? Bond::NotStrong : Bond::Strong;
		}
		benchmark::DoNotOptimize(bonds.data());
		std::fill(bonds.begin(), bonds.end(), Bond::Unassigned);
	}
	state.counters["assignments/s"] =
	benchmark::Counter(double(Atoms + 1) * state.iterations(),
	                   benchmark::Counter::kIsRate);
}

class RatioReporter : public benchmark::ConsoleReporter
{
public:
	void ReportRuns(const std::vector<Run> &runs) override
	{
		ConsoleReporter::ReportRuns(runs);
		for (const Run &run : runs)
		{
			auto it = run.counters.find("assignments/s");
			if (it != run.counters.end())
			{
				rates()[run.benchmark_name()] = it->second.value;
			}
		}
	}
};

}

BENCHMARK(BM_EqualChain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EqualChainReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CountingNetwork)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CountingNetworkReference)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();

	std::printf("\nPropagation against plain integer loops (assignments/s):\n");
	for (const char *name : {"BM_EqualChain", "BM_CountingNetwork"})
	{
		auto net = rates().find(name);
		auto ref = rates().find(std::string(name) + "Reference");
		if (net == rates().end() || ref == rates().end() || ref->second <= 0)
		{
			continue;
		}
		std::printf("%-20s %.3g assignments/s, %.4fx of the reference "
		            "(%.3g/s)\n", name, net->second, net->second / ref->second,
		            ref->second);
	}
	return 0;
}
