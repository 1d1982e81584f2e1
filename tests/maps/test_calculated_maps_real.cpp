// Calculated maps of deposited structures against maps made from
// reflections that gemmi's own density and Fourier code calculates.
#include "maps/AnisoMap.h"
#include "maps/ArbitraryMap.h"
#include "maps/AtomMap.h"
#include "maps/CorrelationHandler.h"
#include "maps/Diffraction.h"
#include "maps/ImplicitBHandler.h"
#include "maps/MapSumHandler.h"
#include "maps/MapTransferHandler.h"
#include "maps/RefList.h"
#include "core/atoms/Atom.h"
#include "core/engine/BondCalculator.h"
#include "core/engine/FailableTask.h"
#include "core/engine/Tasks.h"

#include <gtest/gtest.h>

#define POCKETFFT_NO_VECTORS
#include <gemmi/dencalc.hpp>
#include <gemmi/fourier.hpp>
#include <gemmi/it92.hpp>
#include <gemmi/pdb.hpp>
#include <gemmi/polyheur.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace
{
const double resolution = 2.0;

// Holds one deposited model twice, as gemmi's structure and as our own atoms, with the same atoms
// in both. The pointers in atoms are borrowed from owned, so they are valid only while the
// Structure lives.
struct Structure
{
	gemmi::Structure st;
	std::vector<std::unique_ptr<Atom>> owned;
	std::vector<Atom *> atoms;
	double electrons = 0;
	double meanB = 0;

	explicit Structure(const std::string &name)
	: st(gemmi::read_pdb_file(std::string(KELVO_TEST_DATA_DIR) + "/" + name))
	{
		// Removing waters can leave chains without residues, so the empty chains go second.
		gemmi::remove_waters(st);
		st.remove_empty_chains();
		for (gemmi::Chain &ch : st.models[0].chains)
		for (gemmi::Residue &res : ch.residues)
		{
			// One conformer: the oracle's model and ours hold the same atoms.
			std::vector<gemmi::Atom> kept;
			for (const gemmi::Atom &at : res.atoms)
			{
				// A blank altloc means a single conformer. A residue with conformers A and B keeps
				// its common atoms and A, each at full occupancy, so no atom counts as a fraction
				// of its electrons.
				if (at.altloc != '\0' && at.altloc != 'A') continue;
				kept.push_back(at);
				kept.back().occ = 1;
				Atom *a = new Atom();
				a->setElementSymbol(at.element.uname());
				a->setInitialPosition(glm::vec3(at.pos.x, at.pos.y, at.pos.z));
				owned.emplace_back(a);
				atoms.push_back(a);
				electrons += at.element.atomic_number();
				meanB += at.b_iso;
			}
			res.atoms = kept;
		}
		meanB /= atoms.size();
		// One B for every atom, the one our map is damped by: the two maps
		// then differ only in how each makes density.
		for (gemmi::Chain &ch : st.models[0].chains)
		for (gemmi::Residue &res : ch.residues)
		for (gemmi::Atom &at : res.atoms)
		{
			at.b_iso = (float)meanB;
		}
	}

	std::map<std::string, int> elements() const
	{
		std::map<std::string, int> m;
		for (Atom *a : atoms) m[a->elementSymbol()]++;
		return m;
	}

	// Every reflection to the resolution limit, from gemmi's density of
	// the whole cell, as a map of our own.
	std::unique_ptr<ArbitraryMap> observed()
	{
		gemmi::DensityCalculator<gemmi::IT92<double>, float> dc;
		dc.d_min = resolution;
		dc.set_grid_cell_and_spacegroup(st);
		dc.put_model_density_on_grid(st.models[0]);
		// Passing false asks for the full range of l, not half of it, because the loop below reads
		// negative l as well.
		gemmi::FPhiGrid<float> sf = gemmi::transform_map_to_f_phi(dc.grid, false);

		std::vector<Reflection> refls;
		// |h| cannot exceed a / d in any cell, skew or not; the 1 covers the rounding down. An
		// edge of 51 A at 2 A gives 25 + 1 = 26.
		const int hmax = (int)(st.cell.a / resolution) + 1;
		const int kmax = (int)(st.cell.b / resolution) + 1;
		const int lmax = (int)(st.cell.c / resolution) + 1;
		for (int h = -hmax; h <= hmax; h++)
		for (int k = -kmax; k <= kmax; k++)
		for (int l = -lmax; l <= lmax; l++)
		{
			// The box of indices has corners beyond the limit, which are dropped here. For 0, 0, 0
			// the spacing is infinite, so F(000) is kept.
			if (st.cell.calculate_d({{h, k, l}}) < resolution) continue;
			std::complex<float> f = sf.get_value(h, k, l);
			Reflection r;
			r.h = h; r.k = k; r.l = l;
			r.f = std::abs(f);
			r.phi = (float)gemmi::deg(std::arg(f));
			refls.push_back(r);
		}
		list = std::make_unique<RefList>(refls);
		std::array<double, 6> cell = {st.cell.a, st.cell.b, st.cell.c,
		                              st.cell.alpha, st.cell.beta, st.cell.gamma};
		list->setUnitCell(cell);
		// gemmi has already applied the symmetry to the density, and both signs of each index are
		// listed, so nothing is left to expand.
		list->spaceGroup = "P 1";
		grid = std::make_unique<Diffraction>(*list);
		auto map = std::make_unique<ArbitraryMap>(*grid);
		map->setupFromDiffraction();
		return map;
	}

	std::unique_ptr<RefList> list;
	std::unique_ptr<Diffraction> grid;
};

struct Scores
{
	// Map total over the electrons of the atoms; at 1 none are lost or gained.
	double sum;
	double deposited;
	double shifted;
};

Scores score(const char *name, float spacing, int threads)
{
	Structure s(name);
	std::unique_ptr<ArbitraryMap> observed = s.observed();

	// The sum handler takes its template from transfer, and blur and correlation take theirs from
	// sum, so each setup() comes before the next handler is built.
	MapTransferHandler transfer(s.elements(), threads);
	transfer.setSpacing(spacing);
	transfer.supplyAtomGroup(s.atoms);
	transfer.setup();
	MapSumHandler sum(threads, transfer.templateSegment());
	sum.setup();
	// The calculated density is of atoms at rest: damp it by the mean B
	// factor, as refinement does, before comparing. An isotropic B over
	// 4 A^2 per squared voxel edge, in the map's index units.
	const float b = (float)(s.meanB / (4 * spacing * spacing));
	// Three equal terms and no cross terms damp equally in all directions. A mean B of 14.4 at 0.6
	// A spacing gives 14.4 / 1.44 = 10.
	ImplicitBHandler blur(threads, sum.templateMap(), {b, b, b, 0, 0, 0});
	blur.setup();
	CorrelationHandler correlation(observed.get(), sum.templateMap(), threads);
	correlation.setup();
	Tasks tasks;
	tasks.prepare_threads(threads);
	BondCalculator calculator;

	// segments handed back so far, of how many
	std::atomic<int> released{0};
	int releases = 0;

	const glm::vec3 shifts[] = {glm::vec3(0.f), glm::vec3(1.5f, 0, 0)};
	for (int t = 0; t < 2; t++)
	{
		Task<Result, void *> *result = calculator.submitResult(t);
		std::map<std::string, GetEle> ge;
		for (const auto &entry : s.elements())
		{
			std::vector<glm::vec3> positions;
			for (Atom *a : s.atoms)
			{
				if (a->elementSymbol() == entry.first)
				{
					positions.push_back(a->initialPosition() + shifts[t]);
				}
			}
			ge[entry.first].positions = new Task<BondSequence *, std::vector<glm::vec3> *>(
			[positions](BondSequence *) { return new std::vector<glm::vec3>(positions); },
			"grab positions for " + entry.first);
		}
		transfer.extract(ge);
		for (auto &entry : ge)
		{
			// The original function runs first, so the count rises only once the segment is back.
			// The wrapper must be in place before the tasks are queued.
			auto f = entry.second.release->function;
			entry.second.release->function = [f, &released](SegmentAddition in)
			{
				void *out = f(in);
				released.fetch_add(1);
				return out;
			};
			releases++;
		}
		Task<SegmentAddition, AtomMap *> *convert = nullptr;
		sum.grab_map(ge, result, &convert);
		typedef std::pair<AnisoMap *, AtomMap *> Damp;
		auto *grabB = new FailableTask<AtomMap *, Damp>([&blur](AtomMap *m, bool *ok)
		{
			// With no AnisoMap free, ok turns false and the pair carries a null pointer, which
			// damp could not use.
			AnisoMap *a = blur.acquireAnisoMapIfAvailable();
			*ok = (a != nullptr);
			return Damp(a, m);
		}, "grab anisotropic map");
		auto *damp = new Task<Damp, AtomMap *>([&blur](Damp d)
		{
			d.first->applyToMap(d.second);
			blur.returnAnisoMap(d.first);
			return d.second;
		}, "damp map");
		convert->follow_with(grabB);
		grabB->follow_with(damp);
		Task<CorrelationHandler::Pair, Correlation> *corr = nullptr;
		Task<AtomMap *, CorrelationHandler::Pair> *grabC = nullptr;
		correlation.get_correlation(nullptr, &corr, &grabC);
		damp->follow_with(grabC);
		corr->follow_with(result);
		// Queued last, since a worker may start at once and the whole chain must be linked by
		// then.
		for (auto &entry : ge) tasks.addTask(entry.second.positions);
	}

	Scores out{};
	for (int t = 0; t < 2; t++)
	{
		auto got = std::async(std::launch::async, [&]() { return calculator.acquireResult(); });
		if (got.wait_for(std::chrono::seconds(300)) != std::future_status::ready)
		{
			// Returning is no way out here: the destructor of a future from std::async would wait
			// for the stuck thread, hence the abort.
			ADD_FAILURE() << "no result";
			std::abort();
		}
		Result *r = got.get();
		EXPECT_FALSE(r->failed) << r->error;
		// Results may arrive in either order, so the ticket tells which shift this one belongs to.
		if (r->ticket == 0)
		{
			out.deposited = r->correlation;
			double total = 0;
			for (size_t i = 0; i < r->map->nn(); i++) total += r->map->element(i)[0];
			out.sum = total / s.electrons;
		}
		else
		{
			out.shifted = r->correlation;
		}
		r->destroy();
	}

	// A result can arrive before its segments and its correlator are
	// handed back; the pool drops what is still queued when it finishes,
	// so wait (briefly) for both first.
	auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
	// A correlator is known to be back once it can be acquired. They are held until the wait is
	// over, as one returned early could be counted twice.
	std::vector<Correlator *> back;
	while (std::chrono::steady_clock::now() < until
	       && (released.load() < releases || (int)back.size() < threads))
	{
		if (Correlator *c = correlation.acquireCorrelatorIfAvailable())
		{
			back.push_back(c);
			continue;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	for (Correlator *c : back)
	{
		correlation.returnCorrelator(c);
	}
	// The tasks hold references to blur and released, so the pool has to stop before these locals
	// go.
	tasks.taskPool.finish();
	return out;
}
}

TEST(CalculatedMapOfDeposits, MatchesGemmisReflectionsAndLosesThemWhenShifted)
{
	struct Case
	{
		const char *file;
		float spacing;
		int threads;
	};
	const Case cases[] = {{"1ubi.pdb", 0.6f, 2}, {"1tii.pdb", 0.6f, 4}};
	for (const Case &c : cases)
	{
		Scores s = score(c.file, c.spacing, c.threads);
		std::cout << c.file << ": electrons " << s.sum << " of sum Z, correlation "
		          << s.deposited << ", shifted 1.5 A " << s.shifted << std::endl;
		// The second check rules out a correlation that is high wherever the atoms lie: 0.95 in
		// place and 0.80 shifted would fail, the drop being only 0.15.
		EXPECT_GT(s.deposited, 0.9) << c.file;
		EXPECT_GT(s.deposited - s.shifted, 0.2) << c.file;
		if (std::string(c.file) == "1ubi.pdb")
		{
			EXPECT_NEAR(s.sum, 1.0, 0.01) << c.file;
		}
	}
}
