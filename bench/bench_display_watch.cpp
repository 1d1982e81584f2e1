// One pass of the atom drawing's watch thread over 10,000 atoms (1tii's
// atoms, copied until there are 10,000): when no atom has moved, which is
// every pass while positions stand still, and when every atom has moved
// and its ball and bond ends are rewritten. The time column is one pass,
// so the time per 10,000 atoms; and a pass over 1tii after every atom moved
// with tube, helices and thick bonds shown. Needs no display.
#include <cstdlib>
#include <memory>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomContent.h"
#include "core/atoms/BondLength.h"
#include "core/files/PdbFile.h"
#include "core/data/VisualPreferences.h"
#include "core/entities/Model.h"
#include "display/GuiAtom.h"

namespace
{
const size_t atomCount = 10000;

struct TenThousand
{
	std::vector<std::unique_ptr<Atom>> atoms;
	AtomGroup group;

	TenThousand()
	{
		PdbFile file(std::string(KELVO_TEST_DATA_DIR) + "/1tii.pdb");
		file.parse();
		std::unique_ptr<AtomContent> content(file.atoms());
		glm::vec3 shift(0.f);
		while (atoms.size() < atomCount)
		{
			for (size_t i = 0; i < content->size() && atoms.size() < atomCount;
			     i++)
			{
				Atom *copy = new Atom(*(*content)[i]);
				copy->setChain(copy->chain() + std::to_string(atoms.size()
				                                              / content->size()));
				copy->setInitialPosition(copy->initialPosition() + shift);
				atoms.emplace_back(copy);
				group.add(copy);
			}
			shift += glm::vec3(60, 0, 0);
		}
		// A bond from each atom to the next, as a chain would have.
		group.setOwnsBondstraints(true);
		for (size_t i = 1; i < atoms.size(); i++)
		{
			new BondLength(&group, atoms[i - 1].get(), atoms[i].get(), 1.5);
		}
	}

	void moveAll(float by)
	{
		for (auto &a : atoms)
		{
			a->setDerivedPosition(a->initialPosition() + glm::vec3(by));
		}
	}
};

void BM_WatchPassNothingMoved(benchmark::State &state)
{
	TenThousand t;
	GuiAtom ga;
	ga.watchAtoms(&t.group);
	int uploads = ga.uploadPasses();
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(ga.checkAtoms());
	}
	if (ga.uploadPasses() != uploads)
	{
		state.SkipWithError("a pass over unmoved atoms asked for an upload");
	}
}

void BM_WatchPassEveryAtomMoved(benchmark::State &state)
{
	TenThousand t;
	GuiAtom ga;
	ga.setMultiBond(false);
	ga.watchAtoms(&t.group);
	float by = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		by += 0.01f;
		t.moveAll(by);
		state.ResumeTiming();
		benchmark::DoNotOptimize(ga.checkAtoms());
	}
}

// 1tii as a model loads it (restraints, so bonds and chain breaks), with the
// tube, helix slabs and thick bonds shown: a pass after every atom moved.
void BM_WatchPassTiiEveryAtomMovedWithRibbon(benchmark::State &state)
{
	Model model;
	model.setFilename(std::string(KELVO_TEST_DATA_DIR) + "/1tii.pdb");
	model.load(Model::Full);
	AtomGroup *group = model.currentAtoms();
	{
		GuiAtom ga;
		ga.watchAtoms(group);
		VisualPreferences prefs;
		ga.applyVisuals(&prefs, nullptr);
		float by = 0;
		for (auto _ : state)
		{
			state.PauseTiming();
			by += 0.01f;
			for (Atom *a : group->atomVector())
			{
				a->setDerivedPosition(a->initialPosition() + glm::vec3(by));
			}
			state.ResumeTiming();
			benchmark::DoNotOptimize(ga.checkAtoms());
		}
		state.counters["atoms"] = (double)group->size();
	}
	model.unload();
}
}

BENCHMARK(BM_WatchPassNothingMoved)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WatchPassTiiEveryAtomMovedWithRibbon)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WatchPassEveryAtomMoved)->Unit(benchmark::kMicrosecond);
int main(int argc, char **argv)
{
	// The drawing reads its shaders under the repository's asset folder.
	setenv("MAC_NATIVE_APP", "1", 0);
	if (chdir((std::string(KELVO_ASSET_DIR) + "/..").c_str()) != 0)
	{
		return 1;
	}
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
