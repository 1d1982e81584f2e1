// Bulk solvent, R factors, recombined map coefficients and the MTZ file of
// one map update, on small reflection grids of a cubic cell.
#include "maps/Diffraction.h"
#include "maps/RefList.h"
#include "refinement/Babinet.h"
#include "refinement/RFactor.h"
#include "refinement/Recombine.h"
#include "refinement/UpdateMap.h"
#include "refinement/reflection_values.h"

#include <gemmi/mtz.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace
{
// Reflections (h, 0, 0) and (0, k, 0) of a 20 A cubic cell in P 1.
struct SmallCell
{
	// Declared before grid, so it is destroyed after the grid that was built from it.
	std::unique_ptr<RefList> list;
	std::unique_ptr<Diffraction> grid;

	// The default n = 10 lists 21 reflections, from the origin down to d = 20 / 10 = 2 A on both
	// axes. The two axes carry different phases, 30 and -60 degrees, so that a mix-up between them
	// would show.
	explicit SmallCell(float f = 10, int n = 10)
	{
		std::vector<Reflection> refls;
		for (int h = 0; h <= n; h++)
		{
			Reflection a;
			a.h = h;
			a.f = f;
			a.phi = 30;
			refls.push_back(a);
			Reflection b;
			b.k = h;
			b.f = f;
			b.phi = -60;
			// At h = 0 both entries are the origin, which must be listed only once.
			if (h > 0) refls.push_back(b);
		}
		list = std::make_unique<RefList>(refls);
		std::array<double, 6> cell = {20, 20, 20, 90, 90, 90};
		// Cell and space group go in before the grid is made, because the list is all that the
		// grid's constructor receives.
		list->setUnitCell(cell);
		list->spaceGroup = "P 1";
		grid = std::make_unique<Diffraction>(*list);
	}
	// Returns a reference, so tests change the grid in place; negative indices reach the Friedel
	// mates.
	VoxelDiffraction &at(int h, int k, int l) { return grid->reflection(h, k, l); }
};

void set(VoxelDiffraction &v, float amp, float degrees)
{
	Refine::set_polar(v, amp, degrees);
}
}

TEST(Babinet, SolventScalesEachReflectionByItsResolution)
{
	SmallCell calc;
	std::unique_ptr<Diffraction> corrected(Babinet(calc.grid.get())());
	struct Case { int h; double factor; };
	// Expected factors are 1 - 0.5 exp(-30 / d^2) with d = 20 / h. For h = 2, 30 / 100 gives the
	// exponent 0.3 and an amplitude of about 6.30 from 10; at the origin 1 / d^2 is 0 and exactly
	// half is left.
	const Case cases[] = {{0, 0.5},
	                      {2, 1 - 0.5 * std::exp(-0.3)},   // d = 10 A
	                      {10, 1 - 0.5 * std::exp(-7.5)}}; // d = 2 A
	for (const Case &c : cases)
	{
		const VoxelDiffraction &v = corrected->reflection(c.h, 0, 0);
		EXPECT_NEAR(Refine::amplitude(v), 10 * c.factor, 1e-4) << c.h;
		// The correction is a real positive factor, so the phase has to come through unchanged.
		EXPECT_NEAR(Refine::phase_degrees(v), 30, 1e-3) << c.h;
	}
}

TEST(RFactor, SumsDifferencesOverObservedAmplitudesPerBinAndOverall)
{
	SmallCell data, model;
	// Three edges make two bins, 1000 to 5 A and 5 to 1 A, which cover the axis reflections from
	// 20 A to 2 A. The model copies the binning afterwards, so that both grids sort a reflection
	// into the same bin.
	data.grid->sliceIntoBins({1000, 5, 1});
	model.grid->copyBinningFrom(data.grid.get());
	// Model amplitudes 8 on (h, 0, 0) and its Friedel mate, 10 elsewhere.
	for (int h = 1; h <= 10; h++)
	{
		set(model.at(h, 0, 0), 8, 0);
		set(model.at(-h, 0, 0), 8, 0);
	}
	testing::internal::CaptureStdout();
	RFactor r(data.grid.get(), model.grid.get(), 2);
	// The argument -1 asks for the overall figure; the captured text shows that the lines of the
	// single bins are printed along with it.
	const float overall = r(-1);
	std::string text = testing::internal::GetCapturedStdout();

	// 20 of the reflections off by 2 each
	const int count = r.overallCount();
	// Ten reflections on each of two axes, with their Friedel mates, make 40; the bound leaves
	// room for the origin.
	EXPECT_GE(count, 40);
	// The differences sum to 20 * 2 = 40 and the observed amplitudes to 10 * count, so a count of
	// 40 would give 0.1. Dividing by the model's amplitudes instead would give a larger value.
	EXPECT_NEAR(overall, 40.f / (10.f * count), 1e-6);
	// Only bins 0 and 1 exist, so index 2 yields NaN and, as checked below, prints no line.
	EXPECT_TRUE(std::isnan(r(2)));
	EXPECT_NE(text.find("bin 0: "), std::string::npos);
	EXPECT_NE(text.find("bin 1: "), std::string::npos);
	EXPECT_EQ(text.find("bin 2: "), std::string::npos);

	// A bin without reflections counts 0 and gives NaN.
	SmallCell empty;
	// The data end at 2 A, so the second bin, 1 to 0.5 A, stays empty. Using one grid as both data
	// and model makes every difference in bin 0 zero.
	empty.grid->sliceIntoBins({1000, 1, 0.5});
	testing::internal::CaptureStdout();
	RFactor none(empty.grid.get(), empty.grid.get(), 2);
	EXPECT_TRUE(std::isnan(none(1)));
	EXPECT_FLOAT_EQ(none(0), 0);
	text = testing::internal::GetCapturedStdout();
	EXPECT_NE(text.find("bin 1: 0 -> "), std::string::npos) << text;
}

TEST(Recombine, CoefficientsFollowTheObservationsAndTheModelPhases)
{
	SmallCell data, model;
	struct Case { int h; float fo; float fc; bool absent; float map; float difference; };
	const Case cases[] = {
	    {1, 0, 5, false, 0, -5 * 1.f},   // Fo = 0: no map coefficient
	    {2, 10, 0, false, 0, 0},         // Fc = 0: half the spread below zero
	    {3, 10, 10, true, 0, 0},         // absent observation
	};
	for (const Case &c : cases)
	{
		if (c.absent)
		{
			// An absent observation is NaN in both parts, unlike the measured zero at h = 1. The
			// expected zeros show that the NaN does not spread into either map.
			data.at(c.h, 0, 0).re = NAN;
			data.at(c.h, 0, 0).im = NAN;
		}
		else
		{
			set(data.at(c.h, 0, 0), c.fo, 0);
		}
		set(model.at(c.h, 0, 0), c.fc, 45);
	}
	std::unique_ptr<Diffraction> map(Recombine(data.grid.get(), model.grid.get(), Recombine::Weighted)());
	std::unique_ptr<Diffraction> diff(Recombine(data.grid.get(), model.grid.get(), Recombine::Difference)());
	for (const Case &c : cases)
	{
		EXPECT_NEAR(Refine::amplitude(map->reflection(c.h, 0, 0)), c.map, 1e-5) << c.h;
		// The table gives h = 1 a signed coefficient of -5, which cannot be compared with an
		// amplitude, so it is left out here.
		if (c.h != 1)
		{
			EXPECT_NEAR(Refine::amplitude(diff->reflection(c.h, 0, 0)), c.difference, 1e-5) << c.h;
		}
	}

	// A model far below a strong observation: the map takes the model's
	// phase with nearly the observed amplitude, the difference the gap.
	set(data.at(5, 0, 0), 100, 0);
	set(model.at(5, 0, 0), 80, 45);
	// The earlier results were computed before h = 5 was changed, so both maps are made again.
	// Observation and model have phases 0 and 45, which lets the checks tell whose phase was used.
	map.reset(Recombine(data.grid.get(), model.grid.get(), Recombine::Weighted)());
	diff.reset(Recombine(data.grid.get(), model.grid.get(), Recombine::Difference)());
	const VoxelDiffraction &m = map->reflection(5, 0, 0);
	EXPECT_NEAR(Refine::phase_degrees(m), 45, 1e-3);
	EXPECT_GT(Refine::amplitude(m), 80);
	EXPECT_LE(Refine::amplitude(m), 100);
	EXPECT_NEAR(Refine::amplitude(diff->reflection(5, 0, 0)), 20, 0.01);
	EXPECT_NEAR(Refine::phase_degrees(diff->reflection(5, 0, 0)), 45, 1e-3);
}

TEST(Recombine, PhaseSpreadTableFallsThroughItsPinnedRows)
{
	// The index counts steps of 0.01 in the phase spread, so 10 stands for 0.1 and 313 for 3.13. A
	// factor of 1 means no spread, and the coefficient shrinks as the spread grows.
	const std::pair<int, float> rows[] = {{0, 1.0f},      {10, 0.99502f}, {25, 0.96939f},
	                                      {50, 0.88484f}, {75, 0.76521f}, {100, 0.63387f},
	                                      {150, 0.40762f}, {200, 0.26384f}, {250, 0.17961f},
	                                      {300, 0.12871f}, {313, 0.11891f}};
	for (const auto &r : rows)
	{
		EXPECT_NEAR(centroid_to_phase_stdev(r.first), r.second, 1e-5) << r.first;
	}
	for (int i = 1; i < 629; i++)
	{
		// Equal neighbours are allowed, as the table may level off, but a rise would give a less
		// certain phase more weight.
		EXPECT_LE(centroid_to_phase_stdev(i), centroid_to_phase_stdev(i - 1)) << i;
	}
	// For a small spread s the mean cosine is close to 1 - s^2 / 2; index 3 is s = 0.03, giving
	// 0.99955.
	EXPECT_NEAR(centroid_to_phase_stdev(3), 1 - 0.03f * 0.03f / 2, 1e-4);
	EXPECT_NEAR(cumulative_gaussian(0), 0.5f, 1e-6);
	EXPECT_NEAR(cumulative_gaussian(1.96f), 0.975f, 2e-3);
	// A distribution centred on zero has half its weight below zero, whatever its spread, here 3.
	EXPECT_NEAR(proportion_amplitude_below_zero(0, 3), 0.5f, 1e-6);
}

TEST(UpdateMap, WritesSixColumnsAndPrintsTwentyBinsBeforeTheOverallR)
{
	char buf[4096];
	std::string previous = getcwd(buf, sizeof(buf)) ? buf : ".";
	// The process id keeps test processes running at the same time from sharing a folder. The MTZ
	// file is written to the working directory under a fixed name, hence the change of directory
	// below.
	std::string folder = testing::TempDir() + "/kelvo_update_" + std::to_string(getpid());
	ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
	ASSERT_EQ(chdir(folder.c_str()), 0);

	// The model has half the data's amplitude everywhere, so each bin needs a scale of 2 and
	// unscaled figures could not reach an R of 0%.
	SmallCell data(10, 10), model(5, 10);
	Diffraction *d = data.grid.get();
	Diffraction *m = model.grid.get();
	testing::internal::CaptureStdout();
	std::unique_ptr<Diffraction> map(UpdateMap(d, m)());
	std::string text = testing::internal::GetCapturedStdout();

	size_t overall = text.find("Overall R factor: ");
	ASSERT_NE(overall, std::string::npos);
	int bins = 0;
	// Counting stops at the overall line, so this also checks that the bins are printed before it.
	for (size_t at = text.find("bin "); at != std::string::npos && at < overall;
	     at = text.find("bin ", at + 1))
	{
		bins++;
	}
	EXPECT_EQ(bins, 20);
	// Scaled bin by bin onto the data, the model matches it exactly.
	EXPECT_NE(text.find("Overall R factor: 0%"), std::string::npos) << text;

	gemmi::Mtz mtz = gemmi::read_mtz_file("recombined.mtz");
	std::vector<std::string> labels;
	for (const gemmi::Mtz::Column &c : mtz.columns) labels.push_back(c.label);
	const std::vector<std::string> expected = {"H", "K", "L", "FP", "FC_ALL", "FWT",
	                                           "PHWT", "DELFWT", "PHDELWT"};
	EXPECT_EQ(labels, expected);
	EXPECT_EQ(mtz.columns[4].type, 'F');
	EXPECT_EQ(mtz.columns[6].type, 'P');
	EXPECT_GT(mtz.nreflections, 0);
	// The root of 1 / 10 is 0.316, or 31.6 steps of 0.01, which rounds to index 32. That lies
	// between the pinned rows 25 and 50, so the amplitude falls between 8.8 and 9.7, below the
	// observed 10 even though the scaled model fits exactly.
	EXPECT_NEAR(Refine::amplitude(map->reflection(3, 0, 0)), 10 * centroid_to_phase_stdev(
	                std::lrint(std::sqrt(1 / 10.f) / 0.01f)), 1e-3);

	// Leave the folder before deleting it, so that later tests in this process do not run in a
	// directory that is gone.
	ASSERT_EQ(chdir(previous.c_str()), 0);
	EXPECT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
}
