// Aligning a 380-residue chain against its master sequence: ours (ten
// seeded passes of runs of identical letters, then the display lines)
// against gemmi's align_string_sequences on the same two texts. The master
// joins the deposited sequences of 1tii's chains A, D and C and the start
// of ubiquitin; the chain lacks a six-residue loop (fillers, as a chain
// read from a file has them) and carries four point mutations. Ours
// reports its time over gemmi's in the same run as "ratio".
#include "core/entities/Residue.h"
#include "core/entities/Sequence.h"
#include "core/entities/SequenceComparison.h"

#include <benchmark/benchmark.h>

#include <gemmi/seqalign.hpp>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace
{
typedef std::chrono::steady_clock Clock;

double seconds_since(Clock::time_point start)
{
	return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string seqres(const std::string &file, char chain)
{
	std::ifstream in(std::string(KELVO_TEST_DATA_DIR) + "/" + file);
	std::string line, text;
	while (std::getline(in, line))
	{
		if (line.compare(0, 6, "SEQRES") != 0 || line[11] != chain)
		{
			continue;
		}
		for (size_t col = 19; col + 3 <= line.size(); col += 4)
		{
			std::string code = line.substr(col, 3);
			if (code != "   ")
			{
				text += (char)toupper(tabulated_letter(code));
			}
		}
	}
	return text;
}

struct Pair
{
	std::string master, chain;

	Pair()
	{
		master = seqres("1tii.pdb", 'A') + seqres("1tii.pdb", 'D') +
		         seqres("1tii.pdb", 'C') + seqres("1ubi.pdb", 'A');
		master.resize(380);
		chain = master;
		chain.replace(100, 6, "XXXXXX");
		for (size_t pos : {40, 160, 250, 333})
		{
			chain[pos] = (chain[pos] == 'A') ? 'G' : 'A';
		}
	}
};

const Pair &pair()
{
	static Pair p;
	return p;
}

std::vector<std::string> one_per_letter(const std::string &text)
{
	std::vector<std::string> out;
	for (char c : text)
	{
		out.push_back(std::string(1, c));
	}
	return out;
}

gemmi::AlignmentResult gemmi_align(const std::vector<std::string> &q,
                                   const std::vector<std::string> &t)
{
	return gemmi::align_string_sequences(q, t, {}, gemmi::AlignmentScoring());
}

void BM_GemmiAlignStrings(benchmark::State &state)
{
	const std::vector<std::string> q = one_per_letter(pair().master);
	const std::vector<std::string> t = one_per_letter(pair().chain);
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(gemmi_align(q, t).match_count);
	}
}

void BM_AlignChainToMaster(benchmark::State &state)
{
	Sequence master(pair().master, 0), chain(pair().chain, 0);
	const std::vector<std::string> q = one_per_letter(pair().master);
	const std::vector<std::string> t = one_per_letter(pair().chain);
	double ours = 0, theirs = 0, identity = 0, gemmiIdentity = 0;

	for (auto _ : state)
	{
		Clock::time_point start = Clock::now();
		{
			SequenceComparison cmp(&master, &chain);
			identity = cmp.match();
		}
		ours += seconds_since(start);

		state.PauseTiming();
		start = Clock::now();
		gemmi::AlignmentResult r = gemmi_align(q, t);
		theirs += seconds_since(start);
		gemmiIdentity = r.calculate_identity(2) / 100.;
		state.ResumeTiming();
	}

	state.counters["residues"] = (double)pair().chain.size();
	state.counters["identity"] = identity;
	state.counters["gemmi_identity"] = gemmiIdentity;
	state.counters["ratio"] = ours / theirs;
}
}

BENCHMARK(BM_GemmiAlignStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlignChainToMaster)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
