/*
 * Checks how entities collect instances from models, tabulate their torsions, positions and B
 * factors, choose a reference among them and let them go again. The Pentamer fixture links the
 * polymers of 1tii to entities held by a manager, and its tests recompute table values from those
 * polymers or from the deposit's atoms. Scored and ScoredEntity replace real instances where only
 * a score or a failure matters. The manager and the models mutex are set through static calls, so
 * tests that set them clear them before the objects go.
 */
#include "models_fixtures.h"

#include "core/atoms/AtomGroup.h"
#include "core/entities/EntityManager.h"
#include "core/utils/ClusterSVD.h"

#include <Eigen/SVD>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <thread>

namespace
{
const char *const pentamer_chains[] = {"D", "E", "F", "G", "H"};

// 1tii's B pentamer (chains D to H) as one entity whose master is chain D,
// chain A as an entity of its own, every polymer's torsions extracted.
struct Pentamer : public ::testing::Test
{
	// The order matters: the entities exist before populate() names them in its polymers, the
	// polymers exist before checkModelsForReferences() links them, and the atoms are loaded again
	// before angles are taken from them.
	Pentamer()
	{
		EntityManager::setManager(&manager);
		{
			Structure s("1tii.pdb");
			Polymer d("template", "D", "", s.chain("D")->fullSequence());
			d.putTorsionRefsInSequence(s.chain("D"));
			PolymerEntity e;
			e.setName("pentamer");
			e.setSequence(d.sequence());
			// Keeps the manager's entity, not the local e, which goes at the end of this block
			// together with the structure and the template polymers.
			entity = manager.insertIfUnique(e);

			Polymer a("template", "A", "", s.chain("A")->fullSequence());
			a.putTorsionRefsInSequence(s.chain("A"));
			PolymerEntity other;
			other.setName("subunit A");
			other.setSequence(a.sequence());
			manager.insertIfUnique(other);
		}

		model.setFilename(data_file("1tii.pdb"));
		// The map is sorted by chain, so populate() adds the polymers in the order A, D, E, F, G,
		// H.
		std::map<std::string, std::string> chains{{"A", "subunit A"}};
		for (const char *c : pentamer_chains)
		{
			chains[c] = "pentamer";
		}
		populate(model, chains);
		manager.checkModelsForReferences({&model});

		model.load(Model::Full);
		for (Polymer &p : model.polymers())
		{
			p.extractTorsionAngles(model.currentAtoms(), false);
		}
		model.unload();
	}

	// The members are destroyed in reverse order, the model before the manager, so the manager has
	// to drop its links to the model's polymers first. One test has already purged the model by
	// then, which makes this a second purge.
	~Pentamer() override
	{
		manager.purgeModel(&model);
		EntityManager::setManager(nullptr);
	}

	Polymer *polymer(const std::string &chain)
	{
		return model.polymerForChain(chain);
	}

	EntityManager manager;
	Model model;
	PolymerEntity *entity = nullptr;
};

std::vector<std::string> row_names(const std::vector<HasMetadata *> &objects)
{
	std::vector<std::string> names;
	for (HasMetadata *o : objects)
	{
		names.push_back(o->id());
	}
	return names;
}

// Stand-in instances with a fixed completeness score, or one that fails
// while it adds its torsion row.
struct Scored : public Instance
{
	Scored(std::string name, int score, bool fails = false)
	: name(std::move(name)), score(score), fails(fails) { setRefined(true); }
	std::string id() const override { return name; }
	bool hasSequence() const override { return true; }
	int completenessScore() const override { return score; }
	// Throwing here breaks off a torsion table halfway, which lets a test see what happens to the
	// lock.
	void grabTorsions(RTAngles &, kelvo::TorsionType) override
	{
		if (fails) throw std::runtime_error("Instance failed");
	}
	std::string name;
	int score;
	bool fails;
};

// Does not own its instances. Since throwOutInstance() does nothing, the list changes only when a
// test assigns it.
struct ScoredEntity : public Entity
{
	std::vector<Instance *> list;
	std::vector<Instance *> instances() const override { return list; }
	size_t instanceCount() const override { return list.size(); }
	void throwOutInstance(Polymer *p) override {}
};
}

// Each cell is checked in three ways: NaN where the polymer has no such torsion, otherwise within
// half a turn of the column's first finite angle, and a whole number of turns away from the
// polymer's own angle.
TEST_F(Pentamer, TorsionTableHoldsEveryInstanceAngleWrappedAndNaNWhereLacking)
{
	ASSERT_EQ(5u, entity->instanceCount());
	std::vector<ResidueTorsion> headers;
	entity->sequence()->addResidueTorsions(headers);
	ASSERT_GT(headers.size(), 500u);

	TorsionData data = entity->makeTorsionDataGroup(false);
	ASSERT_EQ(headers.size(), data.headers.size());
	// The rows run from H down to D, the reverse of the order in which the polymers were added.
	EXPECT_EQ((std::vector<std::string>{"1tii_H", "1tii_G", "1tii_F",
	                                    "1tii_E", "1tii_D"}),
	          row_names(data.objects()));

	size_t missing = 0, compared = 0;
	for (size_t r = 0; r < data.entries.size(); r++)
	{
		Polymer *p = dynamic_cast<Polymer *>(data.objects()[r]);
		ASSERT_NE(nullptr, p);
		EXPECT_EQ(p->id(), data.entries[r].name);
		for (size_t c = 0; c < data.headers.size(); c++)
		{
			const ResidueTorsion &h = data.headers[c];
			float stored = data.entries[r].values[c].value;
			// A torsion can be lacking in two ways, by a missing residue or by a residue without
			// that torsion. Both end as a reference with an empty description.
			Residue *local = p->equivalentLocal(h._masterResidue);
			TorsionRef ref = local ? local->copyTorsionRef(h.torsion().desc())
			                       : TorsionRef();
			if (ref.desc().empty())
			{
				EXPECT_TRUE(std::isnan(stored)) << p->id() << " " << h.desc();
				missing++;
				continue;
			}
			// Finds the first finite value in the rows above this one. In row 0 the value is
			// compared with itself, and where the rows above hold only NaN there is nothing to
			// compare with.
			float first = data.entries[0].values[c].value;
			for (size_t k = 0; k < r && !std::isfinite(first); k++)
			{
				first = data.entries[k].values[c].value;
			}
			if (std::isfinite(first))
			{
				// With a first value of 170, an angle of -175 has to be stored as 185, which lies
				// between -10 and 350.
				EXPECT_GE(stored, first - 180.f) << h.desc();
				EXPECT_LT(stored, first + 180.f) << h.desc();
			}
			// Wrapping may add whole turns only: 185 stored for an angle of -175 is exactly 1
			// turn. The tolerance of 1e-5 turns is 0.0036 degrees.
			double turns = (stored - ref.angle()) / 360.;
			EXPECT_NEAR(turns, std::round(turns), 1e-5) << h.desc();
			compared++;
		}
	}
	// Keeps the test from passing on a table that is nearly all NaN: nine tenths of the five rows
	// must hold angles, so 600 columns would need more than 2700.
	EXPECT_GT(compared, 5 * headers.size() * 9 / 10);
	std::cout << "torsion table: " << data.headers.size() << " columns, "
	          << compared << " angles, " << missing << " missing" << std::endl;
}

TEST_F(Pentamer, DecompositionAxesMatchAnIndependentPCA)
{
	TorsionData data = entity->makeTorsionDataGroup(false);
	ClusterSVD cluster(&data);
	cluster.cluster();

	// Cosine similarity of the comparable vectors, decomposed by Eigen.
	const size_t n = data.comparables.size();
	ASSERT_EQ(5u, n);
	Eigen::MatrixXd x(n, data.comparables[0].size());
	for (size_t i = 0; i < n; i++)
	{
		for (size_t j = 0; j < data.comparables[i].size(); j++)
		{
			x(i, j) = data.comparables[i][j];
		}
		// With rows of unit length, the product of x and its transpose holds the cosine of each
		// pair of instances, and ones on the diagonal.
		x.row(i).normalize();
	}
	Eigen::MatrixXd cosines = x * x.transpose();
	Eigen::JacobiSVD<Eigen::MatrixXd> svd(cosines, Eigen::ComputeFullU);

	// Eigen sorts singular values in decreasing order, so column 0 of U is the strongest axis and
	// is compared with the cluster's axis 0.
	for (int axis = 0; axis < 3; axis++)
	{
		std::vector<float> mine = cluster.weights(axis);
		ASSERT_EQ(n, mine.size());
		Eigen::VectorXd a(n), b = svd.matrixU().col(axis);
		for (size_t i = 0; i < n; i++) a(i) = mine[i];
		// Once both vectors are centred, r is their correlation, which ignores any difference in
		// offset or scale. The sign of a singular vector is arbitrary, hence the absolute value
		// below.
		a.array() -= a.mean();
		b.array() -= b.mean();
		double r = a.dot(b) / (a.norm() * b.norm());
		EXPECT_GE(std::fabs(r), 0.999) << "axis " << axis;
		std::cout << "axis " << axis << " |r| = " << std::fabs(r) << std::endl;
	}
}

TEST_F(Pentamer, PositionTableHoldsOnlyThisEntitysPolymers)
{
	// In the model's order, without chain A of the same model.
	PositionData data = entity->makePositionalDataGroup();
	EXPECT_EQ((std::vector<std::string>{"1tii_D", "1tii_E", "1tii_F",
	                                    "1tii_G", "1tii_H"}),
	          row_names(data.objects()));
	// Any load taken to read the positions has been given back.
	EXPECT_EQ(0, model.loadCount());
}

TEST_F(Pentamer, BFactorTableIsRelativeToEachInstanceMean)
{
	BFactorData data = entity->makeBFactorGroup(false);
	ASSERT_EQ(5u, data.entries.size());
	EXPECT_EQ(0, model.loadCount());

	// Building the table left the model unloaded, so the atoms are loaded again for the
	// comparison.
	model.load(Model::NoRestraints);
	size_t absent = 0;
	for (size_t r = 0; r < data.entries.size(); r++)
	{
		Polymer *p = dynamic_cast<Polymer *>(data.objects()[r]);
		double sum = 0;
		int count = 0;
		for (Atom *a : p->currentAtoms()->atomVector())
		{
			// The mean covers only atoms whose residue has a counterpart in the master sequence;
			// counting others would shift every ratio in the row.
			if (p->equivalentMaster(a->residueId()))
			{
				sum += a->initialBFactor();
				count++;
			}
		}
		const double mean = sum / count;
		for (size_t c = 0; c < data.headers.size(); c++)
		{
			Atom *a = p->atomForIdentifier(data.headers[c]);
			float v = data.entries[r].values[c].value;
			if (a == nullptr)
			{
				EXPECT_TRUE(std::isnan(v)) << data.headers[c].desc();
				absent++;
				continue;
			}
			// An atom with a B factor of 30 in a chain whose mean is 20 is stored as 1.5.
			EXPECT_NEAR(a->initialBFactor() / mean, v, 1e-4)
			    << p->id() << " " << data.headers[c].desc();
		}
	}
	model.unload();
	std::cout << "B-factor table: " << absent << " absent atoms" << std::endl;
}

TEST_F(Pentamer, ReferenceIsTheMostCompleteAndGoesWithItsInstance)
{
	// Works out the expected reference independently. The strict comparison keeps the first of
	// several equal scores.
	Polymer *best = nullptr;
	for (Instance *i : entity->instances())
	{
		if (!best || (unsigned)i->completenessScore()
		             > (unsigned)best->completenessScore())
		{
			best = dynamic_cast<Polymer *>(i);
		}
	}

	testing::internal::CaptureStdout();
	// The choice is asked for twice but announced once, because the second call returns the
	// reference already chosen.
	EXPECT_EQ(best, entity->chooseRepresentativeInstance());
	EXPECT_EQ(best, entity->chooseRepresentativeInstance());
	EXPECT_EQ("Choosing reference: " + best->id() + "\n",
	          testing::internal::GetCapturedStdout());

	// Purging the reference has to clear it as well, or the entity would go on pointing to an
	// instance it no longer lists. The next choice is made among the four that remain.
	manager.purgeInstance(best);
	EXPECT_EQ(nullptr, entity->reference());
	EXPECT_EQ(4u, entity->instanceCount());
	Instance *next = entity->chooseRepresentativeInstance();
	ASSERT_NE(nullptr, next);
	EXPECT_NE(best, next);

	// Purging the model forgets the reference and every instance, and
	// leaves the model's loads to whoever holds them.
	model.load(Model::NoRestraints);
	manager.purgeModel(&model);
	EXPECT_EQ(1, model.loadCount());
	model.unload();
	EXPECT_EQ(nullptr, entity->reference());
	EXPECT_EQ(0u, entity->instanceCount());
	EXPECT_TRUE(entity->models().empty());
	// An entity without instances gives an empty table, not an error.
	EXPECT_EQ(0u, entity->makeTorsionDataGroup(false).vectorCount());
}

TEST(EntityReference, ScoresPickTheFirstLargestAndNoneWithoutAPositiveScore)
{
	// b and c tie at 9, so the order of the list decides and b is taken.
	Scored a("a", 5), b("b", 9), c("c", 9), zero("zero", 0);
	ScoredEntity e;
	e.setName("kind");
	e.list = {&a, &b, &c};
	EXPECT_EQ(&b, e.chooseRepresentativeInstance());

	ScoredEntity none;
	none.setName("empty");
	// A score of 0 is not enough to become the reference. The three calls below all go without
	// one, yet the message is printed once.
	none.list = {&zero};
	testing::internal::CaptureStdout();
	EXPECT_EQ(nullptr, none.chooseRepresentativeInstance());
	EXPECT_EQ(nullptr, none.chooseRepresentativeInstance());
	EXPECT_EQ(0u, none.makePositionalDataGroup().vectorCount());
	EXPECT_EQ("No reference for empty: no instance has any modelled residue\n",
	          testing::internal::GetCapturedStdout());
}

TEST(EntityTorsionTable, RefusesWhileModelsAreBusyAndAlwaysReleasesTheLock)
{
	std::mutex models;
	Entity::setModelsMutex(&models);
	Scored good("good", 1), bad("bad", 1, true);
	ScoredEntity e;
	e.list = {&good};

	std::mutex m;
	std::condition_variable cv;
	bool held = false, release = false;
	// The mutex is held by a second thread because trying to lock a std::mutex that the calling
	// thread already owns is undefined.
	std::thread other([&]()
	{
		std::lock_guard<std::mutex> busy(models);
		std::unique_lock<std::mutex> lock(m);
		held = true;
		cv.notify_all();
		// Waiting gives up m but keeps models locked, which is the busy state the test needs. The
		// limit of ten seconds stops a failed test from hanging.
		cv.wait_for(lock, std::chrono::seconds(10), [&]() { return release; });
	});
	{
		// Waits until models is really locked; otherwise the calls below could run before the
		// other thread has started.
		std::unique_lock<std::mutex> lock(m);
		ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10),
		                        [&]() { return held; }));
	}

	// With true the table is built even though the mutex is held elsewhere; with false the same
	// call is refused.
	EXPECT_NO_THROW(e.makeTorsionDataGroup(true));
	try
	{
		e.makeTorsionDataGroup(false);
		ADD_FAILURE() << "no refusal";
	}
	catch (const std::runtime_error &err)
	{
		EXPECT_STREQ("Busy modifying models, please wait", err.what());
	}
	{
		// The flag is set under m so that the other thread cannot miss the change between testing
		// it and going to sleep.
		std::lock_guard<std::mutex> lock(m);
		release = true;
	}
	cv.notify_all();
	// After the join the other thread has given up models, so the next call must succeed.
	other.join();

	EXPECT_NO_THROW(e.makeTorsionDataGroup(false));
	// Getting the lock shows that the finished table no longer holds it. A successful try_lock()
	// takes the mutex, so it is unlocked at once.
	EXPECT_TRUE(models.try_lock());
	models.unlock();

	// The second instance throws while the table is being filled, and the lock has to be released
	// on that way out too.
	e.list = {&good, &bad};
	EXPECT_THROW(e.makeTorsionDataGroup(false), std::runtime_error);
	EXPECT_TRUE(models.try_lock());
	models.unlock();
	// The mutex is local to this test, so the entities must not keep its address.
	Entity::setModelsMutex(nullptr);
}

TEST(EntityManagers, RefuseNamesInOrderAndCountPolymerEntitiesFirst)
{
	EntityManager manager;
	PolymerEntity a, b, unnamed;
	a.setName("a");
	b.setName("b");
	manager.insertIfUnique(a);
	manager.insertIfUnique(b);
	LigandEntity l;
	l.setName("heme");
	manager.insertIfUnique(l);

	struct Case
	{
		std::string name;
		const char *error;
	};
	for (const Case &c : {Case{"a", "Entity with same name exists"},
	                      Case{"", "Entity has no name"}})
	{
		PolymerEntity e;
		e.setName(c.name);
		int ticks = manager.polymerEntityManager().tickCount();
		try
		{
			manager.insertIfUnique(e);
			ADD_FAILURE() << c.name;
		}
		catch (const std::runtime_error &err)
		{
			EXPECT_STREQ(c.error, err.what());
		}
		// A refused insertion leaves the tick count as it was.
		EXPECT_EQ(ticks, manager.polymerEntityManager().tickCount());
	}

	// The count covers the two polymer entities alone, while object() goes on past them: 0 and 1
	// are a and b, and 2 is the ligand entity. Indices outside 0 to 2 throw.
	EXPECT_EQ(2u, manager.objectCount());
	EXPECT_EQ("a", manager.object(0)->name());
	EXPECT_EQ("heme", manager.object(2)->name());
	EXPECT_FALSE(manager.object(2)->hasSequence());
	EXPECT_THROW(manager.object(3), std::runtime_error);
	EXPECT_THROW(manager.object(-1), std::runtime_error);
	EXPECT_EQ(2u, manager.entities().size());

	testing::internal::CaptureStdout();
	manager.housekeeping();
	std::string printed = testing::internal::GetCapturedStdout();
	// Each entity is printed on a line of its own as its name and an address, and an empty line
	// closes the output.
	EXPECT_EQ(0u, printed.find("a 0x"));
	EXPECT_NE(std::string::npos, printed.find("\nb 0x"));
	EXPECT_EQ("\n\n", printed.substr(printed.size() - 2));
}

TEST(EntityManagers, LigandsAndPolymersStayWithTheirOwnKind)
{
	EntityManager manager;
	EntityManager::setManager(&manager);
	PolymerEntity p;
	p.setName("chain");
	LigandEntity l;
	l.setName("heme");
	PolymerEntity *chain = manager.insertIfUnique(p);
	LigandEntity *heme = manager.insertIfUnique(l);

	Model model;
	model.setFilename(data_file("1hpv.pdb"));
	populate(model, {{"A", "chain"}});
	// front() on an empty list is undefined, so the test stops here if no atoms were left over as
	// ligands.
	ASSERT_FALSE(model.ligands().empty());
	Ligand &ligand = model.ligands().front();
	ligand.setEntityId("heme");
	EXPECT_EQ(heme, ligand.entity());

	// The ligand's entity id alone links it; neither kind takes the other.
	manager.checkModelsForReferences({&model});
	EXPECT_EQ(1u, heme->instanceCount());
	EXPECT_EQ(&ligand, heme->instances()[0]);
	EXPECT_EQ(1u, chain->instanceCount());
	chain->appendIfMissing(&ligand);
	heme->appendIfMissing(&model.polymers().front());
	EXPECT_EQ(1u, chain->instanceCount());
	EXPECT_EQ(1u, heme->instanceCount());

	// Purging the ligand leaves the polymer entity's instance in place.
	manager.purgeInstance(&ligand);
	EXPECT_EQ(0u, heme->instanceCount());
	EXPECT_EQ(1u, chain->instanceCount());

	manager.purgeModel(&model);
	EXPECT_EQ(0u, chain->instanceCount());
	EXPECT_TRUE(heme->models().empty());
	EntityManager::setManager(nullptr);
}

namespace
{
// Counts notifications. It detaches itself on destruction so that no sender is left with a pointer
// to it.
struct Counter : public Responder<Entity>
{
	~Counter() override { detachFromSenders(); }
	void respond() override { count++; }
	int count = 0;
};
}

TEST(PolymerEntities, SortDescendingForgetEveryCopyAndCombineAtoms)
{
	Sequence letters("AG", 0);
	// A list never moves its elements, and the entity refers to them by address.
	std::list<Polymer> polymers;
	for (const char *model : {"m1", "m10", "m2"})
	{
		polymers.emplace_back(model, "A", "", &letters);
	}
	PolymerEntity e;
	e.setName("kind");
	for (Polymer &p : polymers)
	{
		// The second call must change nothing: three ids are expected below, not six.
		e.appendIfMissing(&p);
		e.appendIfMissing(&p);
	}
	e.housekeeping();
	std::vector<std::string> ids;
	for (Polymer *p : e.polymers()) ids.push_back(p->id());
	// The ids are compared as text, not by number. m1_A comes before m10_A in descending order
	// because '_' sorts above '0' at the third character.
	EXPECT_EQ((std::vector<std::string>{"m2_A", "m1_A", "m10_A"}), ids);
	EXPECT_EQ(&e, e.sequence()->entity());

	// A model without the entity still notifies; forgetting it reports
	// how many instances went.
	Counter counter;
	e.setResponder(&counter);
	Model empty;
	// This model has no polymers of its own; it matches the entity's m2 instance by name alone.
	empty.setName("m2");
	e.checkModel(empty);
	EXPECT_EQ(1, counter.count);
	testing::internal::CaptureStdout();
	e.throwOutModel(&empty);
	EXPECT_EQ("Removed 1 polymers of model m2.\n",
	          testing::internal::GetCapturedStdout());
	EXPECT_EQ(2, counter.count);

	// m2 has gone with its model and m1 goes here, which leaves only m10.
	e.throwOutInstance(&polymers.front());
	EXPECT_EQ(1u, e.instanceCount());

	Atom first("ALA", "CA"), a1("ALA", "CB"), a2("ALA", "C"), b1("GLY", "N"),
	    b2("GLY", "CA"), b3("GLY", "C");
	AtomCombinator combos(&first, {{{&a1, nullptr}, {&a2, nullptr}},
	                               {{&b1, nullptr}, {&b2, nullptr}, {&b3, nullptr}}});
	// Each combination starts with the first atom and takes one from each group, the last group
	// changing fastest: 2 times 3 gives 6.
	std::vector<std::vector<Atom *>> expected;
	for (Atom *a : {&a1, &a2})
	{
		for (Atom *b : {&b1, &b2, &b3})
		{
			expected.push_back({&first, a, b});
		}
	}
	EXPECT_EQ(expected, combos.combinations());
	// Without groups there is no combination at all, not one holding just the first atom, and a
	// single empty group also leaves none.
	EXPECT_EQ(0u, AtomCombinator(&first, {}).size());
	EXPECT_EQ(0u, AtomCombinator(&first, {{{&a1, nullptr}}, {}}).size());
}
