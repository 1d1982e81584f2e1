/*
 * Pins down the pieces a warp's refinement plan is built from: the scaling of Kelvo coordinates
 * about a reference, the choice of torsions at the ends of a set or around it, and the grouping of
 * scored blocks into jobs. In the last, windows grow round the worst uncovered block, those of a
 * fitting size become jobs, and the covered flags in the FlexMap keep finished blocks from being
 * chosen again. The jobs are collected here but not run. Several checks read printed text, so each
 * capture of stdout must end before the next begins.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "core/atoms/Atom.h"
#include "core/atoms/BondTorsion.h"
#include "ensemble_fixtures.h"
#include "motion/ParamSet.h"
#include "motion/Target.h"
#include "motion/warp_planning.h"

namespace
{
// A torsion over four given atoms.
struct LinkTorsion : Parameter
{
	double value() override { return 0; }
	void setValue(double) override {}
	bool hasDesc(const std::string &) override { return false; }
	Atom *anAtom() override { return atoms[1]; }
	Atom *atom(int i) const override { return atoms[i]; }
	bool isTorsion() const override { return true; }
	int atomCount() const override { return 4; }
	bool isConstrained() const override { return false; }
	bool coversMainChain() const override { return true; }
	ResidueId residueId() override { return id; }
	const ResidueId &residueId() const override { return id; }
	// The same default key for every index, so these torsions differ by address and atoms, not by
	// key.
	Key key(int) const override { return Key(); }
	// Borrowed, not owned: the test keeps the atoms alive and fills all four before a torsion
	// enters a set.
	Atom *atoms[4] = {nullptr, nullptr, nullptr, nullptr};
	ResidueId id;
};

// A block number given twice keeps its last score.
FlexMap flex_of(const std::vector<std::pair<int, float>> &scores)
{
	FlexMap flex;
	for (const auto &s : scores)
	{
		flex[s.first] = FlexScore{s.second, false};
	}
	return flex;
}

// The callable must return normally: an exception would skip the call that ends the capture, and
// gtest allows one stdout capture at a time.
template <class F>
std::string printed_by(F f)
{
	testing::internal::CaptureStdout();
	f();
	return testing::internal::GetCapturedStdout();
}

// Two molecules of the ensemble placed at the given Kelvo coordinates.
struct TwoPlacedMolecules
{
	TwoPlacedMolecules() : ensemble({{0, 0}, {20, 10}})
	{
		// Rows are molecules and columns are axes. These round numbers put molecule 1 at 4 from
		// molecule 0 on both axes: 3 - (-1) and 6 - 2.
		PCA::Matrix &m = ensemble.cluster->mapped;
		m.ptrs[0][0] = -1;
		m.ptrs[0][1] = 2;
		m.ptrs[1][0] = 3;
		m.ptrs[1][1] = 6;
	}
	Ensemble ensemble;
};
}

TEST(WarpTargets, ScaleToTheSpreadAboutTheReference)
{
	TwoPlacedMolecules two;
	Ensemble &e = two.ensemble;
	testing::internal::CaptureStdout();
	Target target(2, &e.torsions, e.cluster.get(), e.molecule(0));
	const std::string printed = testing::internal::GetCapturedStdout();
	// Ranges are counted from the reference; absolute ones would read -1 to 3 and 2 to 6.
	EXPECT_EQ(printed.rfind("0 to 4\n0 to 4\n", 0), 0u) << printed;
	const PCA::Matrix &t = target.transform();
	ASSERT_EQ(t.rows, 3);
	EXPECT_EQ(t.ptrs[0][0], 0.5);
	EXPECT_EQ(t.ptrs[1][1], 0.5);
	EXPECT_EQ(t.ptrs[2][2], 1.0);
	EXPECT_EQ(t.ptrs[0][1], 0.0);

	struct Case
	{
		// Values are halved and fitted to the two axes: {1, 2, 3} loses its third value, and {4}
		// is filled up to {2, 0}.
		std::vector<float> in, out;
	} cases[] = {{{1, -1}, {0.5f, -0.5f}}, {{1, 2, 3}, {0.5f, 1.f}}, {{4}, {2.f, 0.f}}, {{}, {0, 0}}};
	for (const Case &c : cases)
	{
		std::vector<float> v = c.in;
		target.transformCoordinates(v);
		EXPECT_EQ(v, c.out) << c.in.size() << " values";
	}

	const std::vector<std::vector<float>> points = target.pointsForScore();
	ASSERT_EQ(points.size(), 50u);
	EXPECT_EQ(target.pointsForScore(), points);
	for (const std::vector<float> &p : points)
	{
		ASSERT_EQ(p.size(), 2u);
		// 0.0625 is 0.25 squared, so points lie within a quarter of the reference; the small extra
		// absorbs float rounding.
		EXPECT_LE(p[0] * p[0] + p[1] * p[1], 0.0625f + 1e-6f) << "within spread / 16";
	}
	EXPECT_NE(points[0], points[1]);
}

TEST(WarpTargets, RefuseMoleculesOutsideTheirSpace)
{
	TwoPlacedMolecules two;
	Ensemble &e = two.ensemble;
	Molecule stranger("stranger");
	TorsionData empty(0);
	struct Case
	{
		const char *what;
		TorsionData *data;
		Instance *reference;
		const char *error;
	} cases[] = {
	    {"a reference the space lacks", &e.torsions, &stranger,
	     "The reference molecule is not among the warp's molecules"},
	    {"no molecules", &empty, e.molecule(0), "A warp needs molecules laid out in a Kelvo space"},
	};
	for (const Case &c : cases)
	{
		// Stays empty if nothing is thrown, which matches neither expected message, so a target
		// that is wrongly accepted fails its case.
		std::string error;
		testing::internal::CaptureStdout();
		try
		{
			Target target(2, c.data, e.cluster.get(), c.reference);
		}
		catch (const std::runtime_error &err)
		{
			error = err.what();
		}
		testing::internal::GetCapturedStdout();
		EXPECT_EQ(error, c.error) << c.what;
	}
}

// Along a chain of torsions that the set holds in chain order, the two
// ends are terminal; growing a torsion adds those sharing an atom with it.
TEST(WarpParameterSets, EndsOfAChainAndItsNeighbours)
{
	Atom a[6];
	LinkTorsion links[3];
	for (int t = 0; t < 3; t++)
	{
		for (int k = 0; k < 4; k++)
		{
			// Torsion t takes atoms t to t + 3. Torsions 0 and 2 thus still share atoms 2 and 3,
			// yet both count as ends.
			links[t].atoms[k] = &a[t + k];
		}
	}
	ParamSet chain;
	for (LinkTorsion &l : links)
	{
		chain.insert(&l);
	}
	EXPECT_EQ(chain.terminalSubset(), ParamSet({&links[0], &links[2]}));
	ParamSet two({&links[0], &links[1]});
	EXPECT_EQ(two.terminalSubset(), two);
	EXPECT_TRUE(ParamSet().terminalSubset().empty());

	CarbonChain carbon({180, 60, -65, 175, -70, 170, 65, -175});
	std::vector<BondTorsion *> torsions;
	for (BondTorsion *t : carbon.group->bondTorsions())
	{
		torsions.push_back(t);
	}
	ASSERT_EQ(torsions.size(), 8u);
	ParamSet grown({torsions[3]});
	grown.expandNeighbours();
	ParamSet want;
	for (int i = 0; i <= 6; i++)
	{
		// Torsion 3 holds atoms 3 to 6. Torsion 0 ends at atom 3 and torsion 6 starts at atom 6,
		// while torsion 7 starts at atom 7 and stays out: growth goes one step only.
		want.insert(torsions[i]);
	}
	EXPECT_EQ(grown, want) << "torsions 0 to 6 share an atom with torsion 3";
	EXPECT_EQ(torsions[3]->relatedParameters(true),
	          (std::set<Parameter *>{torsions[1], torsions[2], torsions[3], torsions[4]}))
	    << "the torsions of its second atom";
}

// The expected values follow from working upwards in place: an entry becomes the mean of its
// already smoothed predecessor, itself and its successor, skipping negative ones. The first entry
// stands in for its own predecessor, (1 + 1 + 4) / 3 = 2, and the second then gives (2 + 4 + 1) /
// 3. The last entry and negative ones keep their scores.
TEST(WarpPlanning, SmoothingPassesOverNegativeScores)
{
	struct Case
	{
		std::vector<std::pair<int, float>> in;
		std::vector<float> out;
	} cases[] = {
	    {{{1, 1}, {2, 4}, {3, 1}}, {2, 7 / 3.f, 1}},
	    {{{1, 3}, {2, -1}, {3, 6}, {4, 9}}, {4, -1, 19 / 3.f, 9}},
	    {{{5, 2}}, {2}},
	};
	for (const Case &c : cases)
	{
		FlexMap flex = flex_of(c.in);
		averageNeighbours(flex);
		std::vector<float> got;
		for (const auto &e : flex)
		{
			got.push_back(e.second.score);
		}
		ASSERT_EQ(got.size(), c.out.size());
		for (size_t i = 0; i < got.size(); i++)
		{
			EXPECT_FLOAT_EQ(got[i], c.out[i]) << c.in.size() << " entries, entry " << i;
		}
	}
}

TEST(WarpPlanning, WindowsGrowFromTheWorstUncoveredBlock)
{
	// Everything covered: no expansion, no job.
	FlexMap covered = flex_of({{1, 3}, {2, 5}});
	cover_inbetween(covered, {1, 2});
	std::vector<Between> none;
	EXPECT_EQ(printed_by([&]() { none = find_next_expansion(covered); }), "next idx: -1\n");
	EXPECT_TRUE(none.empty());
	EXPECT_FALSE(any_uncovered(covered));

	// A peak whose neighbours three blocks off score more than 11 % above
	// it stays a window of its own: covered, with no job.
	FlexMap steep = flex_of({{7, 6.7f}, {10, 6}, {13, 6.7f}});
	// Covering the higher-scoring sides leaves block 10 as the only candidate. Its limit is 6
	// times 1.11, or 6.66, just below their 6.7.
	steep[7].covered = steep[13].covered = true;
	std::vector<Between> lone;
	printed_by([&]() { lone = find_next_expansion(steep); });
	ASSERT_EQ(lone.size(), 1u);
	EXPECT_EQ(lone[0].start, 10);
	EXPECT_EQ(lone[0].end, 10);
	std::vector<std::function<void()>> jobs;
	printed_by([&]() { convert_expansion_to_job(jobs, nullptr, steep, lone); });
	EXPECT_TRUE(jobs.empty());
	// Covered even without a job, or the next search would pick the same block again.
	EXPECT_TRUE(steep[10].covered);

	// A flat stretch: windows grow three blocks a side up to its ends; the
	// ones wider than 9 and up to 100 blocks become jobs and are covered.
	FlexMap flat;
	for (int i = 1; i <= 299; i++)
	{
		flat[i] = FlexScore{i == 150 ? 2.f : 1.f, false};
	}
	std::vector<Between> grown;
	EXPECT_EQ(printed_by([&]() { grown = find_next_expansion(flat); }), "next idx: 150\n");
	// Window k runs from 150 - 3k to 150 + 3k, for k from 0 to 49; k = 50 would need blocks 0 and
	// 300, which the map lacks.
	ASSERT_EQ(grown.size(), 50u);
	EXPECT_EQ(grown.back().start, 3);
	EXPECT_EQ(grown.back().end, 297);
	const std::string prepared = printed_by([&]() { convert_expansion_to_job(jobs, nullptr, flat, grown); });
	// End minus start is 6k, so k = 2 (12) to k = 16 (96) qualify, which makes 15; k = 17 gives
	// 102 and is too wide.
	EXPECT_EQ(jobs.size(), 15u);
	EXPECT_EQ(prepared.find("PREPARING: Refinement of atoms from 147 to 153"), std::string::npos);
	EXPECT_NE(prepared.find("PREPARING: Refinement of atoms from 144 to 156\n"), std::string::npos);
	EXPECT_NE(prepared.find("PREPARING: Refinement of atoms from 102 to 198\n"), std::string::npos);
	EXPECT_EQ(prepared.find("from 99 to 201"), std::string::npos);
	EXPECT_TRUE(flat[102].covered && flat[198].covered);
	EXPECT_FALSE(flat[101].covered || flat[199].covered);
	// Only the adjoining block matters: 199, before the first window, is uncovered, while 102,
	// after the second, is covered.
	EXPECT_TRUE(backs_onto_previous({200, 210}, flat) == false && backs_onto_next({90, 101}, flat));
}
