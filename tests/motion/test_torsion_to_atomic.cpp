/*
 * Checks how torsion changes across a set of molecules are turned into one movement per atom. An
 * ensemble built from known mixes of two torsion changes supplies both the torsions and the atom
 * positions, so a fitted motion, scaled by a molecule's weight and added to the reference, can be
 * held against where that molecule's atoms lie. Molecule 0 is the reference in the fits that must
 * succeed. The remaining cases cover refusals, atoms with missing positions, and the weight and
 * sign helpers on their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "ensemble_fixtures.h"
#include "motion/Torsion2Atomic.h"

namespace
{
// Entry 0 has no change and so serves as the reference. The tests also pick entry 1, {12, 0}, and
// entry 6, {3, 15}, by position, so new mixes belong at the end.
const std::vector<Ensemble::Mix> mixes{{0, 0},     {12, 0},   {-10, 5}, {5, -12},
                                       {-8, -8}, {10, 10},  {3, 15},   {-15, 3}};

// Both series must vary: a constant one makes the divisor zero, which is why the caller drops
// coordinates that hardly move before asking.
double pearson(const std::vector<double> &x, const std::vector<double> &y)
{
	double n = x.size(), sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
	for (size_t i = 0; i < x.size(); i++)
	{
		sx += x[i];
		sy += y[i];
		sxx += x[i] * x[i];
		syy += y[i] * y[i];
		sxy += x[i] * y[i];
	}
	return (n * sxy - sx * sy) / std::sqrt((n * sxx - sx * sx) * (n * syy - sy * sy));
}

// Per molecule, where the motions put each atom: the reference's position
// plus each motion times the molecule's design weight on it.
std::vector<std::vector<glm::vec3>> predict(Ensemble &e, const std::vector<RAMovement> &motions,
                                            const std::vector<std::vector<float>> &design)
{
	std::vector<std::vector<glm::vec3>> out;
	for (size_t j = 0; j < e.placed.size(); j++)
	{
		std::vector<glm::vec3> row;
		for (size_t a = 0; a < e.atomHeaders.size(); a++)
		{
			// A molecule whose design row is all zeros is therefore predicted exactly at the
			// reference.
			glm::vec3 p = e.placed[0][a];
			for (size_t i = 0; i < motions.size(); i++)
			{
				p += design[j][i] * glm::vec3(motions[i].entries()[a].storage);
			}
			row.push_back(p);
		}
		out.push_back(row);
	}
	return out;
}
} // namespace

TEST(Torsion2Atomic, RegressionOnTwoAxesPredictsEveryMovingCoordinate)
{
	Ensemble e(mixes);
	ASSERT_TRUE(e.rebuilt);
	Torsion2Atomic conversion(nullptr, e.cluster.get(), &e.torsions, nullptr, &e.positions);
	std::vector<RAMovement> motions = conversion.linearRegression(e.molecule(0), 2);
	ASSERT_EQ(2u, motions.size());
	// predict pairs movements with atoms by index alone, so each motion must list the atoms in the
	// order of atomHeaders.
	ASSERT_EQ(e.atomHeaders.size(), motions[0].size());
	EXPECT_EQ(e.atomHeaders[4], motions[1].entries()[4].header);

	MultiWeights w = Torsion2Atomic::obtain_weights(&e.torsions, e.cluster.get(), 2);
	std::vector<std::vector<float>> design;
	for (size_t j = 0; j < mixes.size(); j++)
	{
		std::vector<float> d = w(e.molecule(j)), o = w(e.molecule(0));
		// Weights are read against the mean of the molecules; taking off the reference's own turns
		// them into offsets from molecule 0, whose row becomes {0, 0}.
		design.push_back({d[0] - o[0], d[1] - o[1]});
	}
	std::vector<std::vector<glm::vec3>> predicted = predict(e, motions, design);

	// Coordinate by coordinate across the molecules, of atoms that move.
	double worst = 1, residual = 0, spread = 0;
	size_t moving = 0;
	for (size_t a = 0; a < e.atomHeaders.size(); a++)
	{
		for (int k = 0; k < 3; k++)
		{
			std::vector<double> actual, guess;
			double mean = 0;
			for (size_t j = 0; j < mixes.size(); j++)
			{
				actual.push_back(e.placed[j][a][k]);
				guess.push_back(predicted[j][a][k]);
				mean += actual.back() / mixes.size();
			}
			// Both are sums over the molecules, not averages, so the limit below is multiplied by
			// their number too: 0.0025 times 8 is 0.02.
			double variance = 0, error = 0;
			for (size_t j = 0; j < mixes.size(); j++)
			{
				variance += (actual[j] - mean) * (actual[j] - mean);
				error += (actual[j] - guess[j]) * (actual[j] - guess[j]);
			}
			// Below 0.05 A of spread a coordinate only follows the
			// motions' second-order curvature.
			const double still = 0.05 * 0.05 * mixes.size();
			if (variance < still)
			{
				EXPECT_LT(error, still) << e.atomHeaders[a].desc() << " " << k;
				continue;
			}
			moving++;
			double r = pearson(guess, actual);
			EXPECT_GT(r, 0) << e.atomHeaders[a].desc() << " " << k;
			// Correlation alone would accept motions of the wrong size; this asks that they
			// predict better than the coordinate's plain average does.
			EXPECT_LT(error, variance) << e.atomHeaders[a].desc() << " " << k;
			worst = std::min(worst, r);
			residual += error;
			spread += variance;
		}
	}
	// Guards against a run that passes because nearly all coordinates were skipped as still.
	EXPECT_GT(moving, 10u);
	std::cout << moving << " moving coordinates, lowest r " << worst
	          << ", squared error " << residual << " against " << spread
	          << " about the mean" << std::endl;
}

// The molecule whose torsions differ from the reference's by exactly the
// wished-for change has weight 1; both conversions then put each atom
// near where that molecule has it, measured from the reference.
TEST(Torsion2Atomic, WishedForChangeAgreesWithTheRegressionInOneFrame)
{
	Ensemble e(mixes);
	ASSERT_TRUE(e.rebuilt);
	// The same mix as molecule 1, which is why that molecule must come out at weight 1.
	RTAngles change = e.change(12, 0);
	SimpleWeights s = Torsion2Atomic::obtain_weights(&e.torsions, e.cluster.get(), change,
	                                                 e.molecule(0));
	EXPECT_NEAR(1, s.at(e.molecule(1)), 1e-5);
	EXPECT_EQ(0, s.at(e.molecule(0)));
	// Molecule 6 has 3 of the wished-for 12 along this change and 15 along the other, so it must
	// stay under half.
	EXPECT_LT(s.at(e.molecule(6)), 0.5f);

	Torsion2Atomic conversion(nullptr, e.cluster.get(), &e.torsions, nullptr, &e.positions);
	RAMovement simple = conversion.convertAnglesSimple(e.molecule(0), change);
	std::vector<RAMovement> axes = conversion.linearRegression(e.molecule(0), 2);
	MultiWeights w = Torsion2Atomic::obtain_weights(&e.torsions, e.cluster.get(), 2);
	std::vector<float> d = w(e.molecule(1)), o = w(e.molecule(0));

	double largest = 0, apartSimple = 0, apartAxes = 0;
	for (size_t a = 0; a < e.atomHeaders.size(); a++)
	{
		glm::vec3 moved = e.placed[1][a] - e.placed[0][a];
		glm::vec3 byAxes = (d[0] - o[0]) * glm::vec3(axes[0].entries()[a].storage)
		                   + (d[1] - o[1]) * glm::vec3(axes[1].entries()[a].storage);
		largest = std::max(largest, (double)glm::length(moved));
		apartSimple = std::max(apartSimple, (double)glm::length(simple.entries()[a].storage - moved));
		apartAxes = std::max(apartAxes, (double)glm::length(byAxes - moved));
		EXPECT_LT(glm::length(glm::vec3(simple.entries()[a].storage) - byAxes), 0.1f)
		    << e.atomHeaders[a].desc();
	}
	// Results in different frames would lie ångströms apart.
	EXPECT_GT(largest, 0.25);
	// The allowance grows with the motion: at the smallest accepted motion of 0.25 A it is 0.075
	// A.
	EXPECT_LT(apartSimple, 0.3 * largest);
	EXPECT_LT(apartAxes, 0.3 * largest);
	std::cout << "largest motion " << largest << " A; wished-for change off by " << apartSimple
	          << " A, axes off by " << apartAxes << " A" << std::endl;
}

// Four molecules give only three independent differences from a reference, so three axes are the
// limit and the fourth is refused.
TEST(Torsion2Atomic, RefusesMoreAxesThanMoleculesAndMoleculesWithoutTorsions)
{
	Ensemble e({{0, 0}, {20, 0}, {0, 20}, {10, 10}});
	ASSERT_TRUE(e.rebuilt);
	Torsion2Atomic conversion(nullptr, e.cluster.get(), &e.torsions, nullptr, &e.positions);
	EXPECT_EQ(3u, conversion.linearRegression(e.molecule(0), 3).size());
	try
	{
		conversion.linearRegression(e.molecule(0), 4);
		// FAIL leaves the test by returning, not by throwing, so the handler below sees only the
		// conversion's own error.
		FAIL() << "four axes from four molecules";
	}
	catch (const std::runtime_error &err)
	{
		EXPECT_NE(std::string(err.what()).find("more axes than molecules"), std::string::npos)
		    << err.what();
	}

	// The positions know a molecule the torsion table lacks.
	PositionData more = e.positions;
	Molecule stranger("stranger");
	// The stranger gets real coordinates so that its missing torsions are the only fault. They go
	// into a copy, so the first conversion still works on positions without it.
	more.addMetadataArray(&stranger, e.placed[1]);
	Torsion2Atomic wider(nullptr, e.cluster.get(), &e.torsions, nullptr, &more);
	EXPECT_THROW(wider.linearRegression(e.molecule(0), 2), std::out_of_range);
	EXPECT_THROW(wider.convertAnglesSimple(e.molecule(0), e.change(20, 0)), std::out_of_range);
	EXPECT_THROW(conversion.linearRegression(&stranger, 2), std::out_of_range);
	EXPECT_THROW(conversion.convertAnglesSimple(&stranger, e.change(20, 0)), std::out_of_range);
}

TEST(Torsion2Atomic, AnAtomTooFewMoleculesHoldMovesByNaN)
{
	Ensemble e(mixes);
	ASSERT_TRUE(e.rebuilt);
	const float nan = std::numeric_limits<float>::quiet_NaN();
	// Only molecules 0 and 1 keep a position for atom 9, which leaves a single difference to
	// settle two axes.
	for (size_t j = 2; j < mixes.size(); j++)
	{
		e.positions.entries[j].values[9] = Posular(nan, nan, nan);
	}
	Torsion2Atomic conversion(nullptr, e.cluster.get(), &e.torsions, nullptr, &e.positions);
	std::vector<RAMovement> motions = conversion.linearRegression(e.molecule(0), 2);
	EXPECT_TRUE(std::isnan(motions[0].entries()[9].storage.x));
	// The gap must stay with its own atom: the next one is still fitted, and the length check
	// rules out a motion that is finite merely because it is zero.
	EXPECT_TRUE(std::isfinite(motions[0].entries()[10].storage.x));
	EXPECT_GT(glm::length(glm::vec3(motions[0].entries()[10].storage)), 0.01f);
}

TEST(MultiWeights, ReadsCoordinatesAgainstTheMeanOfWhatItHolds)
{
	Molecule a("a"), b("b"), c("c");
	MultiWeights w;
	EXPECT_EQ(1, w.addInstance(&a, {1, 2}));
	EXPECT_EQ(2, w.addInstance(&b, {3, 6}));
	// The mean of (1, 2) and (3, 6) is (2, 4), which leaves (-1, -2) for the first.
	EXPECT_EQ((std::vector<float>{-1, -2}), w(&a));
	// Replacing a molecule's coordinates moves the mean with them.
	EXPECT_EQ(2, w.addInstance(&a, {5, 6}));
	// With (5, 6) in place of (1, 2) the mean is (4, 6); the count stays at 2 because nothing was
	// added.
	EXPECT_EQ((std::vector<float>{1, 0}), w(&a));
	EXPECT_THROW(w(&c), std::out_of_range);
}

// Votes are counted, not summed: -0.5, -0.2 and 0.9 add up to 0.2, yet two of three are negative.
// Zero and NaN count as votes that are not negative, so -0.5 beside NaN is one of two, and a tie
// does not negate.
TEST(Torsion2Atomic, OrientationFollowsTheMajorityOfVotes)
{
	const double nan = std::numeric_limits<double>::quiet_NaN();
	struct Case
	{
		std::vector<double> votes;
		bool negate;
	} cases[] = {
	    {{}, false},          {{-0.5, -0.2, 0.9}, true}, {{-0.5, 0.9}, false},
	    {{-0.5, nan}, false}, {{-0.1, -0.1, nan}, true}, {{0, -0.3}, false},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(c.negate, negative_majority(c.votes)) << ::testing::PrintToString(c.votes);
	}
}
