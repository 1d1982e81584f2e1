// The density surface sampled from calculated maps, without a window: what
// it contours, where, in which colours, and how a display unit keeps it.
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "calculated_map.h"
#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/entities/Model.h"
#include "display/DisplayUnit.h"
#include "display/GuiDensity.h"
#include "maps/ArbitraryMap.h"
#include "maps/AtomMap.h"
#include "toolkit/ShaderGetsPrimitives.h"

namespace
{
// A cubic map of n voxels a side, edge long, its first voxel at origin,
// valued by f at each voxel's position.
std::unique_ptr<AtomMap> density_test_map(int n, float edge, glm::vec3 origin,
                                          std::function<float(glm::vec3)> f)
{
	auto map = std::make_unique<AtomMap>();
	map->setDimensions(n, n, n, false);
	map->setOrigin(origin);
	map->setRealDim(edge);
	for (int z = 0; z < n; z++)
		for (int y = 0; y < n; y++)
			for (int x = 0; x < n; x++)
			{
				// The position of a voxel depends on the origin and edge, so both are set before
				// this loop.
				map->element(x, y, z)[0] = f(map->real(x, y, z));
			}
	return map;
}

std::function<float(glm::vec3)> gaussian_at(glm::vec3 centre, float width, float height = 1)
{
	// Captured by value, so the function outlives the arguments. Width is the standard deviation:
	// one width from the centre the value is 0.61 of the height, and a negative height makes a
	// hole.
	return [=](glm::vec3 p)
	{
		glm::vec3 d = p - centre;
		return height * std::exp(-glm::dot(d, d) / (2 * width * width));
	};
}

double surface_area(GuiDensity &d)
{
	const std::vector<Quarn::Vertex> &v = d.vertices();
	const std::vector<unsigned int> &idx = d.indices();
	double area = 0;
	// Writing t + 2 < size, not t < size - 2, keeps an empty index list from wrapping round to a
	// huge bound.
	for (size_t t = 0; t + 2 < idx.size(); t += 3)
	{
		glm::vec3 a = v[idx[t]].position, b = v[idx[t + 1]].position, c = v[idx[t + 2]].position;
		// Half the length of the cross product is the triangle's area whichever way its corners
		// run.
		area += glm::length(glm::cross(b - a, c - a)) / 2;
	}
	return area;
}

// Counts destructions in a static, which can still be read once the map itself is gone.
struct DensityCountedMap : public ArbitraryMap
{
	~DensityCountedMap() override
	{
		deleted++;
	}

	static int deleted;
};

int DensityCountedMap::deleted = 0;

int vertices_coloured(GuiDensity &d, glm::vec4 colour)
{
	int n = 0;
	for (const Quarn::Vertex &v : d.vertices())
	{
		n += v.color == colour;
	}
	return n;
}
}

TEST(DensitySurface, AGaussianMapIsContouredAtMeanPlusThreeSigmaInRealSpace)
{
	// Three different offsets, none of them on a voxel: swapped axes or a lost origin would move
	// the sphere and fail the radius check.
	const glm::vec3 centre(0.3f, -0.2f, 0.1f);
	const float width = 2.5f;
	std::unique_ptr<AtomMap> map = density_test_map(48, 0.5f, glm::vec3(-12.f),
	                                                gaussian_at(centre, width));
	GuiDensity density;
	EXPECT_TRUE(density.isDisabled()) << "nothing to draw before a sampling";
	EXPECT_EQ(density.name(), "Gui density");

	// Sampling prints its statistics, so the output is caught around this one call.
	testing::internal::CaptureStdout();
	density.fromAtomMap(map.get(), false);
	const std::string printed = testing::internal::GetCapturedStdout();
	const float mean = map->mean(), sigma = map->sigma();
	// Five characters keep three decimals, such as 0.017 of 0.017812, which leaves the printed
	// precision free to differ.
	EXPECT_NE(printed.find("Mean/sigma: " + std::to_string(mean).substr(0, 5)), std::string::npos)
	    << printed;

	EXPECT_FALSE(density.isDisabled());
	EXPECT_FLOAT_EQ(density.lastStep(), 0.25f) << "half the voxel edge";
	// 48 voxels of 0.5 span 24 A, which is 96 steps of 0.25.
	EXPECT_EQ(density.lastLattice(), glm::uvec3(96));
	EXPECT_FLOAT_EQ(density.lastIsoValue(), mean + 3 * sigma);

	// The contour radius of the Gaussian at that level, in Angstroms.
	const float radius = width * std::sqrt(-2 * std::log(density.lastIsoValue()));
	// The Gaussian has height 1, so its level gives the radius directly. With a mean near 0.018
	// and sigma near 0.077 the level is about 0.25 and the radius about 4.2 A.
	ASSERT_GT(radius, 3.f);
	const double sphere = 4 * M_PI * radius * radius;
	EXPECT_NEAR(surface_area(density) / sphere, 1.0, 0.02);
	for (const Quarn::Vertex &v : density.vertices())
	{
		ASSERT_NEAR(glm::length(v.position - centre), radius, 0.05f);
		ASSERT_EQ(v.color, GuiDensity::surfaceColour());
		// Normals must point outwards. A dot product of 0.9 allows about 26 degrees of tilt.
		ASSERT_GT(glm::dot(v.normal, glm::normalize(v.position - centre)), 0.9f);
	}

	// A higher level draws a smaller sphere.
	density.setLevel(2);
	density.fromAtomMap(map.get(), false);
	// The level scales only the sigma part: 0.018 + 6 x 0.077 is about 0.48, which puts the radius
	// near 3.0 A and the area near half.
	EXPECT_FLOAT_EQ(density.lastIsoValue(), mean + 6 * sigma);
	EXPECT_LT(surface_area(density), sphere * 0.9);
}

TEST(DensitySurface, EdgeCasesOfTheSampledMaps)
{
	const glm::vec3 origin(-5.f);
	std::unique_ptr<AtomMap> constant = density_test_map(20, 0.5f, origin, [](glm::vec3) { return 2.f; });
	std::unique_ptr<AtomMap> blob = density_test_map(20, 0.5f, origin, gaussian_at(glm::vec3(0.f), 1.2f));
	// A positive blob at -2 and a stronger negative one at +2 along x.
	std::unique_ptr<AtomMap> dipole = density_test_map(20, 0.5f, origin, [](glm::vec3 p)
	{
		return gaussian_at({-2, 0, 0}, 0.8f)(p) + gaussian_at({2, 0, 0}, 0.8f, -1.5f)(p);
	});

	{
		SCOPED_TRACE("a constant map has no sigma and no surface");
		GuiDensity d;
		d.fromAtomMap(constant.get());
		// With zero sigma the level is the mean itself, 2, and no value lies on the other side of
		// it for a surface to pass between.
		EXPECT_FLOAT_EQ(d.lastIsoValue(), 2.f);
		EXPECT_EQ(d.vertexCount(), 0u);
		EXPECT_EQ(d.indexCount(), 0u);
	}
	{
		SCOPED_TRACE("a difference map equal to the sampled map leaves nothing");
		GuiDensity d;
		// The map to subtract is set before sampling, so every sampled difference is zero. The
		// surface ends up empty but still enabled.
		d.tear(blob.get());
		EXPECT_EQ(d.differenceMap(), blob.get());
		d.fromAtomMap(blob.get());
		EXPECT_EQ(d.vertexCount(), 0u);
		EXPECT_FALSE(d.isDisabled());
	}
	{
		SCOPED_TRACE("two-sided: the negative blob is orange, the positive blue");
		GuiDensity d;
		d.fromAtomMap(dipole.get(), true);
		// The heights 1 and -1.5 give the map a mean below zero, so a level that included the mean
		// would miss this value.
		EXPECT_FLOAT_EQ(d.lastIsoValue(), 3 * dipole->sigma()) << "no mean offset";
		int positive = 0, negative = 0;
		for (const Quarn::Vertex &v : d.vertices())
		{
			if (v.color == GuiDensity::negativeColour())
			{
				negative++;
				// The blobs sit at x = 2 and x = -2, so the side of a vertex tells which one it
				// belongs to, independently of its colour.
				EXPECT_GT(v.position.x, 0.5f);
			}
			else
			{
				EXPECT_EQ(v.color, GuiDensity::surfaceColour());
				positive++;
				EXPECT_LT(v.position.x, -0.5f);
			}
		}
		// Without these counts the loop above would also pass on an empty surface.
		EXPECT_GT(positive, 20);
		EXPECT_GT(negative, 20);
		// One-sided, the negative blob is not drawn at all.
		d.fromAtomMap(dipole.get(), false);
		EXPECT_EQ(vertices_coloured(d, GuiDensity::negativeColour()), 0);
		for (const Quarn::Vertex &v : d.vertices())
		{
			EXPECT_LT(v.position.x, -0.5f);
		}
	}
	{
		SCOPED_TRACE("a null map leaves the surface as it was");
		GuiDensity d;
		d.fromAtomMap(blob.get());
		const size_t drawn = d.vertexCount();
		// Something must be drawn first, or an emptied surface would look the same as an untouched
		// one.
		ASSERT_GT(drawn, 0u);
		d.fromAtomMap(nullptr);
		d.populateFromMap(nullptr);
		d.sampleFromOtherMap(blob.get(), nullptr, false);
		EXPECT_EQ(d.vertexCount(), drawn);
		EXPECT_EQ(d.sampledMap(), blob.get());
	}
	{
		SCOPED_TRACE("the unit cell is the bounds map's only while the flag is set");
		GuiDensity d;
		// glm::mat3(1000.f) has 1000 on the diagonal and zeros elsewhere.
		EXPECT_EQ(d.unitCellUniform(), glm::mat3(1000.f)) << "no bounds map yet";
		EXPECT_EQ(d.centreUniform(), glm::vec3(0.f)) << "not drawn in a view yet";
		d.populateFromMap(blob.get());
		EXPECT_TRUE(d.unitCell());
		EXPECT_EQ(d.unitCellUniform(), blob->frac2Real());
		// Sampling an atom map clears the flag that populateFromMap set, and the uniform goes back
		// to its default although a map is present.
		d.fromAtomMap(blob.get());
		EXPECT_FALSE(d.unitCell());
		EXPECT_EQ(d.unitCellUniform(), glm::mat3(1000.f));
	}
}

TEST(DensitySurface, TheLatticeHoldsExactlyTheSamplesTakenWhateverTheStep)
{
	// A 10 A box sampled every 10 / 4.5 A: four samples a side, where
	// rounding the box over the step would claim five.
	std::unique_ptr<AtomMap> blob = density_test_map(10, 1.f, glm::vec3(0.f),
	                                                 gaussian_at(glm::vec3(5.f), 2.f));
	for (float step : {10 / 4.5f, 10 / 3.5f, 0.5f, 0.7f})
	{
		GuiDensity d;
		d.setSamplingStep(step);
		d.fromAtomMap(blob.get());
		unsigned expected = 0;
		// Samples count while they lie below the box less half a step. For 0.7 that limit is 9.65:
		// 13 x 0.7 = 9.1 is inside and 14 x 0.7 = 9.8 is not, so there are fourteen, numbers 0 to
		// 13.
		while (expected * step < 10 - step / 2)
		{
			expected++;
		}
		EXPECT_EQ(d.lastLattice(), glm::uvec3(expected)) << step;
		for (const Quarn::Vertex &v : d.vertices())
		{
			for (int a = 0; a < 3; a++)
			{
				ASSERT_GE(v.position[a], 0.f);
				// No vertex may lie past the last sample. The small margin absorbs float rounding.
				ASSERT_LE(v.position[a], (expected - 1) * step + 1e-4f);
			}
		}
	}
}

TEST(DensitySurface, DisplayUnitsMakeTheSurfaceWhenAskedAndForgetItOnReset)
{
	std::unique_ptr<AtomMap> blob = density_test_map(20, 0.5f, glm::vec3(-5.f),
	                                                 gaussian_at(glm::vec3(0.f), 1.2f));
	AtomGroup group;
	DisplayUnit unit;
	unit.atoms = &group;

	unit.displayDensityFromAtoms();
	ASSERT_NE(unit.guiDensity, nullptr);
	EXPECT_TRUE(unit.guiDensity->isDisabled());
	EXPECT_EQ(unit.guiDensity->atomGroup(), &group);
	// Asking for a surface from atoms makes the object only, with no map in the unit.
	EXPECT_EQ(unit.map, nullptr);

	unit.refreshDensity(blob.get(), false);
	EXPECT_FALSE(unit.guiDensity->isDisabled());
	EXPECT_GT(unit.guiDensity->vertexCount(), 0u);

	unit.resetDensityMap();
	EXPECT_EQ(unit.guiDensity, nullptr);
	// Tearing asks for a surface too; the refresh then subtracts the map.
	unit.tear(blob.get());
	ASSERT_NE(unit.guiDensity, nullptr);
	EXPECT_EQ(unit.guiDensity->atomGroup(), &group);
	// The torn map equals the refreshed one, so an empty surface proves that the subtraction took
	// place.
	unit.refreshDensity(blob.get(), true);
	EXPECT_EQ(unit.guiDensity->vertexCount(), 0u);

	unit.resetDensityMap();
	// The reset drops the torn map along with the surface, which is why the same blob is drawn in
	// full again.
	unit.refreshDensity(blob.get(), false);
	ASSERT_NE(unit.guiDensity, nullptr) << "refreshing makes a surface when none is there";
	EXPECT_GT(unit.guiDensity->vertexCount(), 0u);

	unit.densityFromMap(nullptr);
	ASSERT_NE(unit.guiDensity, nullptr);
	// A null map given to the unit ends in an empty, disabled surface, whereas a null map given to
	// the surface itself leaves the old drawing.
	EXPECT_TRUE(unit.guiDensity->isDisabled());
	EXPECT_EQ(unit.guiDensity->vertexCount(), 0u);
	// The group is a local of this test, so the pointer is cleared to keep the unit's destructor
	// from acting on it.
	unit.atoms = nullptr;
}

TEST(DensitySurface, RefreshingFromMapsOfWorkersWhileAtomsMoveAndFramesUpload)
{
	// 1ubi's atoms drawn and watched; another thread moves them while the
	// density is refreshed from calculated maps made on the map pipeline's
	// workers, and a frame's upload reads the arrays under their mutex.
	Model model;
	model.setFilename(std::string(KELVO_TEST_DATA_DIR) + "/1ubi.pdb");
	DisplayUnit unit;
	unit.loadModel(&model);
	std::vector<Atom *> atoms = unit.atoms->atomVector();
	ASSERT_GT(atoms.size(), 500u);

	// Written here and read by the mover thread, hence atomic.
	std::atomic<bool> done{false};
	std::thread mover([&]
	{
		for (int step = 0; !done; step++)
		{
			for (Atom *a : atoms)
			{
				// Only derived positions move, by 0 to 0.3 along each axis. The initial ones stay
				// still, so the map calculation and the bounds below can read them meanwhile.
				a->setDerivedPosition(a->initialPosition() + glm::vec3(0.05f * (step % 7)));
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
	});

	unit.displayDensityFromAtoms();
	GuiDensity *density = unit.guiDensity;
	// Coarser than by default: the threads, not the detail, are tested.
	density->setSamplingStep(0.6f);
	std::shared_ptr<AtomMap> previous;
	for (int round = 0; round < 2; round++)
	{
		std::shared_ptr<AtomMap> map = calculated_map(atoms);
		unit.refreshDensity(map.get(), round == 1);
		// The surface remembers the map it sampled by plain pointer. Holding it here keeps the
		// first map alive until the second refresh is over, and the second until the end of the
		// test.
		previous = map;
		ASSERT_EQ(unit.guiDensity, density);
		// Held from the upload to the comparison, so the copied primitives and the index count
		// describe the same arrays.
		std::lock_guard<std::mutex> lock(density->vertexMutex());
		density->buffers()->prepareBuffers();
		auto *primitives = static_cast<ShaderGetsPrimitives *>(density->buffers());
		EXPECT_EQ(primitives->primitives().size(), density->indexCount());
		EXPECT_GT(density->indexCount(), 1000u) << "a surface round the atoms";
	}
	done = true;
	// The mover refers to locals of this test, so it has to end before they do.
	mover.join();
	// Every vertex near some atom of the protein.
	glm::vec3 lo(1e9f), hi(-1e9f);
	for (Atom *a : atoms)
	{
		// The bounds start inside out, so the first atom replaces both.
		lo = glm::min(lo, a->initialPosition());
		hi = glm::max(hi, a->initialPosition());
	}
	for (const Quarn::Vertex &v : density->vertices())
	{
		ASSERT_TRUE(glm::all(glm::greaterThan(v.position, lo - 3.f)) &&
		            glm::all(glm::lessThan(v.position, hi + 3.f)));
	}
}

TEST(DensitySurface, AUnitsOwnMapShownAgainIsKeptAndFreedOnce)
{
	// The count is shared by every use of the type, so it starts again from zero here.
	DensityCountedMap::deleted = 0;
	{
		DisplayUnit unit;
		DensityCountedMap *own = new DensityCountedMap();
		unit.map = own;
		unit.ownsMap = true;
		// Deleting it first would leave the surface reading a freed map.
		unit.densityFromMap(own);
		EXPECT_EQ(DensityCountedMap::deleted, 0);
		EXPECT_EQ(unit.map, own);
		EXPECT_TRUE(unit.ownsMap);
		ASSERT_NE(unit.guiDensity, nullptr);
	}
	// Read after the inner block has destroyed the unit: 0 would mean a leak and 2 a double
	// delete.
	EXPECT_EQ(DensityCountedMap::deleted, 1);
}
