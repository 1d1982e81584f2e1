// Loop rebuilding on the first 20 residues of ubiquitin with gaps cut from
// the model: where gaps are found, how the loop's parameters are
// classified and drawn, and the two filters at their thresholds.
#include "loop_fixtures.h"

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/Parameter.h"
#include "core/data/Metadata.h"
#include "core/engine/BondSequenceHandler.h"
#include "maps/ArbitraryMap.h"
#include "refinement/FilterConformer.h"
#include "refinement/Loopy.h"
#include "refinement/RoughLoop.h"

#include <gemmi/symmetry.hpp>
#include <gemmi/unitcell.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cstdlib>
#include <iostream>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <stdexcept>

namespace
{
// Quiet: the driver prints its progress.
struct Quiet
{
	Quiet() { testing::internal::CaptureStdout(); }
	~Quiet() { std::cerr << text().substr(0, getenv("LOUD") ? 100000 : 0); }
	std::string text()
	{
		if (!taken) { out = testing::internal::GetCapturedStdout(); taken = true; }
		return out;
	}
	bool taken = false;
	std::string out;
};

// A prepared driver on the 7-10 gap: loop, engine and maps.
struct PreparedLoop
{
	GappedUbiquitin fixture{"prepared", {{7, 10}}, 20};
	Quiet quiet;
	Loopy loopy{fixture.polymer()};

	PreparedLoop()
	{
		loopy.working() = Conformer(const_cast<Loop *>(&loopy.loops().at(0)));
		loopy.prepareLoop(loopy.loops().at(0));
		loopy.prepareResources();
	}
	std::vector<AtomBlock> blocks()
	{
		return loopy.resources.sequences->sequences()[0]->blocks;
	}
};

void place(AtomBlock &b, glm::vec3 p)
{
	b.basis[3] = glm::vec4(p, 1.f);
}
}

TEST(LoopFinding, GapsBetweenModelledResiduesBecomeLoopsInOrder)
{
	struct Case
	{
		std::vector<std::pair<int, int>> gaps;
		std::vector<int> before;
		std::vector<std::string> letters;
	};
	const Case cases[] = {
		{{}, {}, {}},
		{{{7, 10}}, {6}, {"TLTG"}},
		{{{4, 5}, {12, 14}}, {3, 11}, {"FV", "TIT"}},
	};
	for (const Case &c : cases)
	{
		GappedUbiquitin fixture("find", c.gaps, 20);
		Quiet quiet;
		Loopy loopy(fixture.polymer());
		ASSERT_EQ(loopy.loops().size(), c.before.size());
		for (size_t i = 0; i < c.before.size(); i++)
		{
			const Loop &l = loopy.loops()[i];
			EXPECT_EQ(l.residueBefore, c.before[i]);
			EXPECT_EQ(l.sequence, c.letters[i]);
			EXPECT_EQ(l.lastResidue(), c.gaps[i].second);
		}
		try
		{
			loopy((int)c.before.size());
			ADD_FAILURE() << "an index past the loops was taken";
		}
		catch (const std::runtime_error &e)
		{
			EXPECT_STREQ(e.what(), "Not a loop index for model completion");
		}
		EXPECT_THROW(loopy(-1), std::runtime_error);
	}
}

TEST(LoopFinding, RmsdLimitComesFromThePolymersMetadata)
{
	GappedUbiquitin fixture("limit", {{7, 10}}, 20);
	Metadata table;
	Metadata *before = Metadata::master();
	Metadata::setMaster(&table);
	float plain = 0, set = 0;
	std::string text;
	{
		Quiet quiet;
		plain = Loopy(fixture.polymer()).rmsdLimit();
		KeyValues row;
		row["molecule"] = Value(fixture.polymer()->id());
		row["rmsd"] = Value("0.5");
		table.addKeyValues(row, false);
		set = Loopy(fixture.polymer()).rmsdLimit();
		text = quiet.text();
	}
	Metadata::setMaster(before);
	EXPECT_FLOAT_EQ(plain, 0.1f);
	EXPECT_FLOAT_EQ(set, 0.5f);
	EXPECT_NE(text.find("Using RMSD limit: 0.5\n"), std::string::npos);
}

TEST(LoopConformer, ParametersAreClassifiedDrawnAndExposedByStage)
{
	PreparedLoop p;
	Conformer &c = p.loopy.working();
	const std::string text = p.quiet.text();
	EXPECT_NE(text.find("Hooking up A-LYS6:C to A-THR7:N"), std::string::npos);
	EXPECT_NE(text.find("Hooking up A-GLY10:C to A-LYS11:N"), std::string::npos);
	EXPECT_NE(text.find(std::to_string(c.validCount()) + " new parameters to refine."),
	          std::string::npos);

	int counts[5] = {0, 0, 0, 0, 0};
	for (const Conformer::ParamDetails &d : c.details())
	{
		const int n = d.param->residueId().num;
		counts[d.type]++;
		if (d.type == 4)
		{
			EXPECT_TRUE(n == 6 || n == 11) << n;
		}
		else if (d.type != 0)
		{
			EXPECT_TRUE(n >= 7 && n <= 10) << n;
		}
		if (n < 6 || n > 11)
		{
			EXPECT_EQ(d.type, 0);
		}
	}
	EXPECT_GT(counts[1], 0);
	EXPECT_GT(counts[2], 0);
	EXPECT_GT(counts[3], 0);
	EXPECT_GT(counts[4], 0);

	std::vector<float> steps;
	EXPECT_THROW(c.parameterCount(), std::bad_function_call);
	std::mt19937 rng(3);
	c.score = 1;
	const std::vector<float> untouched = c.values();
	c.randomise(1, rng);
	EXPECT_EQ(c.values(), untouched);
	EXPECT_EQ(c.score, 1);
	c.randomise(0, rng);
	EXPECT_EQ(c.score, FLT_MAX);
	for (const Conformer::ParamDetails &d : c.details())
	{
		const float v = c.values()[d.index];
		if (d.type == 1)
		{
			EXPECT_LE(std::fabs(v), 180.f);
		}
		else
		{
			EXPECT_EQ(v, 0.f);
		}
	}

	c.setGetterSetters(0, steps);
	EXPECT_EQ((int)steps.size(), counts[1] + counts[3] + counts[4]);
	EXPECT_EQ(c.parameterCount(), (int)steps.size());
	const std::vector<float> drawn = c.values();
	c.setValues(std::vector<float>(steps.size(), 10.f));
	EXPECT_NE(c.values(), drawn);
	c.setValues(std::vector<float>(steps.size(), 0.f));
	EXPECT_EQ(c.values(), drawn);
	c.setGetterSetters(2, steps);
	EXPECT_EQ((int)steps.size(), counts[2]);
	EXPECT_EQ(c.angles().size(), (size_t)(counts[1] + counts[4]));
	EXPECT_EQ(c.headers().size(), c.angles().size());

	// A copy refers to nobody's values but its own.
	Conformer copy(c);
	EXPECT_THROW(copy.setValues({}), std::bad_function_call);
	copy.number = 12;
	EXPECT_EQ(copy.id(), "conf_12");
	Metadata table;
	EXPECT_TRUE(copy.metadata(&table).empty());
	ListConformers list;
	list.push_back(&copy);
	list.setMetadata(&table, "clash", "false");
	EXPECT_EQ(copy.metadata(&table).at("clash").text, "false");
}

TEST(LoopFilters, ThresholdsAreExclusiveAndContactsIncludeSymmetryMates)
{
	PreparedLoop p;
	std::vector<AtomBlock> blocks = p.blocks();
	Conformer &c = p.loopy.working();
	const Loop *loop = c.loop();

	// Loop main-chain atoms far apart from one another and from the
	// crystal's atoms; then two of them, not sharing an angle, brought close.
	std::vector<int> chain;
	for (size_t i = 0; i < blocks.size(); i++)
	{
		if (blocks[i].atom && atom_in_loop(blocks[i].atom, loop) && blocks[i].atom->isMainChain())
		{
			place(blocks[i], glm::vec3(500.f + 10.f * chain.size(), 500.f, 500.f));
			chain.push_back((int)i);
		}
	}
	ASSERT_GT(chain.size(), 8u);
	AtomBlock &a = blocks[chain.front()];
	AtomBlock &b = blocks[chain.back()];

	std::string clashMessage, contactMessage;
	auto clash = clash_score(&c, blocks, false, clashMessage);
	FilterSelfClash selfClash(&p.loopy);
	FilterCrystalContact contact(&p.loopy);

	struct Case { float distance; bool accepted; };
	const Case clashCases[] = {{2.29f, false}, {2.3f, false}, {2.31f, true}};
	for (const Case &k : clashCases)
	{
		place(b, a.position() + glm::vec3(0, k.distance, 0));
		const float score = clash(blocks);
		EXPECT_NEAR(score, k.distance, 1e-4);
		EXPECT_EQ(selfClash.acceptable(score, 2.3f), k.accepted) << k.distance;
		EXPECT_NE(clashMessage.find("Ang for " + a.atom->desc() + " to " + b.atom->desc()),
		          std::string::npos) << clashMessage;
	}

	// A symmetry mate of a deposited atom: its density is in the contact
	// map, and a loop atom placed on it makes a contact.
	ArbitraryMap *map = p.loopy.contactMap();
	ASSERT_NE(map, nullptr);
	Atom *far = p.loopy.atoms()->atomByIdName(ResidueId(1), "SD");
	ASSERT_NE(far, nullptr);
	gemmi::Structure ref = gemmi::read_pdb_file(p.fixture.data.reference);
	const gemmi::SpaceGroup *sg = gemmi::find_spacegroup_by_name(ref.spacegroup_hm);
	ASSERT_NE(sg, nullptr);
	const glm::vec3 at = far->initialPosition();
	gemmi::Fractional f = ref.cell.fractionalize(gemmi::Position(at.x, at.y, at.z));
	const std::array<double, 3> moved = sg->operations().sym_ops[1].apply_to_xyz({f.x, f.y, f.z});
	gemmi::Fractional mate(moved[0], moved[1], moved[2]);
	gemmi::Position m = ref.cell.orthogonalize(mate);
	const glm::vec3 matePos(m.x, m.y, m.z);
	const float here = map->interpolate(at);
	const float there = map->interpolate(matePos);
	EXPECT_GT(here, 0.2f);
	EXPECT_NEAR(there, here, 0.5f * here);

	auto contactScore = clash_score(&c, blocks, map, contactMessage);
	place(b, glm::vec3(500.f, 560.f, 500.f));
	const float empty = contactScore(blocks);
	EXPECT_LT(empty, 0.2f);
	EXPECT_TRUE(contact.acceptable(empty, 0.2f));
	place(a, matePos);
	const float touching = contactScore(blocks);
	EXPECT_NEAR(touching, there, 1e-4);
	EXPECT_FALSE(contact.acceptable(touching, 0.2f));
	EXPECT_NE(contactMessage.find("e- for " + a.atom->desc()), std::string::npos);
	EXPECT_FALSE(contact.acceptable(0.2f, 0.2f));
	EXPECT_TRUE(contact.acceptable(0.19f, 0.2f));
}

// A run on a thread of its own, stopped from another thread after its
// first batch: it ends before a second batch, says "done", and the lists
// it sent stay readable until the driver goes.
TEST(LoopRebuilding, StoppedFromAnotherThreadAfterItsFirstBatch)
{
	GappedUbiquitin fixture("thread", {{7, 10}}, 20);
	struct Watch : Responder<Loopy>
	{
		std::mutex mutex;
		std::condition_variable cv;
		size_t batches = 0;
		size_t lastSize = 0;
		bool done = false;
		~Watch() override { detachFromSenders(); }
		void sendObject(std::string tag, void *object) override
		{
			std::lock_guard<std::mutex> lock(mutex);
			if (tag == "non_clash")
			{
				batches++;
				lastSize = static_cast<const ListConformers *>(object)->size();
			}
			done = done || tag == "done";
			cv.notify_all();
		}
	} watch;

	Quiet quiet;
	Loopy loopy(fixture.polymer());
	loopy.setResponder(&watch);
	loopy.setRmsdLimit(1.f);
	loopy.attemptsPerConformer = 2;
	std::thread thread([&loopy]() { loopy.run(0); });
	{
		std::unique_lock<std::mutex> lock(watch.mutex);
		EXPECT_TRUE(watch.cv.wait_for(lock, std::chrono::minutes(5),
		                              [&]() { return watch.batches > 0 || watch.done; }));
	}
	loopy.stop();
	thread.join();
	EXPECT_TRUE(watch.done);
	// The batch under way when the stop came ends early and sends nothing.
	EXPECT_EQ(watch.batches, 1u);
	EXPECT_LE(loopy.batches(), 2);
	EXPECT_EQ(loopy.nonClash().size(), watch.lastSize);
	for (const Conformer *c : loopy.allConformers())
	{
		EXPECT_LT(c->score, 1.f);
	}
}

// Workers searching side by side fill a batch with conformers numbered in
// the order they were accepted, each stored as one model of "rough".
TEST(LoopRebuilding, WorkersSideBySideFillABatch)
{
	GappedUbiquitin fixture("workers", {{7, 10}}, 20);
	Quiet quiet;
	Loopy loopy(fixture.polymer());
	loopy.workers = 3;
	loopy.setRmsdLimit(1.f);
	loopy.attemptsPerConformer = 20;
	loopy.wanted = 1;
	loopy.maxBatches = 1;
	loopy(0);
	ASSERT_EQ(loopy.allConformers().size(), 10u);
	int number = 0;
	for (const Conformer *c : loopy.allConformers())
	{
		EXPECT_EQ(c->number, number++);
		EXPECT_LT(c->score, 1.f);
		EXPECT_EQ((int)c->values().size(), (int)c->details().size());
	}
	Atom *first = (*loopy.atoms())[0];
	EXPECT_EQ(first->otherPositions()["rough"].pos.samples.size(), 10u);
	EXPECT_EQ(gemmi::read_pdb_file("rough.pdb").models.size(), 10u);
}

// A search whose halt is raised stops after the simplex iteration it is in
// and scores its best point: a few jobs past its starting simplex instead
// of a whole descent.
TEST(LoopRebuilding, HaltedSearchStopsAfterItsIteration)
{
	PreparedLoop p;
	Conformer &c = p.loopy.working();
	RoughLoop(&p.loopy, c).calculateWeights();
	std::atomic<bool> halt{false};
	int jobs[2] = {0, 0};
	int parameters = 0;
	for (bool halted : {false, true})
	{
		std::mt19937 random(5);
		RoughLoop rough(&p.loopy.resources, c, random);
		halt = halted;
		rough.setHalt(&halt);
		rough.roughLoop();
		parameters = rough.parameterCount();
		// The ticket of one more job counts the jobs before it.
		jobs[halted] = rough.submitJob(false, c.values()) - 1;
	}
	ASSERT_GT(parameters, 0);
	EXPECT_GT(jobs[0], 10 * (parameters + 1));
	EXPECT_LE(jobs[1], parameters + 6);
}
