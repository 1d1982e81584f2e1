/*
 * Checks the atom motions and torsion changes that a warp derives from a cluster of ten related
 * molecules, and the caching of a small function object. The fixture registers its own entity
 * manager, builds the molecules from two models, loads a reference and creates the warp on first
 * request. The tests then compare the functions the warp returns with values summed or filtered by
 * hand from the same tables. The caching test stands apart and needs no molecule.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "../core/entities/models_fixtures.h"
#include "core/atoms/Atom.h"
#include "core/atoms/BondTorsion.h"
#include "core/data/TorsionData.h"
#include "core/entities/EntityManager.h"
#include "core/entities/PolymerEntity.h"
#include "core/utils/ClusterSVD.h"
#include "motion/AtomWarp.h"
#include "motion/Remember.h"

namespace
{
const char *const pentamer[] = {"D", "E", "F", "G", "H"};

// 1tii's B pentamer (chains D to H) in two models of the deposit: ten
// refined molecules of one entity, chain D of the first the reference. The
// reference stays loaded, so its atoms and parameters stay valid.
struct TenPentamerChains : public ::testing::Test
{
	TenPentamerChains()
	{
		EntityManager::setManager(&manager);
		{
			Structure s("1tii.pdb");
			Polymer d("template", "D", "", s.chain("D")->fullSequence());
			d.putTorsionRefsInSequence(s.chain("D"));
			PolymerEntity e;
			e.setName("pentamer");
			e.setSequence(d.sequence());
			// The local entity ends with this block, so the fixture keeps the pointer the manager
			// hands back.
			entity = manager.insertIfUnique(e);
		}

		const char *names[] = {"1tii", "copy"};
		for (int k = 0; k < 2; k++)
		{
			models[k].setName(names[k]);
			models[k].setFilename(data_file("1tii.pdb"));
			std::map<std::string, std::string> chains;
			for (const char *c : pentamer)
			{
				chains[c] = "pentamer";
			}
			populate(models[k], chains);
		}
		manager.checkModelsForReferences({&models[0], &models[1]});

		for (Model &model : models)
		{
			model.load(Model::Full);
			for (Polymer &p : model.polymers())
			{
				p.extractTorsionAngles(model.currentAtoms(), false);
				// These pointers refer to polymers held by the models, which must therefore stay
				// in place for as long as the warp is used.
				instances.push_back(&p);
			}
			model.unload();
		}

		reference = models[0].polymerForChain("D");
		entity->setReference(reference);
		reference->load();
	}

	~TenPentamerChains() override
	{
		// The reference is one of the first model's polymers, so it is unloaded before that model
		// is purged. The global pointer is cleared before the manager member is destroyed.
		reference->unload();
		for (Model &model : models)
		{
			manager.purgeModel(&model);
		}
		EntityManager::setManager(nullptr);
	}

	// The warp's tables, freed with the test as the warp leaves them.
	AtomWarp &warp()
	{
		if (!_warp)
		{
			_warp.reset(new AtomWarp(instances, reference));
			// Ownership is taken once, together with creation: resetting a unique_ptr to the
			// pointer it already holds would delete the table in use.
			data.reset(_warp->data());
			cluster.reset(_warp->cluster());
		}
		return *_warp;
	}

	std::vector<Atom *> referenceAtoms() { return reference->currentAtoms()->atomVector(); }

	EntityManager manager;
	Model models[2];
	PolymerEntity *entity = nullptr;
	std::vector<Instance *> instances;
	Instance *reference = nullptr;
	std::unique_ptr<TorsionData> data;
	std::unique_ptr<ClusterSVD> cluster;

private:
	std::unique_ptr<AtomWarp> _warp;
};

// Returns the message of a runtime_error, or an empty string when nothing is thrown. Other
// exception types pass through and fail the test.
std::string failure(const std::function<void()> &f)
{
	try
	{
		f();
	}
	catch (const std::runtime_error &err)
	{
		return err.what();
	}
	return "";
}
} // namespace

TEST_F(TenPentamerChains, MotionsExistOnlyForFewerAxesThanMolecules)
{
	ASSERT_EQ(10u, warp().cluster()->rows());
	std::vector<Atom *> atoms = referenceAtoms();
	struct Case
	{
		int axes;
		const char *error;
	} cases[] = {{10, "Cannot derive any atomic motions."},
	             {0, "Cannot derive any atomic motions."},
	             {-1, "Cannot derive any atomic motions."},
	             {3, ""}};
	for (const Case &c : cases)
	{
		EXPECT_EQ(c.error, failure([&]() { warp().mappedMotions(c.axes, atoms); }))
		    << c.axes << " axes";
		// The requested count is recorded even when the call throws, so -1 is read back as -1.
		EXPECT_EQ(c.axes, warp().axes());
	}
	EXPECT_EQ(3u, warp().allMotions(3).size());
	EXPECT_TRUE(warp().allMotions(10).empty());
}

TEST_F(TenPentamerChains, MotionFunctionWeighsEachAxisMotionOfTheListedAtoms)
{
	std::vector<RAMovement> motions = warp().allMotions(3);
	ASSERT_EQ(3u, motions.size());

	// Two atoms of the reference, and one of a residue the entity lacks.
	std::vector<Atom *> all = referenceAtoms();
	Atom *ca = nullptr, *last = all.back();
	for (Atom *a : all)
	{
		ca = (!ca && a->atomName() == "CA") ? a : ca;
	}
	Atom stranger;
	stranger.setAtomName("CA");
	stranger.setResidueId(std::string("999"));
	stranger.setChain("D");
	std::vector<Atom *> atoms{ca, last, &stranger};
	auto motion = warp().mappedMotions(3, atoms);

	std::vector<int> asked;
	auto only = [&](int axis)
	{
		// The axis is captured by value because the parameter is gone once the outer lambda
		// returns; the log of requests is shared by reference.
		return [&, axis](int e)
		{
			asked.push_back(e);
			return e == axis ? 1.f : 0.f;
		};
	};
	std::vector<glm::vec3> caAlong;
	for (int axis = 0; axis < 3; axis++)
	{
		RAMovement alone = motions[axis];
		for (auto &entry : alone.entries())
		{
			// The filter is given atoms of the reference, so the headers are pointed at that
			// molecule first. Entries 0 and 1 then line up with the first two listed atoms.
			entry.header._instance = reference;
		}
		alone.filter_according_to(atoms);
		for (int i = 0; i < 2; i++)
		{
			glm::vec3 want = alone.entries()[i].storage;
			glm::vec3 got = motion(only(axis), i);
			EXPECT_LT(glm::length(got - want), 1e-5f) << "axis " << axis << " atom " << i;
		}
		// Without this, two zero vectors would pass the comparison above.
		EXPECT_GT(glm::length(glm::vec3(alone.entries()[0].storage)), 1e-4f);
		caAlong.push_back(alone.entries()[0].storage);
	}
	// Axes that the molecules' Kelvo coordinates tell apart move atoms apart.
	EXPECT_GT(glm::length(caAlong[0] - caAlong[1]), 1e-3f);
	EXPECT_GT(glm::length(caAlong[1] - caAlong[2]), 1e-3f);
	EXPECT_EQ(glm::vec3(0.f), motion([](int) { return 5.f; }, 2));

	asked.clear();
	motion(only(1), 0);
	// Every axis is asked for its weight once, in ascending order, including those weighted zero.
	EXPECT_EQ((std::vector<int>{0, 1, 2}), asked);

	// Three atoms are listed, so -1 and 3 lie just outside; NaN sets a bad index apart from the
	// zero of an unmatched atom.
	for (int i : {-1, 3})
	{
		glm::vec3 outside = motion([](int) { return 1.f; }, i);
		EXPECT_TRUE(std::isnan(outside.x) && std::isnan(outside.y) && std::isnan(outside.z)) << i;
	}
}

TEST_F(TenPentamerChains, MagnitudesSumEachTorsionsChangeOverTheAxes)
{
	// A torsion of the entity's headers and one the headers leave out (it
	// names a hydrogen, or belongs to another molecule).
	AtomWarp &w = warp();
	Parameter *known = nullptr;
	size_t column = 0;
	for (size_t c = 0; c < w.data()->headers.size() && !known; c++)
	{
		ResidueTorsion h = w.data()->headers[c];
		h._instance = reference;
		h._localResidue = nullptr;
		h.housekeeping();
		known = h.parameter();
		column = c;
	}
	ASSERT_NE(nullptr, known);
	Instance *other = models[1].polymerForChain("E");
	other->load();
	Parameter *unknown = other->currentAtoms()->bondTorsions().front();

	std::vector<Parameter *> asked{unknown, known};
	// An unmatched parameter leaves a null in its place, so positions still agree with the
	// request.
	EXPECT_EQ((std::vector<Parameter *>{nullptr, known}), w.orderedParameters(asked, 2));

	auto none = w.parameterMagnitudes(asked, 0);
	EXPECT_EQ(0, none(known));
	EXPECT_EQ(0, none(unknown));

	// The signed sum of the column's change along axes 0 and 1.
	auto two = w.parameterMagnitudes(asked, 2);
	float want = 0;
	for (int e = 0; e < 2; e++)
	{
		// Signs are kept: changes of 3 and -2 would give 1, not 5.
		want += w.data()->weightedDifferences(w.cluster()->weights(e))[column].value;
	}
	EXPECT_NEAR(want, two(known), 1e-4f + 1e-4f * std::fabs(want));
	EXPECT_NE(0, two(known));
	EXPECT_EQ(0, two(unknown));
	other->unload();
}

TEST(Remember, AnswersFromItsCacheAndCallsItsFunctionOncePerKey)
{
	Remember<int, float> empty;
	// With no function set, the answer is zero and no key is stored.
	EXPECT_EQ(0, empty(3));
	EXPECT_EQ(0, empty(-1));
	EXPECT_TRUE(empty._cache.empty());

	int calls = 0;
	Remember<int, float> halves;
	halves._function = [&](int k)
	{
		calls++;
		return k / 2.f;
	};
	// A stored value wins over the function, which would give 2 for this key.
	halves._cache[4] = 9;
	EXPECT_EQ(9, halves(4));
	EXPECT_EQ(1.5f, halves(3));
	EXPECT_EQ(1.5f, halves(3));
	EXPECT_EQ(1, calls);
	EXPECT_EQ(2u, halves._cache.size());
}
