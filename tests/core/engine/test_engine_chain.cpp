/*
 * Tests the engine from bond graph to delivered result, on short carbon chains with known
 * torsions. The graph and recalculation tests check how a group is split, ordered and rebuilt. The
 * engine tests send jobs through worker threads: a result is announced to the calculator, a
 * calculation is linked to the extraction that fills it, and the first task is started last. The
 * calculator tests drive the result queue directly: acquireResult waits while announced results
 * are outstanding, returns null when none are left, and the taker destroys what it gets.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/engine/AlignmentTool.h"
#include "core/engine/BondCalculator.h"
#include "core/engine/BondSequenceHandler.h"
#include "core/engine/CompareDistances.h"
#include "core/engine/CoordManager.h"
#include "core/engine/Grapher.h"
#include "core/engine/StructureModification.h"
#include "core/engine/Tasks.h"
#include "core/engine/TorsionBasis.h"
#include "core/utils/edition.h"
#include "engine_test_helpers.h"
#include "small_molecules.h"

using namespace std::chrono_literals;

namespace
{
// Six torsions make a chain of nine atoms, the counts that the tests below build on.
const std::vector<float> zigzag{180, 60, -65, 175, -70, 170};

// Compares angles around the circle: 179 and -179 differ by 358 as numbers, and the smaller of 358
// and 360 - 358 gives 2 degrees.
float wrapped_difference(double a, double b)
{
	double d = std::fmod(std::fabs(a - b), 360.0);
	return static_cast<float>(std::min(d, 360.0 - d));
}

// An engine over one group with n workers, torsions as parameters 0..k.
struct Engine : StructureModification
{
	// The sequence handler exists only after allocateMinimum, and the anchor is registered before
	// setup and prepareSequences work on it.
	Engine(AtomGroup *group, int n, Atom *anchor)
	{
		threads = n;
		resources.allocateMinimum(n);
		BondSequenceHandler *h = resources.sequences;
		AnchorExtension ext;
		ext.atom = anchor;
		h->addAnchorExtension(ext);
		h->setup();
		h->prepareSequences();
	}

	// Announces the result first, so a consumer knows to wait for it, then lets calculate hand
	// back both ends of its task chain. The extraction is hooked onto `last` before `first` is
	// queued, because a worker may start on it at once.
	void submit(int ticket, const std::vector<float> &params, Flag::Extract extract)
	{
		Task<Result, void *> *r = resources.calculator->submitResult(ticket);
		BaseTask *first = nullptr;
		Task<BondSequence *, BondSequence *> *last = nullptr;
		resources.sequences->calculate(14, params, &first, &last);
		resources.sequences->extract(extract, r, last);
		resources.tasks->addTask(first);
	}
};
}

TEST(AtomGraph, ChainFromItsEndIsATreeInPlacementOrder)
{
	CarbonChain mol(zigzag);
	Grapher g;
	AnchorExtension ext;
	ext.atom = mol.at(0);
	g.generateGraphs(ext);
	g.calculateMissingMaxDepths();
	g.fillInParents();
	TorsionBasis basis;
	g.fillTorsionAngles(&basis);
	g.sortGraphChildren();

	ASSERT_EQ(g.graphs.size(), mol.atoms.size());
	// Depth counts the bonds to the farthest atom, so the first of nine atoms has depth 8.
	EXPECT_EQ(g.graphs[0]->maxDepth, static_cast<int>(mol.atoms.size()) - 1);
	std::vector<AtomBlock> blocks = g.turnToBlocks(&basis);
	g.fillMissingWriteLocations(blocks);
	// One ghost block precedes the atoms, which shifts block i to atom i - 1 and makes ten blocks
	// for nine atoms. The ghost's first write location, 1, is the anchor's own block.
	ASSERT_EQ(blocks.size(), mol.atoms.size() + 1);
	EXPECT_TRUE(blocks[0].isGhost());
	EXPECT_EQ(blocks[0].write[0], 1);
	for (size_t i = 1; i < blocks.size(); i++)
	{
		EXPECT_EQ(blocks[i].atom, mol.at(static_cast<int>(i) - 1));
		EXPECT_FALSE(g.atomGraphs[blocks[i].atom]->checkAtomGraph());
	}
	// The torsions after the first two bonds each control one node.
	EXPECT_EQ(basis.parameterCount(), zigzag.size());
}

TEST(AtomGraph, ExtensionLimitsDepth)
{
	CarbonChain mol(zigzag);
	// The extension counts bonds away from the anchor. From the end of an unbranched chain each
	// step adds one atom, so 3 gives four nodes and 0 leaves the anchor alone.
	struct Case { size_t extension; size_t nodes; } cases[] = {{0, 1}, {1, 2}, {3, 4}};
	for (const Case &c : cases)
	{
		Grapher g;
		AnchorExtension ext;
		ext.atom = mol.at(0);
		ext.extension = c.extension;
		g.generateGraphs(ext);
		EXPECT_EQ(g.graphs.size(), c.nodes) << "extension " << c.extension;
	}
}

TEST(AtomGraph, AnchorInsideAnEarlierGraphIsRefused)
{
	CarbonChain mol(zigzag);
	Grapher g;
	AnchorExtension first, second;
	// The first graph has no extension set and runs through the whole chain, so the fifth atom is
	// already taken when it is offered as an anchor. The refusal must also leave the list of
	// anchors as it was.
	first.atom = mol.at(0);
	second.atom = mol.at(4);
	g.generateGraphs(first);
	EXPECT_THROW(g.generateGraphs(second), std::runtime_error);
	EXPECT_EQ(g.anchors.size(), 1u);
}

TEST(AtomGraph, RingIsBrokenAndEveryAtomOccursOnce)
{
	// A five-membered ring: close the chain C1..C5 with a bond C5-C1.
	CarbonChain mol({0, 0});
	// Two torsions give five atoms, and this bond offers a second way to reach each of them.
	// Without a break in the ring an atom would be visited twice.
	new BondLength(mol.group.get(), mol.at(4), mol.at(0), 1.53);
	Grapher g;
	AnchorExtension ext;
	ext.atom = mol.at(0);
	g.generateGraphs(ext);
	EXPECT_EQ(g.graphs.size(), 5u);
	for (auto &entry : g.visits)
	{
		EXPECT_EQ(entry.second, 1);
	}
}

TEST(AtomGraph, AtomWithMoreThanFourBondsIsReported)
{
	CarbonChain mol(zigzag);
	// Three more neighbours make five bonds on C3.
	std::vector<std::unique_ptr<Atom>> extra;
	for (int i = 0; i < 3; i++)
	{
		Atom *a = new Atom();
		a->setCode("LIG");
		a->setAtomName("X" + std::to_string(i + 1));
		a->setResidueId(std::string("1"));
		a->setChain("A");
		a->setElementSymbol("C");
		a->setInitialPosition(mol.at(2)->initialPosition() + glm::vec3(0, 0, 1.5f * (i + 1)));
		// The extra atoms join the group but not mol.atoms, so the last entry of mol.atoms is
		// still the end of the chain.
		mol.group->add(a);
		new BondLength(mol.group.get(), mol.at(2), a, 1.53);
		extra.emplace_back(a);
	}
	ASSERT_EQ(mol.at(2)->bondLengthCount(), 5u);

	Grapher g;
	AnchorExtension ext;
	ext.atom = mol.at(0);
	testing::internal::CaptureStdout();
	g.generateGraphs(ext);
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find(mol.at(2)->desc() + " has 5 bonds"), std::string::npos) << out;
	// Its bonds stay with the atom; the graph still reaches the chain beyond.
	EXPECT_EQ(mol.at(2)->bondLengthCount(), 5u);
	EXPECT_EQ(g.visits.count(mol.at(static_cast<int>(mol.atoms.size()) - 1)), 1u);
	// `extra` is declared after `mol` and would be freed before it; dropping the group here keeps
	// it from outliving atoms it refers to.
	mol.group.reset();
}

TEST(Recalculation, DisulfideJoinsChainsUnlessOnlyPreferredBondsCount)
{
	// The second chain is a copy moved by 2.05 along z, so the two end atoms lie exactly one link
	// length apart. Only their names change to SG; the element stays C.
	CarbonChain a(zigzag), b(zigzag, glm::vec3(0, 0, 2.05f), "B");
	Atom *sa = a.at(static_cast<int>(a.atoms.size()) - 1);
	Atom *sb = b.at(static_cast<int>(b.atoms.size()) - 1);
	sa->setAtomName("SG");
	sb->setAtomName("SG");
	AtomGroup both;
	both.add(a.group.get());
	both.add(b.group.get());
	// Each chain's group owns its own restraints; the link is freed here.
	std::unique_ptr<BondLength> link(new BondLength(&both, sa, sb, 2.05));

	EXPECT_EQ(both.connectedGroups(false).size(), 1u);
	// Kept as a copy, so the later comparison shows that the same piece pointers come back after
	// the other flag was asked for in between.
	std::vector<AtomGroup *> preferred = both.connectedGroups(true);
	EXPECT_EQ(preferred.size(), 2u);
	EXPECT_EQ(both.connectedGroups(false).size(), 1u);
	// Asking with the other flag frees nothing a refinery may be holding.
	EXPECT_EQ(both.connectedGroups(true), preferred);
	both.deleteConnectedGroups();
}

TEST(Recalculation, ChainRebuildsOntoItsDepositedPositions)
{
	// The shift takes the molecule away from the origin: a rebuild in a frame of its own would
	// have the right shape and still miss the position bound.
	CarbonChain mol(zigzag, glm::vec3(12, -3, 7));
	ASSERT_TRUE(mol.group->recalculate());
	for (auto &a : mol.atoms)
	{
		EXPECT_LT(glm::length(a->derivedPosition() - a->initialPosition()), 2e-3f)
		    << a->desc();
	}
	for (BondTorsion *t : mol.group->bondTorsions())
	{
		EXPECT_LT(wrapped_difference(t->measurement(BondTorsion::SourceDerived), t->value()), 0.1f)
		    << t->desc();
	}
}

TEST(Recalculation, TwoUnbondedMoleculesAreTwoPieces)
{
	CarbonChain a(zigzag), b(zigzag, glm::vec3(30, 0, 0), "B");
	AtomGroup both;
	both.add(a.group.get());
	both.add(b.group.get());
	// Held by reference so that the next check can compare addresses: a repeated call with the
	// same flag must return the same stored vector, not a new one.
	std::vector<AtomGroup *> &pieces = both.connectedGroups(false);
	ASSERT_EQ(pieces.size(), 2u);
	EXPECT_EQ(&both.connectedGroups(false), &pieces);
	EXPECT_EQ(pieces[0]->size() + pieces[1]->size(), a.atoms.size() + b.atoms.size());
}

TEST(Engine, TorsionOffsetsTurnTheirBonds)
{
	CarbonChain mol(zigzag);
	Engine engine(mol.group.get(), 2, mol.at(0));
	TorsionBasis *basis = engine.resources.sequences->torsionBasis();
	std::vector<float> offsets(basis->parameterCount(), 0.f);
	// Offsets are added to the torsion's own value: one with value 60 must measure 90 after an
	// offset of 30, while the others stay as they were.
	offsets[1] = 30.f;
	engine.submit(0, offsets, Flag::ExtractList);

	Result *r = nullptr;
	ASSERT_TRUE(ends_within(10s, [&]() { r = engine.resources.calculator->acquireResult(); }));
	ASSERT_NE(r, nullptr);
	EXPECT_FALSE(r->failed);
	ASSERT_EQ(r->atomList.size(), mol.atoms.size());
	// The measurements below read derived positions from the atoms, so the result has to be copied
	// onto them before it is destroyed.
	r->transplantPositions(false);
	r->destroy();

	for (size_t i = 0; i < basis->parameterCount(); i++)
	{
		auto *t = static_cast<BondTorsion *>(basis->parameters[i]);
		double want = t->value() + offsets[i];
		EXPECT_LT(wrapped_difference(t->measurement(BondTorsion::SourceDerived), want), 0.1f)
		    << t->desc();
	}
	// With no result outstanding the call returns null at once and does not block.
	EXPECT_EQ(engine.resources.calculator->acquireResult(), nullptr);
}

namespace
{
// Runs the same set of jobs on a given number of workers and returns the deviations by ticket. The
// fixed seed gives each call identical offsets, which makes runs with different worker counts
// comparable.
std::vector<float> run_jobs(int workers, int jobs)
{
	CarbonChain mol(zigzag);
	Engine engine(mol.group.get(), workers, mol.at(0));
	const size_t n = engine.resources.sequences->torsionBasis()->parameterCount();
	std::mt19937 rng(7);
	std::normal_distribution<float> noise(0.f, 20.f);
	for (int j = 0; j < jobs; j++)
	{
		std::vector<float> offsets(n, 0.f);
		// Job 0 keeps zero offsets and serves as the reference that must reproduce the deposited
		// chain.
		if (j > 0)
		{
			for (float &f : offsets)
			{
				f = noise(rng);
			}
		}
		engine.tickets[j] = j;
		engine.submit(j, offsets, Flag::ExtractDeviation);
	}
	// The start value -1 cannot be a real deviation, so a ticket that never came back shows up as
	// negative in the caller's check.
	std::vector<float> devs(jobs, -1);
	bool ended = ends_within(30s, [&]()
	{
		while (Result *r = engine.resources.calculator->acquireResult())
		{
			// Workers finish in any order, so the ticket, not the order of arrival, picks the
			// slot.
			devs[r->ticket] = static_cast<float>(r->deviation);
			r->destroy();
		}
	});
	EXPECT_TRUE(ended);
	return devs;
}
}

TEST(Engine, ManyJobsGiveTheSameDeviationsOnOneAndEightWorkers)
{
	std::vector<float> one = run_jobs(1, 200);
	std::vector<float> eight = run_jobs(8, 200);
	ASSERT_EQ(one.size(), eight.size());
	EXPECT_LT(one[0], 1e-3f) << "no offset reproduces the deposited chain";
	for (size_t i = 0; i < one.size(); i++)
	{
		EXPECT_GE(one[i], 0.f) << "ticket " << i << " never arrived";
		EXPECT_NEAR(one[i], eight[i], 1e-6f) << "ticket " << i;
	}
}

TEST(Engine, FailingJobStillDeliversAResultMarkedFailed)
{
	CarbonChain mol(zigzag);
	Engine engine(mol.group.get(), 2, mol.at(0));
	// Only this copy of the manager gets the throwing fetcher. The engine's own manager stays as
	// it was, which the second job depends on.
	CoordManager broken(*engine.resources.sequences->manager());
	broken.atomFetcher = [](const Coord::Get &, const int &) -> glm::vec3
	{ throw std::runtime_error("No target for this block"); };

	Task<Result, void *> *r = engine.resources.calculator->submitResult(3);
	BaseTask *first = nullptr;
	Task<BondSequence *, BondSequence *> *last = nullptr;
	// The last argument replaces the manager for this job alone. The exception is thrown on a
	// worker and must travel down the chain to the result, which still arrives with its ticket and
	// the message.
	engine.resources.sequences->calculate(14, {}, &first, &last, &broken);
	engine.resources.sequences->extract(Flag::ExtractDeviation | Flag::ExtractList, r, last);
	engine.resources.tasks->addTask(first);

	Result *got = nullptr;
	ASSERT_TRUE(ends_within(10s, [&]() { got = engine.resources.calculator->acquireResult(); }));
	ASSERT_NE(got, nullptr);
	EXPECT_TRUE(got->failed);
	EXPECT_EQ(got->error, "No target for this block");
	EXPECT_EQ(got->ticket, 3);
	got->destroy();

	// The sequence came back: a sound job runs afterwards.
	engine.submit(4, {}, Flag::ExtractDeviation);
	ASSERT_TRUE(ends_within(10s, [&]() { got = engine.resources.calculator->acquireResult(); }));
	ASSERT_NE(got, nullptr);
	EXPECT_FALSE(got->failed);
	got->destroy();
}

// The map's positions leave out the atoms the filter refuses, and the
// distance comparison keeps what the flag asks for; the earlier edition
// maps every atom and keeps both the matrix and the running mean.
TEST(Engine, EarlierEditionMapsEveryAtomAndComparesIntoMatrixAndMean)
{
	CarbonChain mol(zigzag);
	const size_t carbons = mol.atoms.size();
	struct Case
	{
		bool earlier;
		size_t mapped;
		// The filter refuses two of the nine carbons, so the current edition maps seven and the
		// earlier one nine.
		bool matrix;
	} cases[] = {{false, carbons - 2, false}, {true, carbons, true}};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.earlier ? "earlier" : "current");
		// The edition is a process-wide setting, so it is chosen before the engine is built and
		// put back after the loop for the tests that follow.
		set_earlier_edition(c.earlier);
		Engine engine(mol.group.get(), 2, mol.at(0));
		BondSequenceHandler *h = engine.resources.sequences;
		CompareDistances cmp(false);

		Task<Result, void *> *r = engine.resources.calculator->submitResult(1);
		BaseTask *first = nullptr;
		Task<BondSequence *, BondSequence *> *last = nullptr;
		h->calculate(14, {}, &first, &last);
		// The false asks for the running mean only; the earlier edition is expected to fill the
		// matrix regardless.
		Task<BondSequence *, void *> *go = h->extract_compare_distances(r, &cmp, last, false);
		std::map<std::string, GetEle> elements;
		Atom *end = mol.at(0), *other = mol.at(3);
		h->positionsForMap(last, go, elements, [end, other](Atom *const &a)
		{
			return a != end && a != other;
		});
		// The chain is all carbon, so the map request yields a single entry under "C".
		ASSERT_EQ(elements.size(), 1u);
		std::atomic<size_t> mapped{0};
		auto *grab = elements["C"].positions;
		auto f = grab->function;
		// Wraps the task's function to count the positions it makes. The vector is deleted here
		// because the wrapper passes null on, and the swap comes before addTask so that no worker
		// runs the task meanwhile.
		grab->function = [f, &mapped](BondSequence *seq)
		{
			std::vector<glm::vec3> *p = f(seq);
			mapped = p->size();
			delete p;
			return nullptr;
		};
		engine.resources.tasks->addTask(first);

		Result *got = nullptr;
		ASSERT_TRUE(ends_within(10s, [&]() { got = engine.resources.calculator->acquireResult(); }));
		ASSERT_NE(got, nullptr);
		EXPECT_FALSE(got->failed) << got->error;
		got->destroy();
		EXPECT_EQ(mapped.load(), c.mapped);
		EXPECT_EQ(cmp.hasMatrix(), c.matrix);
		EXPECT_EQ(cmp.runs.load(), 1);
		if (c.matrix)
		{
			EXPECT_EQ(cmp.size, (int)carbons);
		}
	}
	set_earlier_edition(false);
}

TEST(Engine, MoreJobsThanSequencesAllComplete)
{
	CarbonChain mol(zigzag);
	Engine engine(mol.group.get(), 1, mol.at(0));
	for (int j = 0; j < 30; j++)
	{
		// Thirty jobs share the three keys 0, 1 and 2, so retrieve leaves three entries in the
		// scores. The single worker makes jobs queue up and wait for a sequence to be returned.
		engine.tickets[j] = j % 3;
		engine.submit(j, {}, Flag::ExtractDeviation);
	}
	ASSERT_TRUE(ends_within(20s, [&]() { engine.retrieve(); }));
	ASSERT_EQ(engine.scores.size(), 3u);
	for (auto &s : engine.scores)
	{
		EXPECT_EQ(s.second.count, 1);
		EXPECT_LT(s.second.mean, 1e-3f);
	}
}

TEST(Calculator, ConsumersWaitForEveryAnnouncedResult)
{
	BondCalculator calc;
	Task<Result, void *> *a = calc.submitResult(1);
	Task<Result, void *> *b = calc.submitResult(2);
	(*a)();
	// Calling the task directly delivers its result without any worker. It can be taken although
	// the second is still due.
	Result *first = calc.acquireResult();
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->ticket, 1);
	first->destroy();

	Result *second = nullptr;
	// One announced result is outstanding, so this consumer has to block instead of returning
	// null. The pause gives it time to start waiting before the result is delivered.
	std::thread consumer([&]() { second = calc.acquireResult(); });
	std::this_thread::sleep_for(20ms);
	(*b)();
	ASSERT_TRUE(ends_within(5s, [&]() { consumer.join(); }));
	ASSERT_NE(second, nullptr);
	EXPECT_EQ(second->ticket, 2);
	second->destroy();
	EXPECT_EQ(calc.acquireResult(), nullptr);

	// Held horses keep a consumer waiting through a burst.
	calc.holdHorses();
	std::atomic<bool> returned{false};
	std::thread waiter([&]() { calc.acquireResult(); returned = true; });
	std::this_thread::sleep_for(20ms);
	EXPECT_FALSE(returned.load());
	calc.releaseHorses();
	ASSERT_TRUE(ends_within(5s, [&]() { waiter.join(); }));

	// Results never taken are freed with the calculator (ASan checks).
	(*calc.submitResult(9))();
}

// Results handed in by several workers at once, in bursts and with gaps in
// which the workers run dry, all reach a consumer that waits for each, in
// the order each worker handed them in, and the take ends once nothing
// more is expected.
TEST(Calculator, EveryResultFromBusyWorkersArrivesInOrder)
{
	BondCalculator calc;
	Tasks tasks;
	tasks.prepare_threads(4);
	const int chains = 4;
	const int perChain = 500;
	std::vector<int> got;
	// The hold goes up before the consumer starts; otherwise it could find nothing announced yet,
	// take that for the end and leave before the first chain is submitted.
	calc.holdHorses();
	std::thread consumer([&]()
	{
		while (Result *r = calc.acquireResult())
		{
			got.push_back(r->ticket);
			r->destroy();
		}
	});
	for (int c = 0; c < chains; c++)
	{
		// Each chain hands its results in one after another on one worker.
		std::vector<Task<Result, void *> *> results;
		for (int i = 0; i < perChain; i++)
		{
			// The ticket encodes chain and position: chain 2, result 7 is 2 * 500 + 7 = 1007, and
			// 1007 / 500 gives the chain back.
			results.push_back(calc.submitResult(c * perChain + i));
		}
		// The list is captured by value because the local vector is gone by the time a worker runs
		// the task.
		auto *head = new Task<int, int>([results](int) -> int
		{
			for (Task<Result, void *> *r : results)
			{
				(*r)();
				if (r == results[results.size() / 2])
				{
					// A gap in which the worker does something else.
					std::this_thread::sleep_for(5ms);
				}
			}
			return 0;
		}, "hand in");
		tasks.addTask(head);
	}
	// All 2000 results are announced by now, so from here the outstanding ones alone keep the
	// consumer going.
	calc.releaseHorses();
	ASSERT_TRUE(ends_within(20s, [&]() { consumer.join(); }));
	ASSERT_EQ(got.size(), static_cast<size_t>(chains * perChain));
	// Chains may interleave freely; only the order within one chain is fixed. Starting at -1 lets
	// ticket 0 count as an advance.
	std::vector<int> last(chains, -1);
	for (int ticket : got)
	{
		int c = ticket / perChain;
		EXPECT_GT(ticket, last[c]) << "chain " << c << " arrived out of order";
		last[c] = ticket;
	}
	for (int c = 0; c < chains; c++)
	{
		// Strictly rising tickets that end at the last one, together with the total of 2000, rule
		// out both losses and duplicates.
		EXPECT_EQ(last[c], c * perChain + perChain - 1);
	}
	EXPECT_EQ(calc.acquireResult(), nullptr);
	tasks.taskPool.finish();
}

// A busy worker may put off waking the consumer; the consumer must still
// get a result that has arrived, not wait for the worker's next idle moment.
TEST(Calculator, ConsumerGetsAResultWhileTheWorkerThatHandedItInStaysBusy)
{
	BondCalculator calc;
	Task<Result, void *> *first = calc.submitResult(1);
	Task<Result, void *> *second = calc.submitResult(2);
	Tasks tasks;
	// With a single worker the long task must run on the same thread that handed in the first
	// result.
	tasks.prepare_threads(1);
	Result *got = nullptr;
	std::chrono::steady_clock::time_point gotAt;
	std::thread consumer([&]()
	{
		got = calc.acquireResult();
		// The time is taken on the consumer's own thread, so the later join does not add to it.
		gotAt = std::chrono::steady_clock::now();
	});
	std::this_thread::sleep_for(20ms);

	// The only worker hands in a result, then runs a long task.
	auto *hand = new Task<int, int>([&](int) { (*first)(); return 0; }, "hand in");
	auto *busy = new Task<int, int>([&](int)
	{
		std::this_thread::sleep_for(1500ms);
		(*second)();
		return 0;
	}, "long");
	// Linking the tasks makes the long one start after the first result is handed in, leaving the
	// worker no idle spell between them.
	hand->follow_with(busy);
	const auto start = std::chrono::steady_clock::now();
	tasks.addTask(hand);

	ASSERT_TRUE(ends_within(5s, [&]() { consumer.join(); }));
	ASSERT_NE(got, nullptr);
	EXPECT_EQ(got->ticket, 1);
	// A wake-up put off until the long task ends would come after 1500 ms, so the 1000 ms bound
	// separates it from a prompt one.
	EXPECT_LT(gotAt - start, 1000ms) << "the consumer waited for the worker's long task";
	got->destroy();
	Result *next = nullptr;
	// The second result is still announced, so this call waits out the rest of the worker's sleep.
	ASSERT_TRUE(ends_within(5s, [&]() { next = calc.acquireResult(); }));
	ASSERT_NE(next, nullptr);
	EXPECT_EQ(next->ticket, 2);
	next->destroy();
	EXPECT_EQ(calc.acquireResult(), nullptr);
	tasks.taskPool.finish();
}

// A consumer may destroy the calculator as soon as it has its last result,
// while the worker that handed it in may still be waking it (the sanitizers
// see any touch of the destroyed calculator).
TEST(Calculator, DestroyedAtOnceAfterItsLastResult)
{
	// The pool outlives each round's calculator, so a worker can still be finishing its hand-in
	// while the calculator is deleted.
	Tasks tasks;
	tasks.prepare_threads(4);
	for (int round = 0; round < 300; round++)
	{
		auto *calc = new BondCalculator();
		// Cycles through 1 to 6 jobs, so round 7 has two. All are announced before the loop below,
		// which therefore cannot see null too early.
		const int jobs = 1 + round % 6;
		for (int j = 0; j < jobs; j++)
		{
			Task<Result, void *> *r = calc->submitResult(j);
			auto *head = new Task<int, int>([r](int) { (*r)(); return 0; }, "hand in");
			tasks.addTask(head);
		}
		int count = 0;
		while (Result *r = calc->acquireResult())
		{
			count++;
			r->destroy();
		}
		delete calc;
		ASSERT_EQ(count, jobs) << "round " << round;
	}
	tasks.taskPool.finish();
}

// Covers both ways a result stores positions: the flag chooses target or calculated position from
// the list, and the map form is averaged over its samples.
TEST(Calculator, TransplantUsesTargetsMeansAndSkipsMissingPositions)
{
	Atom a, b;
	a.setInitialPosition(glm::vec3(0.f));
	b.setInitialPosition(glm::vec3(0.f));
	Result *r = new Result();
	r->atomList.push_back({&a, {}});
	r->atomList[0].wp.ave = glm::vec3(1, 2, 3);
	r->atomList[0].wp.target = glm::vec3(NAN);
	r->transplantPositions(true);
	EXPECT_EQ(a.derivedPosition(), glm::vec3(0.f)) << "a NaN target leaves the atom";
	r->transplantPositions(false);
	EXPECT_EQ(a.derivedPosition(), glm::vec3(1, 2, 3));

	// The list is emptied so that the next transplant draws on the map alone.
	r->atomList.clear();
	WithPos wp;
	wp.samples = {glm::vec3(1, 0, 0), glm::vec3(2, 0, 0), glm::vec3(3, 0, 0)};
	// Here `ave` holds the sum of the samples, and 6 over three samples puts the atom at 2.
	wp.ave = glm::vec3(6, 0, 0);
	r->atomPositions[&b] = wp;
	r->transplantPositions(false);
	EXPECT_EQ(b.derivedPosition(), glm::vec3(2, 0, 0));
	r->destroy();
}

TEST(Calculator, ResultTaskGathersItsProducers)
{
	Task<Result, void *> sink([](Result) -> void * { return nullptr; }, "sink");
	// Ten is more than the four inputs given below, so the task stays short of its count and its
	// gathered input can be inspected.
	sink.needed = sink.expected = 10;
	auto *list = new std::vector<AtomWithPos>(2);
	sink.setInput(list);
	EXPECT_EQ(sink.input.atomList.size(), 2u);
	sink.setInput(Deviation{1.5f});
	sink.setInput(ActivationEnergy{2.f});
	// A NaN energy must not replace the highest one, 2, but it turns the deviation of 1.5 set
	// before into NaN.
	sink.setInput(ActivationEnergy{NAN});
	EXPECT_EQ(sink.input.highestEnergy, 2.f);
	EXPECT_TRUE(std::isnan(sink.input.deviation));
}
