/*
 * Checks on small hand-made lists and grids how reflections become voxels of reciprocal space, and
 * how those voxels are symmetrised, binned and scaled. A RefList with its space group and cell is
 * turned into a Diffraction, which is then read by index, with NaN standing for an index that was
 * not observed. Grids made by size alone need their reciprocal matrix before anything that depends
 * on resolution. The last test joins the steps: a data and a model grid are binned by the same
 * edges and the model is scaled in place. Expected values are worked by hand or taken from gemmi.
 */
#include "maps/Diffraction.h"
#include "maps/RefList.h"
#include "maps/Scaler.h"

#include <gtest/gtest.h>

#include <gemmi/unitcell.hpp>

#include <cfloat>
#include <cmath>
#include <complex>
#include <random>

namespace
{
// No exception gives an empty string, which then fails the comparison with the expected message.
std::string reflections_error(const std::function<void()> &f)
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

// The phase is in degrees. Fields not named here keep what Reflection itself gives them.
Reflection refl(int h, int k, int l, float f, float phi = 0, bool free = false)
{
	Reflection r;
	r.h = h; r.k = k; r.l = l; r.f = f; r.phi = phi; r.free = free;
	return r;
}

// The cell has right angles, so spacings are easy to work out: (1, 0, 0) has 30 and (3, 0, 0) has
// 10.
RefList list_in(const std::string &group, std::vector<Reflection> refls)
{
	RefList list(refls);
	list.spaceGroup = group;
	std::array<double, 6> cell = {30, 35, 40, 90, 90, 90};
	list.setUnitCell(cell);
	return list;
}

std::complex<float> reflection_value(Diffraction &d, int h, int k, int l)
{
	const VoxelDiffraction &v = d.reflection(h, k, l);
	return {v.re, v.im};
}

// NaN compares unequal even to itself, so absence has to be tested with isnan.
bool absent(Diffraction &d, int h, int k, int l)
{
	return std::isnan(d.reflection(h, k, l).re);
}
}

TEST(RefList, ResolutionFollowsTheCell)
{
	RefList fresh({refl(1, 0, 0, 1)});
	// Before a cell is set the list behaves as if it had a cubic cell of side 1.
	EXPECT_DOUBLE_EQ(fresh.resolutionOf(0), 1.0);
	EXPECT_TRUE(std::isinf(fresh.resolutionOf(glm::vec3(0.f))));

	RefList list({refl(1, 0, 0, 1), refl(1, 1, 0, 1), refl(1, 0, 1, 1)});
	std::array<double, 6> cell = {10, 20, 30, 90, 90, 90};
	list.setUnitCell(cell);
	EXPECT_NEAR(list.resolutionOf(0), 10, 1e-5);
	// 1 / sqrt(1/100 + 1/400) = 8.944.
	EXPECT_NEAR(list.resolutionOf(1), 8.944, 1e-3);

	// A skew cell: d of (1, 0, 1) as gemmi has it.
	std::array<double, 6> mono = {10, 20, 30, 90, 110, 90};
	list.setUnitCell(mono);
	gemmi::UnitCell reference(10, 20, 30, 90, 110, 90);
	EXPECT_NEAR(list.resolutionOf(2), reference.calculate_d({{1, 0, 1}}), 1e-4);
}

TEST(RefList, LargestSymmetryEquivalentIndices)
{
	std::vector<Reflection> refls = {refl(3, -5, 2, 1), refl(1, 2, -7, 1),
	                                 refl(9, 0, 0, 1, 0, true)};
	// Signs are ignored and each axis takes its own maximum, with the free reflection counted: 9,
	// 5, 7. The threefold axes of P 2 3 permute h, k and l, so there the 9 reaches all three.
	struct Case { const char *group; glm::ivec3 expected; } cases[] = {
		{"P 1", {9, 5, 7}},
		{"P 2 2 2", {9, 5, 7}},
		{"P 2 3", {9, 9, 9}},
	};
	for (const Case &c : cases)
	{
		RefList list(refls);
		list.spaceGroup = c.group;
		EXPECT_EQ(list.maxSymHKL(), c.expected) << c.group;
	}

	RefList none({});
	EXPECT_EQ(none.maxSymHKL(), glm::ivec3(0));
	RefList unknown(refls);
	unknown.spaceGroup = "P 7";
	EXPECT_EQ(reflections_error([&] { unknown.maxSymHKL(); }), "Missing space group");
}

TEST(RefList, ReflectionsAreWrittenIntoWrappedVoxelsUnlessFree)
{
	RefList list({refl(-1, 0, 0, 2, 90), refl(2, 0, 0, 3, 0, true)});
	Diffraction grid(10, 10, 10);
	list.addReflectionToGrid(&grid, 0);
	list.addReflectionToGrid(&grid, 1);
	// Index -1 wraps to 9 on an axis of ten, and a phase of 90 degrees puts the whole amplitude
	// into the imaginary part.
	EXPECT_NEAR(grid.element(9, 0, 0).im, 2, 1e-6);
	EXPECT_NEAR(grid.element(9, 0, 0).re, 0, 1e-6);
	EXPECT_EQ(grid.element(2, 0, 0).re, 0);
}

TEST(ReflectionGrid, EmptyAndFreeOnlyListsGiveAbsentGrids)
{
	RefList empty = list_in("P 1", {});
	Diffraction e(empty);
	// With no indices to hold, the grid still gets two points along each axis.
	EXPECT_EQ(e.nn(), 8u);
	EXPECT_TRUE(absent(e, 0, 0, 0));
	EXPECT_EQ(e.resolutionLimit(), FLT_MAX);

	RefList freeOnly = list_in("P 1", {refl(1, 0, 0, 5, 0, true),
	                                   refl(3, 0, 0, 5, 0, true)});
	Diffraction f(freeOnly);
	for (size_t i = 0; i < f.nn(); i++)
	{
		ASSERT_TRUE(std::isnan(f.element(i).re));
	}
	// Free reflections leave no values but still set the limit: 30 / 3 = 10 for (3, 0, 0).
	EXPECT_NEAR(f.resolutionLimit(), 10, 1e-4);

	RefList unknown = list_in("P 7", {refl(1, 0, 0, 5)});
	EXPECT_EQ(reflections_error([&] { Diffraction g(unknown); }), "Missing space group");
}

TEST(ReflectionGrid, P1FillsFriedelMatesAndKeepsReflectionsStoredOutsideTheAsu)
{
	// (-2, -1, -1) lies outside gemmi's asymmetric unit for P 1.
	RefList list = list_in("P 1", {refl(1, 2, 3, 5, 40), refl(-2, -1, -1, 7, 30)});
	Diffraction grid(list);
	auto polar = [](float f, float deg) { return std::polar(f, deg * (float)M_PI / 180); };

	EXPECT_LT(std::abs(reflection_value(grid, 1, 2, 3) - polar(5, 40)), 1e-4);
	EXPECT_LT(std::abs(reflection_value(grid, -1, -2, -3) - polar(5, -40)), 1e-4);
	EXPECT_LT(std::abs(reflection_value(grid, -2, -1, -1) - polar(7, 30)), 1e-4);
	EXPECT_LT(std::abs(reflection_value(grid, 2, 1, 1) - polar(7, -30)), 1e-4);
	EXPECT_TRUE(absent(grid, 1, 1, 1));
}

// A twofold axis along x takes (-2, 3, 1) to (-2, -3, -1), whose Friedel mate is (2, 3, 1). The
// screw translations can shift the phase, so only the amplitude is compared there.
TEST(ReflectionGrid, ScrewAxisGroupRecoversAReflectionStoredOutsideTheAsu)
{
	RefList list = list_in("P 21 21 21", {refl(-2, 3, 1, 10, 30)});
	Diffraction grid(list);
	auto expected = std::polar(10.f, 30.f * (float)M_PI / 180);
	EXPECT_LT(std::abs(reflection_value(grid, -2, 3, 1) - expected), 1e-4);
	EXPECT_NEAR(std::abs(reflection_value(grid, 2, 3, 1)), 10, 1e-4);
}

TEST(ReflectionGrid, SymmetrisingCutsAtTheResolutionLimit)
{
	// d(1, 0, 0) is exactly 2 A, d(0, 1, 0) 2.01 A.
	auto make = [](float limit)
	{
		auto d = std::make_unique<Diffraction>(6, 6, 6);
		glm::mat3 recip(1.f);
		recip[0][0] = 0.5f;
		recip[1][1] = 1 / 2.01f;
		d->setRecipMatrix(recip);
		d->reflection(1, 0, 0).re = 1;
		d->reflection(0, 1, 0).re = 1;
		d->setResolutionLimit(limit);
		d->applySymmetry("P 1 2 1");
		return d;
	};

	auto cut = make(2.0f);
	// A spacing equal to the limit is cut; 2.01 lies just inside and stays.
	EXPECT_EQ(reflection_value(*cut, 1, 0, 0), std::complex<float>(0));
	EXPECT_NEAR(cut->reflection(0, 1, 0).re, 1, 1e-6);

	auto uncut = make(-1);
	// The twofold axis along y pairs (1, 0, 0) with (-1, 0, 0), which held 0, so both get the
	// mean, 0.5. (0, 1, 0) maps onto itself and keeps its 1.
	EXPECT_NEAR(uncut->reflection(1, 0, 0).re, 0.5, 1e-6);
	EXPECT_NEAR(uncut->reflection(-1, 0, 0).re, 0.5, 1e-6);

	Diffraction p1(4, 4, 4);
	p1.reflection(1, 0, 0).re = 3;
	p1.applySymmetry("P 1");
	EXPECT_EQ(p1.reflection(1, 0, 0).re, 3);
	EXPECT_EQ(reflections_error([&] { p1.applySymmetry("nonsense"); }),
	          "Missing space group");
}

TEST(ReflectionGrid, BinsByStrictEdgesAndCopiesCarryThemUnbinned)
{
	Diffraction grid(72, 2, 2);
	glm::mat3 recip(1.f);
	// The spacing along h is 105 / h, which gives whole numbers at the indices used below.
	recip[0][0] = 1 / 105.f;
	grid.setRecipMatrix(recip);
	for (size_t i = 0; i < grid.nn(); i++)
	{
		// A mark that no bin of this test uses, so voxels left alone by the slicing can be told
		// apart.
		grid.element(i).bin = 5;
	}
	// Three edges make two bins: 0 between 10 and 5, and 1 between 5 and 2.
	grid.sliceIntoBins({10, 5, 2});
	EXPECT_TRUE(grid.binned());
	EXPECT_EQ(grid.reflection(15, 0, 0).bin, 0); // d = 7
	EXPECT_EQ(grid.reflection(35, 0, 0).bin, 1); // d = 3
	EXPECT_EQ(grid.reflection(21, 0, 0).bin, 5); // d = 5, on an edge
	EXPECT_EQ(grid.reflection(0, 0, 0).bin, 5);

	Diffraction copy(&grid);
	// The copy takes over the bin numbers but not the state of being binned.
	EXPECT_FALSE(copy.binned());
	EXPECT_EQ(copy.reflection(35, 0, 0).bin, 1);
	EXPECT_NEAR(copy.resolution(15, 0, 0), 7, 1e-4);

	Diffraction other(4, 4, 4);
	EXPECT_EQ(reflections_error([&] { other.copyBinningFrom(&grid); }),
	          "Mismatched nn() for data/model!");
	EXPECT_FALSE(other.binned());
}

// The data is the model doubled, so each shell must give a factor of 2 whatever the random values
// are. The seed is fixed to keep runs alike.
TEST(Scaler, ModelIsBroughtToTheDataShellByShellKeepingPhases)
{
	Diffraction *model = new Diffraction(20, 20, 20);
	glm::mat3 recip(1 / 30.f);
	model->setRecipMatrix(recip);
	std::mt19937 gen(5);
	std::uniform_real_distribution<float> u(-1, 1);
	for (size_t i = 0; i < model->nn(); i++)
	{
		model->element(i).re = u(gen);
		model->element(i).im = u(gen);
	}
	Diffraction *data = new Diffraction(model);
	for (size_t i = 0; i < data->nn(); i++)
	{
		data->element(i).re *= 2;
		data->element(i).im *= 2;
	}
	// An unobserved index still takes its shell's factor.
	data->reflection(3, 4, 5).re = NAN;
	data->reflection(3, 4, 5).im = NAN;
	// Taken before scaling, because the Scaler changes the model in place.
	Diffraction start(model);

	// The first edge is far beyond any real spacing, so the lowest shell takes everything above
	// 10. (1, 0, 0) with d = 30 falls there, while (3, 4, 5) at 4.24 and (5, 5, 5) at 3.46 share
	// the last shell.
	std::vector<float> edges = {1e9f, 10, 5, 3};
	Scaler(data, model, edges)();
	EXPECT_TRUE(data->binned());
	EXPECT_TRUE(model->binned());

	auto check = [&](int h, int k, int l, float factor)
	{
		std::complex<float> before = reflection_value(start, h, k, l);
		std::complex<float> after = reflection_value(*model, h, k, l);
		EXPECT_NEAR(std::abs(after), factor * std::abs(before), 1e-4);
		EXPECT_NEAR(std::arg(after), std::arg(before), 1e-4);
	};
	check(1, 0, 0, 2);
	check(3, 4, 5, 2);
	check(5, 5, 5, 2);

	// A second run finds the model already on the data's scale, so the total factor stays 2 and
	// does not become 4.
	Scaler(data, model, edges)();
	check(5, 5, 5, 2);

	Diffraction *small = new Diffraction(4, 4, 4);
	// A mismatch both prints a warning and throws, so the capture has to start before the call.
	testing::internal::CaptureStdout();
	EXPECT_EQ(reflections_error([&] { Scaler(data, small, edges)(); }),
	          "Mismatched nn() for data/model!");
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
	          "Warning: mismatched n for data/model!\n");
	delete small;
	delete data;
	delete model;
}
