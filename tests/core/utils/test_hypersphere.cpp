/*
 * Tests a tabulated probability distribution and the generator that spreads points over a sphere
 * in any number of dimensions. The distribution is filled with key and weight pairs, then queried
 * for density, cumulative value and inverse. The generator is built with a number of angles and a
 * point count, and its points exist only after prepareFibonacci has run. Besides exact small
 * cases, a statistical test measures how evenly the points lie.
 */
#include "core/utils/Hypersphere.h"
#include "core/utils/ProbDist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

const double kPi = 3.141592653589793;

double length(const std::vector<float> &v)
{
	double sum = 0;
	for (float f : v)
	{
		// Squares are summed in double so that rounding here stays far below the tolerances of the
		// callers.
		sum += (double)f * f;
	}
	return sqrt(sum);
}

TEST(ProbDist, UniformDensityInvertsLinearly)
{
	ProbDist dist;
	// Two equal weights give a flat density of 1/pi once normalised, so the inverse at 0.25 is
	// pi/4.
	dist.addProbability(0, 1);
	dist.addProbability(3.1415927f, 1);

	for (float c : {0.01f, 0.25f, 0.5f, 0.9f, 0.999f})
	{
		EXPECT_NEAR(dist.inverse_cumulative(c), kPi * c, 1e-5) << c;
	}
	EXPECT_NEAR(dist.interpolate(1), 1 / kPi, 1e-6);
	EXPECT_NEAR(dist.cumulative(-1), -1 / kPi, 1e-6);
}

TEST(ProbDist, CumulativeAndInterpolationAtTheEnds)
{
	// A triangle from 0 to 2 peaking at 1: total area 1 once normalised.
	ProbDist dist;
	dist.addProbability(0, 0);
	// The raw area is 2 * 4 / 2 = 4, so normalising brings the peak down to 1. The area up to 0.5
	// is then 0.5 * 0.5 / 2 = 0.125.
	dist.addProbability(1, 4);
	dist.addProbability(2, 0);

	EXPECT_FLOAT_EQ(dist.cumulative(0), 0);
	EXPECT_FLOAT_EQ(dist.cumulative(1), 0.5f);
	EXPECT_FLOAT_EQ(dist.cumulative(0.5f), 0.125f);
	EXPECT_FLOAT_EQ(dist.cumulative(5), 1);
	EXPECT_FLOAT_EQ(dist.interpolate(1), 1);
	EXPECT_FLOAT_EQ(dist.interpolate(0.5f), 0.5f);
	EXPECT_EQ(dist.interpolate(2.5f), 0);
	// Below the first key the first segment goes on.
	EXPECT_FLOAT_EQ(dist.interpolate(-1), -1);
	// The inverse is tabulated at the keys only and linear between them.
	EXPECT_FLOAT_EQ(dist.inverse_cumulative(0.5f), 1);
	// The exact answer would be 0.5, as the cumulative value there is 0.125. The table runs
	// straight from (0, 0) to (0.5, 1), so it gives 0.25.
	EXPECT_FLOAT_EQ(dist.inverse_cumulative(0.125f), 0.25f);
	EXPECT_FLOAT_EQ(dist.inverse_cumulative(0.75f), 1.5f);

	// A change clears the inverse table and renormalises.
	dist.addProbability(3, 4);
	EXPECT_FALSE(dist.normalised);
	EXPECT_TRUE(dist.inverse.empty());
	EXPECT_FLOAT_EQ(dist.cumulative(10), 1);
}

TEST(ProbDist, TooFewEntriesGiveMinusOne)
{
	// A single entry spans no segment, so every query answers -1. Callers must tell this marker
	// from a real value.
	ProbDist one;
	one.addProbability(1, 2);
	EXPECT_EQ(one.interpolate(1), -1);
	EXPECT_EQ(one.cumulative(5), -1);
	EXPECT_EQ(one.inverse_cumulative(0.5f), -1);

	ProbDist none;
	EXPECT_EQ(none.interpolate(0), -1);
	EXPECT_EQ(none.inverse_cumulative(0.5f), -1);
}

TEST(Hypersphere, Primes)
{
	std::vector<int> list = {2, 3, 5};
	EXPECT_EQ(Hypersphere::find_next_prime(list), 7);

	// One prime is prepared per angle, so four angles need the first four primes.
	Hypersphere h(4, 10);
	h.preparePrimes();
	EXPECT_EQ(h.primes, (std::vector<int>{2, 3, 5, 7}));
}

TEST(Hypersphere, OneAngleGivesTheUpperHalfCircle)
{
	const int n = 12;
	Hypersphere h(1, n);
	h.prepareFibonacci();
	ASSERT_EQ(h.pointCount(), (size_t)n);
	for (int k = 1; k <= n; k++)
	{
		const std::vector<float> &p = h.point(k - 1);
		ASSERT_EQ(p.size(), 2u);
		// Dividing by n + 1 keeps both ends of the half circle out: with 12 points the angles run
		// from pi/13 to 12 pi/13.
		EXPECT_NEAR(p[0], cos(kPi * k / (n + 1)), 1e-5);
		EXPECT_NEAR(p[1], sin(kPi * k / (n + 1)), 1e-5);
	}
}

TEST(Hypersphere, PointsAreUnitVectorsAndScale)
{
	for (int d = 1; d <= 10; d++)
	{
		Hypersphere h(d, 10 * (d + 1));
		h.prepareFibonacci();
		ASSERT_EQ(h.pointCount(), 10u * (d + 1));
		for (size_t i = 0; i < h.pointCount(); i++)
		{
			ASSERT_EQ(h.point(i).size(), (size_t)d + 1);
			EXPECT_NEAR(length(h.point(i)), 1, 1e-5) << d << " " << i;
		}
		EXPECT_NEAR(length(h.scaled_point(3, 0.25f)), 0.25, 1e-6);
	}
}

TEST(Hypersphere, EmptyAndRepeatedPreparation)
{
	Hypersphere none(3, 0);
	none.prepareFibonacci();
	EXPECT_EQ(none.pointCount(), 0u);

	Hypersphere h(3, 40);
	h.prepareFibonacci();
	// This copy is taken before the second call, which must replace the points and not append to
	// them. The fresh object below shows that the result depends on the two constructor arguments
	// alone.
	std::vector<std::vector<float> > first = h.points;
	h.prepareFibonacci();
	EXPECT_EQ(h.points, first);

	Hypersphere again(3, 40);
	again.prepareFibonacci();
	EXPECT_EQ(again.points, first);
}

// With no angle to vary the points are the two ends of a line.
TEST(Hypersphere, NoAngularDimension)
{
	Hypersphere h(0, 3);
	h.prepareFibonacci();
	ASSERT_EQ(h.pointCount(), 3u);
	EXPECT_EQ(h.point(0), std::vector<float>{1});
	EXPECT_EQ(h.point(1), std::vector<float>{-1});
	EXPECT_EQ(h.point(2), std::vector<float>{1});
	EXPECT_TRUE(h.primes.empty());

	// A negative number of angles yields no points, even though five were asked for.
	Hypersphere negative(-1, 5);
	negative.prepareFibonacci();
	EXPECT_EQ(negative.pointCount(), 0u);
}

// Quasi-uniform from 3 to 11 coordinates, at the optimiser's counts and at
// a larger one: the mean vector is within 1.5/sqrt(count) of zero (random
// points average about 1/sqrt(count)), nearest-neighbour distances vary by
// at most 35% (coefficient of variation) and none is below 0.35 of their
// mean, and every coordinate takes both signs.
TEST(Hypersphere, SamplesAreQuasiUniform)
{
	for (int d = 2; d <= 10; d++)
	{
		for (int count : {10 * (d + 1), 200})
		{
			Hypersphere h(d, count);
			h.prepareFibonacci();
			const int dim = d + 1;

			std::vector<double> mean(dim, 0);
			std::vector<int> positive(dim, 0), negative(dim, 0);
			for (const std::vector<float> &p : h.points)
			{
				for (int j = 0; j < dim; j++)
				{
					mean[j] += p[j] / count;
					// The comparison adds 0 or 1, and a coordinate of exactly zero counts for
					// neither side.
					positive[j] += p[j] > 0;
					negative[j] += p[j] < 0;
				}
			}

			double meanLength = 0;
			for (double m : mean)
			{
				meanLength += m * m;
			}
			meanLength = sqrt(meanLength);
			EXPECT_LT(meanLength, 1.5 / sqrt(count)) << d << " " << count;

			for (int j = 0; j < dim; j++)
			{
				// Integer division sets the limit: with 30 points each sign must occur at least
				// seven times.
				EXPECT_GT(positive[j], count / 5) << d << " coordinate " << j;
				EXPECT_GT(negative[j], count / 5) << d << " coordinate " << j;
			}

			// Points on a unit sphere are at most 2 apart, so 10 is replaced by the first real
			// distance.
			std::vector<double> nearest(count, 10);
			for (int a = 0; a < count; a++)
			{
				for (int b = 0; b < count; b++)
				{
					if (a == b)
					{
						continue;
					}
					double sum = 0;
					for (int j = 0; j < dim; j++)
					{
						double q = h.points[a][j] - h.points[b][j];
						sum += q * q;
					}
					nearest[a] = std::min(nearest[a], sqrt(sum));
				}
			}

			double avg = 0, var = 0;
			for (double v : nearest)
			{
				avg += v / count;
			}
			for (double v : nearest)
			{
				// The spread is later divided by the average, which lets one limit serve every
				// dimension and count.
				var += (v - avg) * (v - avg) / count;
			}
			double low = *std::min_element(nearest.begin(), nearest.end());
			EXPECT_LT(sqrt(var) / avg, 0.35) << d << " " << count;
			EXPECT_GT(low, 0.35 * avg) << d << " " << count;
		}
	}
}

}
