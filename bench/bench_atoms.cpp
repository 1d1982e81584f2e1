// Reading the standard restraint dictionary and knotting 1tii (5,700
// atoms), each against gemmi reading the same file in the same run; the
// counter "ratio" is our time over gemmi's.
#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/GeometryTable.h"
#include "core/atoms/Knotter.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <gemmi/cif.hpp>
#include <gemmi/mmread.hpp>
#include <memory>
#include <vector>

namespace
{
typedef std::chrono::steady_clock Clock;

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
	gemmi::Structure st = gemmi::read_structure_file(structure);

	double ours = 0, theirs = 0;
	size_t bonds = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		std::unique_ptr<Atoms> atoms(new Atoms());
		load_atoms(*atoms, st);
		theirs += gemmi_structure_read();
		state.ResumeTiming();

		auto start = Clock::now();
		Knotter knotter(atoms->group.get(), &table);
		knotter.knot();
		ours += seconds_since(start);
		bonds = atoms->group->bondLengthCount();

		state.PauseTiming();
		atoms.reset();
		state.ResumeTiming();
	}
	state.counters["bonds"] = (double)bonds;
	state.counters["ratio"] = ours / theirs;
}

BENCHMARK(BM_ReadStandardDictionary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KnotLargeStructure)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
