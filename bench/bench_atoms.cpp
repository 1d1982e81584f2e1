// Reading the standard restraint dictionary and knotting 1tii (5,700
// atoms) and four copies of it, each against gemmi reading the same file
// in the same run; the counter "ratio" is our time over gemmi's,
// "us_per_atom" the knotting time per atom and "free_us_per_atom" the time
// per atom to free the atoms and their restraints afterwards. Times are
// the thread's CPU time.
#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/GeometryTable.h"
#include "core/utils/memory_policy.h"
#include "core/atoms/Knotter.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <gemmi/cif.hpp>
#include <gemmi/mmread.hpp>
#include <memory>
#include <vector>

namespace
{
/* the thread's own CPU time, so a busy machine inflates neither side */
struct Clock
{
	typedef std::chrono::duration<double> duration;
	typedef std::chrono::time_point<Clock, duration> time_point;

	static time_point now()
	{
		timespec ts;
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
		return time_point(duration(ts.tv_sec + 1e-9 * ts.tv_nsec));
	}
};

const std::string dictionary = std::string(KELVO_ASSET_DIR) +
                               "/geometry/standard_geometry.cif";
const std::string structure = std::string(KELVO_TEST_DATA_DIR) + "/1tii.pdb";

double seconds_since(Clock::time_point start)
{
	return std::chrono::duration<double>(Clock::now() - start).count();
}

double gemmi_cif_read()
{
	auto start = Clock::now();
	gemmi::cif::Document doc = gemmi::cif::read_file(dictionary);
	benchmark::DoNotOptimize(doc.blocks.size());
	return seconds_since(start);
}

double gemmi_structure_read()
{
	auto start = Clock::now();
	gemmi::Structure st = gemmi::read_structure_file(structure);
	benchmark::DoNotOptimize(st.models.size());
	return seconds_since(start);
}

struct Atoms
{
	std::unique_ptr<AtomGroup> group{new AtomGroup()};
	std::vector<std::unique_ptr<Atom>> atoms;
	~Atoms() { group.reset(); }
};

// The first model's chains in `copies` copies, each copy's chains renamed
// and moved 120 A on from the last, so no copy touches another.
gemmi::Structure copies_of(const gemmi::Structure &st, int copies)
{
	gemmi::Structure out = st;
	gemmi::Model &model = out.models.at(0);
	const std::vector<gemmi::Chain> first = model.chains;
	model.chains.clear();
	for (int k = 0; k < copies; k++)
	{
		for (gemmi::Chain chain : first)
		{
			chain.name += std::to_string(k);
			for (gemmi::Residue &res : chain.residues)
			{
				for (gemmi::Atom &at : res.atoms)
				{
					at.pos.x += 120.0 * k;
				}
			}
			model.chains.push_back(chain);
		}
	}
	return out;
}

void load_atoms(Atoms &out, const gemmi::Structure &st)
{
	out.group->setOwnsBondstraints(true);
	for (const gemmi::Chain &chain : st.models.at(0).chains)
	{
		for (const gemmi::Residue &res : chain.residues)
		{
			for (const gemmi::Atom &at : res.atoms)
			{
				if (at.altloc != '\0' && at.altloc != 'A')
				{
					continue;
				}
				Atom *a = new Atom();
				a->setCode(res.name);
				a->setAtomName(at.name);
				a->setResidueId(std::to_string(res.seqid.num.value));
				a->setChain(chain.name);
				a->setElementSymbol(at.element.uname());
				a->setInitialPosition(glm::vec3(at.pos.x, at.pos.y, at.pos.z));
				out.atoms.emplace_back(a);
				out.group->add(a);
			}
		}
	}
}
}

static void BM_ReadStandardDictionary(benchmark::State &state)
{
	double ours = 0, theirs = 0;
	for (auto _ : state)
	{
		auto start = Clock::now();
		GeometryTable table;
		table.loadExtraGeometries(std::vector<std::string>{dictionary});
		benchmark::DoNotOptimize(table.codeEntries());
		ours += seconds_since(start);

		state.PauseTiming();
		theirs += gemmi_cif_read();
		state.ResumeTiming();
	}
	state.counters["ratio"] = ours / theirs;
}

static void BM_KnotLargeStructure(benchmark::State &state)
{
	GeometryTable table;
	table.loadExtraGeometries(std::vector<std::string>{dictionary});
	const int copies = (int)state.range(0);
	gemmi::Structure st = copies_of(gemmi::read_structure_file(structure),
	                                copies);

	double ours = 0, theirs = 0, freeing = 0;
	size_t bonds = 0, count = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		std::unique_ptr<Atoms> atoms(new Atoms());
		load_atoms(*atoms, st);
		count = atoms->atoms.size();
		/* gemmi reads the one file as often as there are copies */
		for (int k = 0; k < copies; k++)
		{
			theirs += gemmi_structure_read();
		}
		state.ResumeTiming();

		auto start = Clock::now();
		Knotter knotter(atoms->group.get(), &table);
		knotter.knot();
		ours += seconds_since(start);
		bonds = atoms->group->bondLengthCount();

		state.PauseTiming();
		start = Clock::now();
		atoms.reset();
		freeing += seconds_since(start);
		state.ResumeTiming();
	}
	const double n = (double)state.iterations() * (double)count;
	state.counters["bonds"] = (double)bonds;
	state.counters["ratio"] = ours / theirs;
	state.counters["us_per_atom"] = 1e6 * ours / n;
	state.counters["free_us_per_atom"] = 1e6 * freeing / n;
}

BENCHMARK(BM_ReadStandardDictionary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KnotLargeStructure)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
	// as the programs do
	keep_freed_memory();
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
