/*
 * Checks grids on small arrays: how sizes are chosen or refused, cubic geometry, statistics with
 * NaN, transforms and interpolation. Two local subclasses supply in-place plans, one for complex
 * pairs and one for three-float voxels, so both memory layouts are transformed. A grid needs its
 * sizes before its plan, and a status before fft(). The interpolation tests use a skew cell filled
 * from a fixed seed, or single voxels whose result can be worked out by hand.
 */
#include "maps/ArbitraryMap.h"
#include "maps/Diffraction.h"
#include "maps/FFTCubicGrid.h"
#include "core/utils/matrix_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

namespace
{
// A transformable box of complex voxels that plans for itself.
class CubicMap : public FFTCubicGrid<float[2]>
{
public:
	// The plan is made on _data with the current sizes, so setDimensions() has to come first; its
	// false keeps the sizes as given.
	CubicMap(int nx, int ny, int nz, float edge)
	{
		setDimensions(nx, ny, nz, false);
		setRealDim(edge);
		populatePlan(_dims);
	}

	void populatePlan(PlanDims &dims) override
	{
		dims = complex_pair_plans(reinterpret_cast<fftwf_complex *>(_data),
		                          _nx, _ny, _nz);
		_fftData = _data;
	}
};

// The three-float layout of point-density segments.
class ElementBox : public FFTCubicGrid<VoxelElement>
{
public:
	ElementBox(int n)
	{
		setDimensions(n, n, n, false);
		populatePlan(_dims);
	}

	void populatePlan(PlanDims &dims) override
	{
		// Only re and im take part; scale lies between the pairs and has to come through
		// unchanged.
		dims = three_float_plans(reinterpret_cast<float *>(_data),
		                         _nx, _ny, _nz);
		_fftData = _data;
	}
};

// Only std::runtime_error becomes text; any other exception passes through and fails the test.
std::string grid_error(const std::function<void()> &f)
{
	try
	{
		f();
	}
	catch (const std::runtime_error &e)
	{
		return e.what();
	}
	return "";
}

// A real-space unit-cell map of random values in a skew cell.
std::unique_ptr<ArbitraryMap> random_skew_map(Diffraction &d)
{
	std::mt19937 gen(7);
	std::uniform_real_distribution<float> u(-1, 1);
	for (size_t i = 0; i < d.nn(); i++)
	{
		d.element(i).re = u(gen);
		d.element(i).im = u(gen);
	}
	d.setRecipMatrix(glm::inverse(mat3x3_from_unit_cell(30, 40, 25,
	                                                    80, 100, 115)));
	auto map = std::make_unique<ArbitraryMap>(d);
	map->setupFromDiffraction();
	return map;
}
}

TEST(GridSize, TransformFriendlySizesFollowTheDivisorRule)
{
	// Powers of two are not favoured: 64 moves up to 66 and 128 to 132, while the primes 7 and 11
	// stay as they are.
	struct Case { int n; int expected; } cases[] = {
		{1, 1}, {7, 7}, {9, 9}, {10, 10}, {11, 11}, {32, 32}, {46, 48},
		{64, 66}, {100, 108}, {128, 132}, {200, 210}, {256, 264},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(transform_friendly_size(c.n), c.expected) << "n = " << c.n;
	}
}

TEST(GridSize, SetDimensionsMakesEvenFriendlySizesWhenAsked)
{
	// With adjust, 9 becomes 10 although 9 alone counts as friendly, and 45 becomes 48, as 46 does
	// above. Zero turns into 1, the one odd result; without adjust it stays an empty grid.
	struct Case { int in[3]; bool adjust; int out[3]; } cases[] = {
		{{31, 9, 45}, true, {32, 10, 48}},
		{{64, 64, 64}, true, {66, 66, 66}},
		{{0, 0, 0}, true, {1, 1, 1}},
		{{0, 0, 0}, false, {0, 0, 0}},
		{{31, 9, 45}, false, {31, 9, 45}},
	};
	for (const Case &c : cases)
	{
		Diffraction d(0, 0, 0);
		d.setDimensions(c.in[0], c.in[1], c.in[2], c.adjust);
		EXPECT_EQ(d.nx(), c.out[0]);
		EXPECT_EQ(d.ny(), c.out[1]);
		EXPECT_EQ(d.nz(), c.out[2]);
		EXPECT_EQ(d.nn(), (size_t)c.out[0] * c.out[1] * c.out[2]);
	}

	Diffraction empty(0, 0, 0);
	empty.setDimensions(0, 0, 0, false);
	EXPECT_EQ(empty.sum(), 0.f);
}

TEST(GridSize, NegativeDimensionsAreRefusedAndLeaveTheGridAsItWas)
{
	// The marked voxel shows that the refusal comes before any change to sizes or stored values.
	Diffraction d(4, 4, 4);
	d.element(1, 2, 3).re = 5;
	EXPECT_EQ(grid_error([&] { d.setDimensions(-1, 4, 4, false); }),
	          "specified invalid negative grid dimensions");
	EXPECT_EQ(d.nx(), 4);
	EXPECT_EQ(d.nn(), 64u);
	EXPECT_EQ(d.element(1, 2, 3).re, 5.f);
}

TEST(GridSize, CubicDimensionsCoverTheBox)
{
	int nx, ny, nz;
	float spacing = 0.6f;
	// 20 / 0.6 is 33.3, so 34 voxels would be the least to span x, and 36 is a friendlier size
	// above that.
	CubicGrid<float[2]>::findDimensions(nx, ny, nz, glm::vec3(0.f),
	                                    glm::vec3(20, 10, 10), spacing);
	EXPECT_EQ(nx, 36);
	spacing = 1;
	CubicGrid<float[2]>::findDimensions(nx, ny, nz, glm::vec3(0.f),
	                                    glm::vec3(10, 10, 20), spacing);
	EXPECT_EQ(nx, 11);
	EXPECT_EQ(nz, 21); // odd, and 22 has fewer small divisors
}

TEST(CubicGeometry, EdgeResolutionAndBounds)
{
	CubicMap box(40, 40, 40, 0.5f);
	EXPECT_FLOAT_EQ(box.resolution(1, 0, 0), 40.f);
	EXPECT_TRUE(std::isinf(box.resolution(0, 0, 0)));
	box.setOrigin(glm::vec3(1, 2, 3));
	EXPECT_FLOAT_EQ(box.maxBound().x, 21.f);
	glm::vec3 p(3, 2, 3);
	// Converts p in place: (3 - 1) / 0.5 = 4 voxels from the origin.
	box.real2Voxel(p);
	EXPECT_FLOAT_EQ(p.x, 4.f);

	// NAN compares false with every number, so a plain test for edge <= 0 would let it through.
	for (float bad : {0.f, -1.f, NAN})
	{
		EXPECT_EQ(grid_error([&] { box.setRealDim(bad); }),
		          "illogical dimension requested for cubic grid");
	}
	EXPECT_FLOAT_EQ(box.realDim(), 0.5f);
}

TEST(GridStatistics, NanVoxelsAreSkippedInSumsButCountInTheDivisor)
{
	Diffraction d(2, 2, 2);
	d.element(0).re = 3;
	d.element(0).im = 4;
	d.element(1).re = NAN;
	d.element(1).im = NAN;
	// Voxel 0 has amplitude 5, from 3 and 4, and voxel 1 adds nothing. The mean still divides by
	// all eight voxels, giving 0.625.
	EXPECT_FLOAT_EQ(d.sum(), 5.f);
	EXPECT_FLOAT_EQ(d.mean(), 5.f / 8);
	EXPECT_FLOAT_EQ(d.sigma(), std::sqrt(25.f / 8 - (5.f / 8) * (5.f / 8)));
}

TEST(Transform, EmptyGridRefusesToTransform)
{
	CubicMap box(8, 8, 8, 1);
	EXPECT_EQ(grid_error([&] { box.fft(); }),
	          "FFT status is Empty but asked to transform");
}

TEST(Transform, TwoTransformsGiveBackTheStartValues)
{
	CubicMap box(12, 10, 14, 1);
	ElementBox split(12);
	std::mt19937 gen(3);
	std::uniform_real_distribution<float> u(-1, 1);
	for (size_t i = 0; i < box.nn(); i++)
	{
		box.element(i)[0] = u(gen);
		box.element(i)[1] = u(gen);
	}
	for (size_t i = 0; i < split.nn(); i++)
	{
		split.element(i) = {u(gen), u(gen), 2.f};
	}
	CubicMap start(12, 10, 14, 1);
	memcpy(start.data(), box.data(), box.nn() * sizeof(float[2]));
	std::vector<VoxelElement> splitStart(split.data(),
	                                     split.data() + split.nn());

	// fft() takes its direction from the status and flips it, so the second call goes back.
	box.setStatus(CubicMap::Real);
	split.setStatus(ElementBox::Real);
	box.fft();
	split.fft();
	EXPECT_EQ(box.status(), CubicMap::Reciprocal);
	box.fft();
	split.fft();
	EXPECT_EQ(box.status(), CubicMap::Real);

	// FFTW does not normalise, so a round trip alone would multiply these values by 12 * 10 * 14 =
	// 1680; the grid has to divide that out.
	for (size_t i = 0; i < box.nn(); i++)
	{
		ASSERT_NEAR(box.element(i)[0], start.element(i)[0], 1e-5);
		ASSERT_NEAR(box.element(i)[1], start.element(i)[1], 1e-5);
	}
	for (size_t i = 0; i < split.nn(); i++)
	{
		ASSERT_NEAR(split.element(i).re, splitStart[i].re, 1e-5);
		ASSERT_NEAR(split.element(i).im, splitStart[i].im, 1e-5);
		ASSERT_EQ(split.element(i).scale, 2.f);
	}
}

TEST(Transform, ComplexAndSplitGridsUseOppositeSigns)
{
	const int n = 8;
	CubicMap box(n, n, n, 1);
	ElementBox split(n);
	box.element(1, 0, 0)[0] = 1;
	split.element(1, 0, 0).re = 1;
	box.setStatus(CubicMap::Real);
	split.setStatus(ElementBox::Real);
	box.fft();
	split.fft();

	// One spike at voxel 1 gives a phase of 45 degrees at index 1, so the imaginary part is 0.707
	// in size. No factor of 1 / 512 appears: the forward transform is unscaled.
	float expected = std::sin(2 * M_PI / n);
	EXPECT_NEAR(box.element(1, 0, 0)[1], expected, 1e-6);
	EXPECT_NEAR(split.element(1, 0, 0).im, -expected, 1e-6);
}

TEST(Transform, GridsOfOneShapeShareTheirPlans)
{
	CubicMap a(16, 16, 16, 1);
	CubicMap b(16, 16, 16, 1);
	EXPECT_EQ(a.planDims().realToRecip, b.planDims().realToRecip);
	EXPECT_EQ(a.planDims().recipToReal, b.planDims().recipToReal);
}

TEST(Interpolation, VoxelCentresGiveTheirValueAndWholeCellShiftsChangeNothing)
{
	Diffraction d(12, 14, 10);
	auto map = random_skew_map(d);
	const glm::mat3 &cell = map->frac2Real();

	// Voxel 11, 13, 9 is the last on each axis, so its upper neighbours wrap round to index 0.
	const int voxels[][3] = {{0, 0, 0}, {3, 7, 2}, {11, 13, 9}, {6, 1, 5}};
	const int shifts[][3] = {{1, 0, 0}, {0, -2, 0}, {1, 1, -3}, {-4, 5, 2}};
	for (auto &v : voxels)
	{
		glm::vec3 p = map->real(v[0], v[1], v[2]);
		float value = map->element(v[0], v[1], v[2])[0];
		EXPECT_NEAR(map->interpolate(p), value, 1e-5);

		glm::vec3 between = p + map->real(1, 1, 1) * 0.37f;
		float reference = map->interpolate(between);
		for (auto &s : shifts)
		{
			glm::vec3 shift = cell * glm::vec3(s[0], s[1], s[2]);
			// The looser tolerance leaves room for float rounding in the larger shifted
			// coordinates.
			EXPECT_NEAR(map->interpolate(p + shift), value, 1e-4);
			EXPECT_NEAR(map->interpolate(between + shift), reference, 1e-4);
		}
	}
}

TEST(Interpolation, AQuarterVoxelAwayUsesTheLastVoxelAsNeighbour)
{
	CubicMap box(8, 8, 8, 1);
	box.element(7, 0, 0)[0] = 1;
	// Near voxel 0, away voxel 7: 0.4 * t(1 - t) * (0 - (0 + 1) / 2).
	float expected = 0.4f * 0.25f * 0.75f * -0.5f;
	EXPECT_NEAR(box.interpolate(glm::vec3(0.25f, 0, 0)), expected, 1e-6);
	// Half-way, the lower voxel is the near one.
	box.element(1, 0, 0)[0] = 2;
	// The linear part is 1 and the correction 0.1 * (0 - 1.5) = -0.15, so 0.85 is expected.
	float half = 0.5f * 2 + 0.4f * 0.25f * (0 - (2 + 1) / 2.f);
	EXPECT_NEAR(box.interpolate(glm::vec3(0.5f, 0, 0)), half, 1e-6);
}
