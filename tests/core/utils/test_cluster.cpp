/*
 * Clusters small data sets with known geometry and checks the resulting axes, weights and display
 * positions. Most tests follow one path: fill a FlatData, run cluster() with its output captured,
 * then compare result and singularValues with what the input dictates. Tests of mapping go on to
 * calculateInverse() and then, where mapped coordinates are read, recalculateResult(), in that
 * order. The main checks run over both decompositions, so neither is judged by its own output
 * alone.
 */
#include "FlatData.h"
#include "core/utils/ClusterSVD.h"
#include "core/utils/ClusterSVDOwn.h"
#include "core/utils/svd_decompose.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>

namespace
{

// Points on a plane through the origin of a 50-dimensional space, a little
// noise on every float, and point `duplicate` stored twice (last).
struct NoisyPlane
{
	static constexpr int dims = 50;
	static constexpr int points = 30;
	static constexpr int duplicate = 3;

	// The data set has 50 entries of one float each, so every vector is a point in 50 dimensions.
	// The seed is fixed, which gives each test the same plane and the same points.
	NoisyPlane() : data(dims, 1), a(dims), b(dims)
	{
		std::mt19937 gen(17);
		std::normal_distribution<float> unit(0, 1);
		std::normal_distribution<float> noise(0, 0.01f);
		// Angles cover a full turn and radii stay between 1 and 2, so the points surround the
		// origin but none comes near it, where the noise would dominate.
		std::uniform_real_distribution<float> angle(0, 6.2831853f);
		std::uniform_real_distribution<float> radius(1, 2);
		for (int k = 0; k < dims; k++)
		{
			a(k) = unit(gen);
			b(k) = unit(gen);
		}
		for (int i = 0; i < points; i++)
		{
			float t = angle(gen), r = radius(gen);
			std::vector<float> v(dims);
			for (int k = 0; k < dims; k++)
			{
				v[k] = r * std::cos(t) * a(k) + r * std::sin(t) * b(k) + noise(gen);
			}
			vectors.push_back(v);
			data.add(v);
		}
		// The copy gets index 30, one past the generated points, which makes 31 vectors in all.
		// The tests reach it as n - 1.
		vectors.push_back(vectors[duplicate]);
		data.add(vectors[duplicate]);
	}

	// Share of a vector's length that lies outside the plane.
	float outOfPlane(std::vector<float> const &v) const
	{
		// The two directions are random and not at right angles, so simple dot products would not
		// project onto the plane. The least-squares solve finds the nearest point in it. The
		// returned share is 0 for a vector in the plane and 1 for one perpendicular to it.
		Eigen::MatrixXf basis(dims, 2);
		basis.col(0) = a;
		basis.col(1) = b;
		Eigen::Map<const Eigen::VectorXf> x(v.data(), v.size());
		Eigen::VectorXf inPlane =
		    basis * basis.colPivHouseholderQr().solve(x);
		return (x - inPlane).norm() / x.norm();
	}

	FlatData data;
	Eigen::VectorXf a, b;
	std::vector<std::vector<float>> vectors;
};

using Maker = std::function<std::unique_ptr<ClusterSVD>(Data *)>;

struct Decomposition
{
	const char *name;
	Maker make;
};

// The order matters: the test that compares the two decompositions takes them by index, Eigen's at
// 0 and the own one at 1.
Decomposition decompositions[] = {
    {"Eigen's BDCSVD", [](Data *d) { return std::make_unique<ClusterSVD>(d); }},
    {"own SVD", [](Data *d) { return std::make_unique<ClusterSVDOwn>(d); }},
};

// cluster() prints its weight, which is swallowed here to keep the test log readable. The capture
// has to be closed before another one starts, as only one can be open at a time.
std::unique_ptr<ClusterSVD> quietly_clustered(Maker const &make, Data *d)
{
	std::unique_ptr<ClusterSVD> c = make(d);
	testing::internal::CaptureStdout();
	c->cluster();
	testing::internal::GetCapturedStdout();
	return c;
}

} // namespace

TEST(ClusterSVD, RecoversAPlantedPlaneInItsFirstTwoAxes)
{
	for (Decomposition const &dec : decompositions)
	{
		SCOPED_TRACE(dec.name);
		NoisyPlane plane;
		std::unique_ptr<ClusterSVD> c = quietly_clustered(dec.make, &plane.data);
		int n = NoisyPlane::points + 1;
		// The sizes are asserted because the loops below index up to n.
		ASSERT_EQ(c->singularValues.size(), n);
		ASSERT_EQ(c->rows(), (size_t)n);
		EXPECT_EQ(c->changes, 1);

		Eigen::VectorXf const &w = c->singularValues;
		for (int j = 1; j < n; j++)
		{
			EXPECT_GE(w(j - 1), w(j));
		}
		// The noise is about a hundredth of the signal in each float, so the third weight must
		// fall far below the second.
		EXPECT_GT(w(1), 100 * w(2)) << "the plane is two-dimensional";

		// The first two axes, taken back to data space, lie in the plane.
		for (int axis : {0, 1})
		{
			EXPECT_LT(plane.outOfPlane(c->rawComparable(axis)), 0.01f)
			    << "axis " << axis;
		}

		// Identical inputs, identical coordinates on every axis of weight
		// (an axis of none only tells the two copies apart), and in the
		// display.
		for (int j = 0; j < n; j++)
		{
			if (w(j) > 1e-4f * w(0))
			{
				EXPECT_NEAR(c->result(NoisyPlane::duplicate, j),
				            c->result(n - 1, j), 1e-4) << "axis " << j;
			}
		}
		glm::vec3 shown = c->pointForDisplay(NoisyPlane::duplicate);
		glm::vec3 copy = c->pointForDisplay(n - 1);
		EXPECT_LT(glm::length(shown - copy), 1e-4f);
	}
}

TEST(ClusterSVD, StoredInputsMapBackToTheirCoordinates)
{
	for (Decomposition const &dec : decompositions)
	{
		SCOPED_TRACE(dec.name);
		NoisyPlane plane;
		std::unique_ptr<ClusterSVD> c = quietly_clustered(dec.make, &plane.data);
		int n = NoisyPlane::points + 1;

		// The inverse has to exist before recalculateResult(), which uses it to fill the mapped
		// coordinates read below. It has one row per axis and one column per float of a vector.
		c->calculateInverse();
		ASSERT_EQ(c->inverse.rows(), n);
		ASSERT_EQ(c->inverse.cols(), NoisyPlane::dims);
		c->recalculateResult();

		float w0 = c->singularValues(0);
		for (int j = 0; j < n; j++)
		{
			// An axis of no weight is where the two copies differ; nothing
			// can map them apart.
			if (c->singularValues(j) < 1e-3f * w0)
			{
				continue;
			}
			for (int i = 0; i < n; i++)
			{
				// Mapped coordinates are in units of the first weight, so result is divided by w0
				// on every axis, not by that axis's own weight.
				EXPECT_NEAR(c->mapped.ptrs[i][j], c->result(i, j) / w0, 2e-3)
				    << "point " << i << " axis " << j;
			}
		}
		// Exact equality is fair here, as equal inputs pass through the same arithmetic.
		EXPECT_EQ(c->mappedVector(NoisyPlane::duplicate), c->mappedVector(n - 1));

		// A mixture of stored inputs maps to the same mixture of their
		// coordinates.
		std::vector<float> mixture(NoisyPlane::dims);
		for (int k = 0; k < NoisyPlane::dims; k++)
		{
			mixture[k] = 0.25f * plane.vectors[0][k] + 0.75f * plane.vectors[7][k];
		}
		std::vector<float> coords = c->mapComparable(mixture);
		ASSERT_EQ(coords.size(), (size_t)n);
		for (int j = 0; j < n; j++)
		{
			// Mapping is linear, so the mixture's coordinates are a quarter of point 0's plus
			// three quarters of point 7's. Axes of little weight need no skipping, since both
			// sides come from the same inverse.
			float expected = 0.25f * c->mapped.ptrs[0][j] + 0.75f * c->mapped.ptrs[7][j];
			EXPECT_NEAR(coords[j], expected, 1e-3) << "axis " << j;
		}
	}
}

TEST(ClusterSVD, OwnDecompositionMatchesEigens)
{
	NoisyPlane plane;
	std::unique_ptr<ClusterSVD> eigen = quietly_clustered(decompositions[0].make, &plane.data);
	std::unique_ptr<ClusterSVD> own = quietly_clustered(decompositions[1].make, &plane.data);
	float w0 = eigen->singularValues(0);
	for (int j = 0; j < eigen->singularValues.size(); j++)
	{
		// The tolerance scales with the largest weight, because rounding errors in the small
		// weights are of that order.
		EXPECT_NEAR(own->singularValues(j), eigen->singularValues(j), 1e-5f * w0);
	}
	for (int j = 0; j < 2; j++)
	{
		// The sign of a singular vector is arbitrary, so a negative dot product means the two axes
		// point opposite ways and one is flipped before comparing. Only the two planted axes are
		// compared: the rest come from noise, with directions that small errors can mix.
		float sign = eigen->result.col(j).dot(own->result.col(j)) > 0 ? 1 : -1;
		EXPECT_LT((eigen->result.col(j) - sign * own->result.col(j)).norm(),
		          1e-3f * w0);
	}
}

TEST(ClusterSVD, ThreeIdenticalVectorsAndOneDifferent)
{
	FlatData d(5, 1);
	std::vector<float> same = {1, 2, 0, -1, 3};
	for (int i = 0; i < 3; i++)
	{
		d.add(same);
	}
	d.add({-2, 1, 4, 0, 1});

	ClusterSVD c(&d);
	testing::internal::CaptureStdout();
	c.cluster();
	std::string out = testing::internal::GetCapturedStdout();

	std::ostringstream expected;
	// Written through a stream at default precision, so the text can be compared exactly; it also
	// proves that this is the only line printed.
	expected << "weight: " << c.singularValues(0) << "\n";
	EXPECT_EQ(out, expected.str());

	for (int j = 0; j < 2; j++)
	{
		EXPECT_NEAR(c.result(0, j), c.result(1, j), 1e-5);
		EXPECT_NEAR(c.result(0, j), c.result(2, j), 1e-5);
	}
	// Four vectors but only two distinct ones, so two axes carry weight and the other two are zero
	// up to rounding.
	EXPECT_GT(c.singularValues(1), 0.1f);
	EXPECT_LT(c.singularValues(2), 1e-5f);
	EXPECT_LT(c.singularValues(3), 1e-5f);

	// weights(a) is column a of U.
	std::vector<float> w1 = c.weights(1);
	ASSERT_EQ(w1.size(), 4u);
	for (int i = 0; i < 4; i++)
	{
		// The result columns are those of U times the first weight, so axis 1 is also divided by
		// weight 0.
		EXPECT_NEAR(w1[i], c.result(i, 1) / c.singularValues(0), 1e-6);
	}
	EXPECT_NEAR(c.scaleFactor, 1 / c.singularValues(0), 1e-7);

	// Mapped through the inverse, the three copies share one place on
	// every axis.
	c.calculateInverse();
	c.recalculateResult();
	EXPECT_EQ(c.mappedVector(0), c.mappedVector(1));
	EXPECT_EQ(c.mappedVector(0), c.mappedVector(2));
	for (int j = 0; j < 2; j++)
	{
		for (int i = 0; i < 4; i++)
		{
			EXPECT_NEAR(c.mapped.ptrs[i][j], c.result(i, j) / c.singularValues(0), 1e-4);
		}
	}
}

TEST(ClusterSVD, ShownAxesAndDisplayPositions)
{
	FlatData d(3, 1);
	d.add({1, 0.2f, 0});
	d.add({0.1f, 1, 0.3f});
	ClusterSVD c(&d);
	testing::internal::CaptureStdout();
	c.cluster();
	testing::internal::GetCapturedStdout();

	// Two vectors: two weights used, their sum divided by 3.
	float w0 = c.singularValues(0), w1 = c.singularValues(1);
	glm::vec3 shown = c.pointForDisplay(1);
	// The divisor stays 3 with only two weights. If both weights were equal to w, the mean would
	// be 2w/3 and each coordinate would be stretched by 1.5.
	float mean = (w0 + w1) / 3;
	EXPECT_NEAR(shown.x, c.result(1, 0) * w0 / mean, 1e-5);
	EXPECT_NEAR(shown.y, c.result(1, 1) * w1 / mean, 1e-5);
	EXPECT_EQ(shown.z, 0);

	std::vector<float> two = {0.5f, -1};
	// point() returns the coordinates as they are and fills the lacking third with 0;
	// pointForDisplay() also applies the weight of each axis.
	EXPECT_EQ(c.point(two), glm::vec3(0.5f, -1, 0));
	glm::vec3 placed = c.pointForDisplay(two);
	EXPECT_NEAR(placed.x, 0.5f * w0 / mean, 1e-5);

	int before = c.changes;
	// Axis 1 is already shown, so the request changes nothing. Axis 5 is not: the shown axes 0, 1,
	// 2 move up to 1, 2, 5 and the change is counted.
	c.changeLastAxis(1);
	EXPECT_EQ(c.changes, before);
	EXPECT_EQ(c.axis(2), 2u);
	c.changeLastAxis(5);
	EXPECT_EQ(c.changes, before + 1);
	EXPECT_EQ(c.axis(0), 1u);
	EXPECT_EQ(c.axis(1), 2u);
	EXPECT_EQ(c.axis(2), 5u);
	// Only axis 1 exists among the shown 1, 2 and 5, as two vectors give two axes.
	EXPECT_EQ(c.point(0), glm::vec3(c.result(0, 1), 0, 0))
	    << "axes the layout lacks read as 0";
}

TEST(ClusterSVD, BestAxesFollowAMetadataValue)
{
	NoisyPlane plane;
	ClusterSVD c(&plane.data);
	testing::internal::CaptureStdout();
	c.cluster();
	testing::internal::GetCapturedStdout();
	c.calculateInverse();
	c.recalculateResult();

	std::mt19937 gen(3);
	std::uniform_real_distribution<float> u(-1, 1);
	std::vector<float> values;
	for (int i = 0; i < c.mapped.rows; i++)
	{
		values.push_back(u(gen));
		// Two columns are overwritten with exact linear functions of the values, one rising and
		// one falling from an offset. A value of 0.5 gives 1.5 on axis 4 and 0 on axis 2. Both
		// must be chosen, so neither sign nor offset may count against an axis.
		c.mapped.ptrs[i][4] = 3 * values[i];
		c.mapped.ptrs[i][2] = 1 - 2 * values[i];
	}
	// Set only after the columns are written, so the mapped coordinates stay finite and just the
	// metadata value is missing.
	values[5] = std::numeric_limits<float>::quiet_NaN();

	int before = c.changes;
	c.chooseBestAxes(values);
	EXPECT_EQ(c.changes, before);
	// Compared as a set, since both axes fit equally well and their order is not fixed.
	std::set<size_t> firstTwo = {c.axis(0), c.axis(1)};
	EXPECT_EQ(firstTwo, (std::set<size_t>{2, 4}));
	EXPECT_NE(c.axis(2), 2u);
	EXPECT_NE(c.axis(2), 4u);

	std::vector<float> tooFew = {1, 2};
	c.chooseBestAxes(tooFew); // must not read past the values
}

TEST(ClusterSVD, EmptyDataLeavesTheLayoutAlone)
{
	FlatData d(4, 1);
	ClusterSVD c(&d);
	c.cluster();
	EXPECT_EQ(c.changes, 0);
	EXPECT_EQ(c.rows(), 0u);
	EXPECT_EQ(c.pointCount(), 0u);
	// Asking for a point that does not exist gives the origin instead of reading past the empty
	// layout.
	EXPECT_EQ(c.point(0), glm::vec3(0.f));

	std::vector<float> raw = {1, 2, 3, 4};
	EXPECT_TRUE(c.mapComparable(raw).empty()) << "no inverse yet";
}

// Rows that do not differ at all (molecules whose values are all zero)
// give a zero distance matrix: the points stay at the origin, not NaN.
TEST(ClusterSVD, RowsWithoutDifferencesStayAtTheOrigin)
{
	// Both measures are tried because they meet zeros differently: the cosine of two zero rows is
	// 0/0, while their distance is plainly 0.
	for (int correlation : {1, 0})
	{
		SCOPED_TRACE(correlation);
		FlatData d(4, 1);
		for (int i = 0; i < 3; i++)
		{
			d.add({0, 0, 0, 0});
		}
		ClusterSVD c(&d);
		c.useCorrelation = correlation;
		testing::internal::CaptureStdout();
		c.cluster();
		testing::internal::GetCapturedStdout();
		// The scale is one over the first weight, which would be infinite for a weight of 0.
		EXPECT_TRUE(std::isfinite(c.scaleFactor));
		for (int i = 0; i < 3; i++)
		{
			glm::vec3 p = c.pointForDisplay(i);
			// Adding the coordinates lets one check cover all three, since a NaN or infinity in
			// any of them carries into the sum.
			EXPECT_TRUE(std::isfinite(p.x + p.y + p.z)) << i;
			EXPECT_TRUE(std::isfinite(c.weight(0)));
		}
	}
}

TEST(ClusterSVD, MappingChecksTheComparableLength)
{
	NoisyPlane plane;
	ClusterSVD c(&plane.data);
	testing::internal::CaptureStdout();
	c.cluster();
	testing::internal::GetCapturedStdout();
	c.calculateInverse();
	// One float short of the 50 expected. The inverse must be there first: without it the mapping
	// returns an empty vector and does not throw.
	std::vector<float> wrong(NoisyPlane::dims - 1, 1.f);
	EXPECT_THROW(c.mapComparable(wrong), std::runtime_error);
}

TEST(ClusterSVD, DistanceMatrixLayout)
{
	NoisyPlane plane;
	ClusterSVD c(&plane.data);
	// Has to be set before cluster(), which decomposes whichever matrix this selects.
	c.useCorrelation = 0;
	testing::internal::CaptureStdout();
	c.cluster();
	testing::internal::GetCapturedStdout();
	Eigen::MatrixXf m = plane.data.distanceMatrix();
	EXPECT_EQ(c.matrix(&plane.data), m);
	for (int j = 1; j < c.singularValues.size(); j++)
	{
		EXPECT_GE(c.singularValues(j - 1), c.singularValues(j));
	}
	// The own decomposition, an algorithm independent of the one ClusterSVD uses.
	Eigen::MatrixXf u;
	Eigen::VectorXf w;
	PCA::decompose_with_own_svd(m, u, w);
	EXPECT_NEAR(c.singularValues(0), w(0), 1e-3);

	c.calculateInverse();
	c.recalculateResult();
	PCA::Matrix d = c.distanceMatrix();
	EXPECT_EQ(d.rows, NoisyPlane::points + 1);
	// This matrix holds distances between the mapped points, so the duplicate and its copy must
	// lie at zero from each other.
	EXPECT_NEAR(d.ptrs[NoisyPlane::duplicate][NoisyPlane::points], 0, 1e-6);
	PCA::freeMatrix(&d);
}
