/*
 * Checks the pairwise measures and the handling of normals, groups and weights that Data provides,
 * using vectors short enough to work out by hand. Much of it concerns unusable numbers: NaN and
 * infinite positions are left out of a pair, and an undefined result becomes 0 in a matrix. The
 * weighted sums start from comparables divided by the normals and must come back multiplied by
 * them.
 */
#include "FlatData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
} // namespace

TEST(Data, CorrelationIsTheCosineOverUsableValues)
{
	std::vector<float> v = {1, -2, 3, 0.5f};
	// Only positions usable in both vectors count. In the fourth case 1 and 3 remain on each side,
	// giving 1; the shorter partner is compared over its two floats, (1, -2) with (3, -6).
	struct
	{
		const char *name;
		std::vector<float> other;
		float expected;
	} cases[] = {
	    {"doubled", {2, -4, 6, 1}, 1},
	    {"negated", {-1, 2, -3, -0.5f}, -1},
	    {"orthogonal", {2, 1, 0, 0}, 0},
	    {"NaN and infinity skipped", {1, kNaN, 3, kInf}, 1},
	    {"shorter partner", {3, -6}, 1},
	};
	for (auto const &c : cases)
	{
		SCOPED_TRACE(c.name);
		EXPECT_NEAR(Data::correlation_between(v, c.other), c.expected, 1e-6);
	}
	// The bare function reports an undefined cosine as NaN; the correlation matrix in the next
	// test turns it into 0.
	EXPECT_TRUE(std::isnan(Data::correlation_between(v, {0, 0, 0, 0})));
}

TEST(Data, MatricesOfPairMeasures)
{
	FlatData d(3, 1);
	d.add({1, 2, 2});
	d.add({2, 4, 4});
	d.add({0, 0, 0});
	d.add({1, kNaN, 5});

	Eigen::MatrixXf corr = d.correlationMatrix();
	ASSERT_EQ(corr.rows(), 4);
	EXPECT_FLOAT_EQ(corr(0, 1), 1);
	EXPECT_FLOAT_EQ(corr(2, 2), 1) << "self correlation is not computed";
	EXPECT_EQ(corr(0, 2), 0) << "NaN correlation with zeros becomes 0";
	// Index 1 is ignored for the pair (0, 3): cos between (1, 2) and (1, 5).
	EXPECT_NEAR(corr(0, 3), 11 / std::sqrt(5.f * 26.f), 1e-6);

	Eigen::MatrixXf dist = d.distanceMatrix();
	// The differences are 1, 2 and 2, so the distance is the root of 9.
	EXPECT_FLOAT_EQ(dist(0, 1), 3);
	EXPECT_FLOAT_EQ(dist(1, 0), 3);
	EXPECT_FLOAT_EQ(dist(0, 3), 3) << "shared NaN position skipped";
	EXPECT_FLOAT_EQ(dist(3, 3), 0);

	// Element (i, j) is f(j, i).
	Eigen::MatrixXf m = d.arbitraryMatrix([](int i, int j)
	                                      { return i == 0 && j == 1 ? kInf : 10.f * i + j; });
	// Row 2, column 1 is f(1, 2), that is 10 + 2. The infinite f(0, 1) lands at row 1, column 0
	// and is stored as 0.
	EXPECT_EQ(m(2, 1), 12);
	EXPECT_EQ(m(1, 0), 0);
}

TEST(Data, DistanceCoversEveryFloatOfAnEntry)
{
	FlatData angles(2, 2);
	angles.add({0, 0, 0, 0});
	angles.add({1, 2, 2, 4});
	angles.findDifferences();
	// All four floats count: 1 + 4 + 4 + 16 is 25. Using only one float per entry would give a
	// smaller distance.
	EXPECT_FLOAT_EQ(angles.distance_between(0, 1), 5);

	FlatData empty(0, 2);
	empty.add({});
	empty.add({});
	empty.findDifferences();
	EXPECT_EQ(empty.distance_between(0, 1), 0);
}

TEST(Data, GroupsDefaultToTheCommonGroup)
{
	FlatData d(1, 1);
	d.groups = {0, 2, 1};
	EXPECT_EQ(d.groupForIndex(1), 2);
	// An index below 0 or past the end of the list falls back to group 0.
	EXPECT_EQ(d.groupForIndex(-1), 0);
	EXPECT_EQ(d.groupForIndex(3), 0);
}

TEST(Data, NormalsApplyAndRemove)
{
	FlatData d(4, 1);
	d.normals = {2, 0.5f, 0, kInf};
	std::vector<float> v = {3, 3, 3, 3};
	d.applyNormals(v);
	// 3 / 2 is 1.5 and 3 / 0.5 is 6, while a zero or infinite normal gives 0. Removing the normals
	// cannot bring those two values back, so they stay 0 below.
	EXPECT_EQ(v, (std::vector<float>{1.5f, 6, 0, 0}));
	d.removeNormals(v);
	EXPECT_EQ(v, (std::vector<float>{3, 3, 0, 0}));

	std::vector<float> longer = {1, 1, 1, 1, 7};
	d.applyNormals(longer);
	EXPECT_EQ(longer[4], 7) << "floats past the comparable length stay";
}

TEST(Data, WeightedComparableIsInRawUnits)
{
	FlatData d(3, 1);
	d.add({2, kNaN, 4});
	d.add({6, 8, 10});
	d.setNormals({2, 2, 2});

	EXPECT_EQ(d.weightedComparable({0, 0}), (std::vector<float>{0, 0, 0}));
	EXPECT_EQ(d.weightedComparable({1, 0}), (std::vector<float>{2, 0, 4}));
	// Per position: 0.5 * 2 - 6 is -5, the NaN adds nothing and leaves -8, and 0.5 * 4 - 10 is -8.
	EXPECT_EQ(d.weightedComparable({0.5f, -1}),
	          (std::vector<float>{-5, -8, -8}));

	try
	{
		// Two vectors are stored but one weight is given, so the call must throw before FAIL is
		// reached.
		d.weightedComparable({1});
		FAIL() << "no exception";
	}
	catch (std::runtime_error const &e)
	{
		EXPECT_STREQ(e.what(),
		             "Weights for data group do not match number of data points");
	}
}

TEST(Data, DataMatrixHoldsEveryFloat)
{
	FlatData d(2, 2);
	d.add({1, 2, 3, 4});
	d.add({5, 6, 7, 8});
	// Each vector is a row, and its columns run over entries times floats, here 2 * 2.
	Eigen::MatrixXf m = d.dataMatrix();
	ASSERT_EQ(m.rows(), 2);
	ASSERT_EQ(m.cols(), 4);
	EXPECT_EQ(m(1, 2), 7);

	// Copied after dataMatrix(), so that there are comparables for the copy to carry over.
	FlatData copy(d);
	EXPECT_EQ(copy.comparables, d.comparables);
	EXPECT_EQ(copy.entryCount, 2);
}
