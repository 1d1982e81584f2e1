/*
 * Builds small unit-cell maps from reflection grids and checks their values after transformation,
 * copying, symmetry expansion and the adding of another grid. CellMap carries the usual path: a
 * fill function writes reflections into a Diffraction, an ArbitraryMap is made from it, and
 * setupFromDiffraction leaves that map in real space. Box supplies a constant grid placed by its
 * origin, for the tests that add one grid to another. With voxels of 1 A and the cell's origin at
 * zero, voxel indices there read directly as positions in A.
 */
#include "maps/ArbitraryMap.h"
#include "maps/Diffraction.h"
#include "maps/FFTCubicGrid.h"
#include "core/utils/matrix_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// Gives the message of a runtime_error thrown by f, or an empty string if f returns normally, so
// comparing with an expected message also fails when nothing was thrown. Other exception types
// pass through to the test.
std::string cell_map_error(const std::function<void()> &f)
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

// A 20 A cubic cell of 20 voxels a side, filled from reflections.
struct CellMap
{
	CellMap(std::function<void(Diffraction &)> fill = nullptr)
	: grid(20, 20, 20)
	{
		// The reciprocal matrix is the inverse of the cell: 1/20 on the diagonal gives edges of 20
		// A, hence 1 A per voxel.
		grid.setRecipMatrix(glm::mat3(1 / 20.f));
		if (fill)
		{
			fill(grid);
		}
		map = std::make_unique<ArbitraryMap>(grid);
		map->setupFromDiffraction();
	}

	Diffraction grid;
	std::unique_ptr<ArbitraryMap> map;
};

void random_reflections(Diffraction &d)
{
	// The fixed seed repeats the same reflections on each run.
	std::mt19937 gen(11);
	std::uniform_real_distribution<float> u(-1, 1);
	for (size_t i = 0; i < d.nn(); i++)
	{
		d.element(i).re = u(gen);
		d.element(i).im = u(gen);
	}
}

class Box : public FFTCubicGrid<float[2]>
{
public:
	Box(int n, glm::vec3 origin, float value)
	{
		setDimensions(n, n, n, false);
		setRealDim(1);
		setOrigin(origin);
		for (size_t i = 0; i < nn(); i++)
		{
			element(i)[0] = value;
		}
	}
};
}

TEST(UnitCellMap, AbsentReflectionsCountAsZero)
{
	CellMap all([](Diffraction &d)
	{
		for (size_t i = 0; i < d.nn(); i++)
		{
			d.element(i).re = d.element(i).im = NAN;
		}
	});
	EXPECT_EQ(all.map->status(), ArbitraryMap::Real);
	for (size_t i = 0; i < all.map->nn(); i++)
	{
		ASSERT_EQ(all.map->element(i)[0], 0.f);
	}

	CellMap some([](Diffraction &d)
	{
		// The transform divides by the 20 * 20 * 20 = 8000 voxels, so a zero-order term of 8000
		// gives 1 everywhere. A NaN let into the sum would spread to the whole map.
		d.reflection(0, 0, 0).re = 8000;
		d.reflection(2, 0, 0).re = NAN;
	});
	EXPECT_NEAR(some.map->element(3, 4, 5)[0], 1, 1e-5);
}

TEST(UnitCellMap, FileNamesOfNoReflectionKindGiveAnEmptyMapOrTheJsonError)
{
	EXPECT_EQ(cell_map_error([] { ArbitraryMap m("state.json"); }),
	          "Don't load json this way");
	ArbitraryMap none("notes.txt");
	EXPECT_EQ(none.nn(), 0u);
	EXPECT_EQ(none.status(), ArbitraryMap::Empty);
}

TEST(UnitCellMap, ShapeCopyIsZeroInRealSpaceAndRefusesSymmetryWithoutAGroup)
{
	CellMap filled(random_reflections);
	filled.map->setOrigin(glm::vec3(1, 2, 3));
	ArbitraryMap copy(*filled.map);
	EXPECT_EQ(copy.nx(), 20);
	EXPECT_EQ(copy.origin(), glm::vec3(1, 2, 3));
	EXPECT_NEAR(copy.frac2Real()[1][1], 20, 1e-4);
	EXPECT_EQ(copy.status(), ArbitraryMap::Real);
	EXPECT_EQ(copy.sum(), 0.f);
	// A marker voxel, to show that the refused calls below leave the values alone.
	copy.element(1, 1, 1)[0] = 2;

	EXPECT_EQ(cell_map_error([&] { copy.applySymmetry(""); }),
	          "I don't have a space group to work with");
	EXPECT_EQ(cell_map_error([&] { copy.applySymmetry("P 99 99"); }),
	          "Missing space group");
	// Nothing was transformed on the way to the refusal.
	EXPECT_EQ(copy.status(), ArbitraryMap::Real);
	EXPECT_EQ(copy.element(1, 1, 1)[0], 2.f);
}

TEST(UnitCellMap, SymmetryInP1IsARoundTripAndAConstantMapGrowsByTheOperations)
{
	CellMap filled(random_reflections);
	std::vector<float> start;
	for (size_t i = 0; i < filled.map->nn(); i++)
	{
		start.push_back(filled.map->element(i)[0]);
	}
	filled.map->applySymmetry("P 1");
	EXPECT_EQ(filled.map->status(), ArbitraryMap::Real);
	for (size_t i = 0; i < start.size(); i++)
	{
		ASSERT_NEAR(filled.map->element(i)[0], start[i], 1e-5);
	}

	// A map from a grid in real space leaves the map as it was.
	Diffraction back(filled.map.get());
	EXPECT_EQ(filled.map->status(), ArbitraryMap::Real);
	EXPECT_NEAR(filled.map->element(7)[0], start[7], 1e-5);

	CellMap constant([](Diffraction &d) { d.reflection(0, 0, 0).re = 8000; });
	constant.map->applySymmetry("P 21 21 21");
	// The constant map is 1 and this group has four operations, whose copies add up to 4.
	EXPECT_NEAR(constant.map->element(5, 6, 7)[0], 4, 1e-4);
}

TEST(UnitCellMap, BoxStraddlingAFaceFoldsIntoTheOppositeSide)
{
	CellMap cell;
	ArbitraryMap &map = *cell.map;
	// The box starts at 18 A and reaches past the face at 20 A, so its part at 21 A lands on voxel
	// 1.
	Box box(4, glm::vec3(18, 8, 8), 1);
	map.addFromOther(box);

	EXPECT_NEAR(map.element(18, 9, 9)[0], 1, 1e-5);
	EXPECT_NEAR(map.element(1, 9, 9)[0], 1, 1e-5);
	EXPECT_EQ(map.element(10, 9, 9)[0], 0.f);
	EXPECT_EQ(map.element(1, 2, 9)[0], 0.f);
}

TEST(UnitCellMap, AddingAnotherMapChangesOnlyRealPartsInsideIt)
{
	CellMap cell;
	ArbitraryMap &map = *cell.map;
	for (size_t i = 0; i < map.nn(); i++)
	{
		map.element(i)[0] = 1;
		map.element(i)[1] = 2;
	}
	Box box(4, glm::vec3(5, 5, 5), 0);
	ArbitraryMap other(box);
	for (size_t i = 0; i < other.nn(); i++)
	{
		other.element(i)[0] = 3;
	}

	map += other;
	// Voxel 7 lies 2 A inside the box's corner at 5 A: 1 + 3 = 4.
	EXPECT_NEAR(map.element(7, 7, 7)[0], 4, 1e-5);
	EXPECT_EQ(map.element(7, 7, 7)[1], 2.f);
	EXPECT_EQ(map.element(15, 15, 15)[0], 1.f);
}
