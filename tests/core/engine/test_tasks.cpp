/*
 * Runs task graphs by hand on a single thread, with no pool. Calling a task runs its function,
 * passes the result to its followers and returns those that have become ready, which the test then
 * calls in turn. Tasks are made with new and free themselves, so a test must run each one to its
 * end and not touch it afterwards. Tracked counts the living tasks per type, which shows both
 * leaks and early frees. Links are made before anything runs, since they set how many signals a
 * follower needs and expects.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/engine/FailableTask.h"
#include "core/engine/Task.h"
#include "engine_test_helpers.h"

namespace
{
using IntTask = Tracked<Task<int, int>>;
using VoidTask = Tracked<Task<void *, void *>>;

// Checks after each test that no IntTask is left. Other task types have counters of their own,
// which the tests check themselves where it matters.
class TaskGraph : public ::testing::Test
{
protected:
	void SetUp() override { Tracked<Task<int, int>>::alive() = 0; }
	void TearDown() override
	{
		EXPECT_EQ(IntTask::alive().load(), 0) << "a task was not freed";
	}
};
}

TEST_F(TaskGraph, HeadRunsAtOnceReleasesFollowerAndFreesItself)
{
	auto *head = new IntTask([](int) { return 7; }, "head");
	auto *next = new IntTask([](int x) { return x * 3; }, "triple");
	int seen = 0;
	// Has a different type from the other two, so it is missing from the IntTask count.
	auto *last = new Tracked<Task<int, void *>>([&](int x) -> void * { seen = x; return nullptr; }, "last");
	head->follow_with(next);
	next->follow_with(last);

	ASSERT_TRUE(head->ready());
	EXPECT_EQ(head->needed, 0);
	EXPECT_EQ(head->expected, 0);
	EXPECT_FALSE(next->ready());

	std::vector<BaseTask *> list = (*head)();
	ASSERT_EQ(list.size(), 1u);
	EXPECT_EQ(list[0], next);
	// Two IntTasks were alive; head freed itself on running and next remains.
	EXPECT_EQ(IntTask::alive().load(), 1);
	EXPECT_EQ(next->input, 7);

	list = (*next)();
	ASSERT_EQ(list.size(), 1u);
	EXPECT_TRUE((*list[0])().empty());
	// The value went through the whole chain: 7 from head, tripled to 21 by next.
	EXPECT_EQ(seen, 21);
	EXPECT_EQ((Tracked<Task<int, void *>>::alive().load()), 0);
}

TEST_F(TaskGraph, FollowerOfTwoBecomesReadyOnSecondSignalOnly)
{
	auto *a = new IntTask([](int) { return 1; }, "a");
	auto *b = new IntTask([](int) { return 2; }, "b");
	auto *sum = new IntTask([](int x) { return x; }, "both");
	a->follow_with(sum);
	b->follow_with(sum);
	EXPECT_EQ(sum->needed, 2);
	EXPECT_EQ(sum->expected, 2);

	std::vector<BaseTask *> first = (*a)();
	// The first signal brings sum to one of two, so nothing is released yet and the value 1 waits
	// in its input until b overwrites it.
	EXPECT_TRUE(first.empty());
	EXPECT_FALSE(sum->ready());
	std::vector<BaseTask *> second = (*b)();
	ASSERT_EQ(second.size(), 1u);
	EXPECT_EQ(second[0], sum);
	EXPECT_EQ(sum->input, 2) << "the last producer's value is kept";
	(*sum)();
}

TEST_F(TaskGraph, PrioritiesAddUpAlongLinks)
{
	auto *h1 = new IntTask([](int) { return 0; }, "h1");
	auto *h2 = new IntTask([](int) { return 0; }, "h2");
	auto *h3 = new IntTask([](int) { return 0; }, "h3");
	auto *f = new IntTask([](int x) { return x; }, "f");
	auto *g = new IntTask([](int x) { return x; }, "g");
	h1->follow_with(f);
	h2->follow_with(f);
	f->follow_with(g);
	h3->must_complete_before(g);

	// A priority is one more than the sum of the predecessors' priorities. Here f gets 1 + 1 + 1 =
	// 3, and g gets 3 + 1 + 1 = 5, so a link that carries no data counts as well.
	EXPECT_EQ(h1->priority, 1);
	EXPECT_EQ(f->priority, 3);
	EXPECT_EQ(g->priority, 5);

	(*h1)();
	(*h2)();
	(*f)();
	// Of g's two predecessors h3 runs last, so g is released here and not by f.
	std::vector<BaseTask *> list = (*h3)();
	ASSERT_EQ(list.size(), 1u);
	(*g)();
}

TEST_F(TaskGraph, MustCompleteBeforeCarriesNoData)
{
	auto *head = new IntTask([](int) { return 99; }, "head");
	auto *other = new IntTask([](int x) { return x; }, "other");
	other->input = 5;
	head->must_complete_before(other);
	std::vector<BaseTask *> list = (*head)();
	ASSERT_EQ(list.size(), 1u);
	// The link delivers only a signal: the 5 set by hand survives and head's 99 is dropped.
	EXPECT_EQ(other->input, 5);
	(*other)();
}

TEST_F(TaskGraph, VoidInputTakesAnyPointer)
{
	// Static, so the lambda can reach it without a capture.
	static int target = 3;
	auto *head = new Tracked<Task<void *, int *>>([](void *) { return &target; }, "ptr");
	void *got = nullptr;
	auto *next = new VoidTask([&](void *p) { got = p; return p; }, "void");
	head->follow_with(next);
	std::vector<BaseTask *> list = (*head)();
	ASSERT_EQ(list.size(), 1u);
	(*next)();
	EXPECT_EQ(got, &target);
	EXPECT_EQ(VoidTask::alive().load(), 0);
}

TEST_F(TaskGraph, RunningBeforeReadyWarnsAndChangesNothing)
{
	auto *head = new IntTask([](int) { return 1; }, "head");
	auto *next = new IntTask([](int x) { return x; }, "next");
	head->follow_with(next);

	testing::internal::CaptureStdout();
	std::vector<BaseTask *> list = (*next)();
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_TRUE(list.empty());
	EXPECT_EQ(out, "Warning: running before ready\n");
	// The early call neither ran nor freed the task, so both can still be run in the proper order
	// below.
	EXPECT_EQ(IntTask::alive().load(), 2);

	(*head)();
	(*next)();
}

TEST_F(TaskGraph, FailedFailableTaskKeepsItsStateUntilItSucceeds)
{
	int tries = 0;
	// The task reports success through the flag: the first try leaves it false, the second sets it
	// true.
	auto *grab = new Tracked<FailableTask<int, int>>([&](int, bool *ok)
	{
		tries++;
		*ok = tries >= 2;
		return tries * 10;
	}, "grab");
	auto *next = new IntTask([](int x) { return x; }, "use");
	grab->follow_with(next);

	std::vector<BaseTask *> list = (*grab)();
	ASSERT_EQ(list.size(), 1u);
	// A single null entry marks the failed try, unlike the empty list of a task that merely
	// released nobody.
	EXPECT_EQ(list[0], nullptr);
	EXPECT_EQ(next->signals.load(), 0) << "no release function ran";
	EXPECT_EQ((Tracked<FailableTask<int, int>>::alive().load()), 1);

	list = (*grab)();
	ASSERT_EQ(list.size(), 1u);
	EXPECT_EQ(list[0], next);
	// The value comes from the second try, 2 * 10; the 10 of the failed one was not passed on.
	EXPECT_EQ(next->input, 20);
	EXPECT_EQ((Tracked<FailableTask<int, int>>::alive().load()), 0);
	(*next)();
}

// A join: one follow_with and two or_follow_with predecessors.
struct JoinCase
{
	// Becomes the name of the test case, so it may hold only letters, digits and underscores.
	const char *label;
	// How many of the two remaining predecessors signal between the join's release and its run, so
	// 0 to 2.
	int signalsBeforeRun;
};

class JoinFreeing : public TaskGraph, public ::testing::WithParamInterface<JoinCase>
{
};

TEST_P(JoinFreeing, JoinIsFreedOnlyOnceItHasRunAndHeardEveryone)
{
	using Join = Tracked<Task<void *, void *>>;
	// The fixture resets only the IntTask counter, so this one is cleared here.
	Join::alive() = 0;
	static int token = 0;
	auto make = [](const char *name)
	{ return new Tracked<Task<void *, int *>>([](void *) { return &token; }, name); };
	auto *p1 = make("p1");
	auto *p2 = make("p2");
	auto *p3 = make("p3");
	int runs = 0;
	auto *join = new Join([&](void *) -> void * { runs++; return nullptr; }, "join");
	p1->follow_with(join);
	p2->or_follow_with(join);
	p3->or_follow_with(join);
	// follow_with raises both counts, or_follow_with only the expected one. One signal is thus
	// enough to run, but three must arrive before the join can be freed.
	EXPECT_EQ(join->needed, 1);
	EXPECT_EQ(join->expected, 3);

	std::vector<BaseTask *> list = (*p1)();
	ASSERT_EQ(list.size(), 1u) << "ready after the first signal";
	EXPECT_EQ(list[0], join);

	Tracked<Task<void *, int *>> *rest[] = {p2, p3};
	int extra = GetParam().signalsBeforeRun;
	for (int i = 0; i < extra; i++)
	{
		// The join was already released by p1, so a further signal must not hand it out a second
		// time.
		EXPECT_TRUE((*rest[i])().empty());
	}
	EXPECT_EQ(Join::alive().load(), 1) << "freed before it ran";

	(*join)();
	EXPECT_EQ(runs, 1);
	// The predecessors left over signal after the run. With extra at 1, p2 has signalled already
	// and p3 is the one that frees the join; with extra at 2 the run itself does.
	for (int i = extra; i < 2; i++)
	{
		EXPECT_EQ(Join::alive().load(), 1) << "freed before its last signal";
		(*rest[i])();
	}
	EXPECT_EQ(Join::alive().load(), 0);
	EXPECT_EQ((Tracked<Task<void *, int *>>::alive().load()), 0);
}

INSTANTIATE_TEST_SUITE_P(Tasks, JoinFreeing, ::testing::Values(
    JoinCase{"RunsAfterFirstSignal", 0},
    JoinCase{"RunsAfterSecondSignal", 1},
    JoinCase{"RunsAfterEverySignal", 2}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(TaskGraph, ThrowingTaskDeliversItsFailureDownTheChain)
{
	using OutTask = Tracked<Task<Outcome, void *>>;
	auto *head = new IntTask([](int) -> int { throw std::runtime_error("Ring failed to close"); }, "head");
	// Takes its input from the failed task, so its function must be skipped while the failure
	// passes through it to the end.
	auto *middle = new IntTask([](int x) { ADD_FAILURE() << "ran on bad input"; return x; }, "middle");
	auto *good = new IntTask([](int) { return 4; }, "good");
	int cleanups = 0;
	auto *cleanup = new IntTask([&](int x) { cleanups++; return x; }, "cleanup");
	Outcome delivered;
	// An Outcome input receives the failure and its message along with the value, so this task
	// runs where one taking a plain int is skipped.
	auto *end = new OutTask([&](Outcome o) -> void * { delivered = o; return nullptr; }, "submit");

	head->follow_with(middle);
	head->must_complete_before(cleanup);
	middle->follow_with(end);
	good->follow_with(end);

	std::vector<BaseTask *> list = (*head)();
	ASSERT_EQ(list.size(), 2u) << "both followers still hear from it";
	for (BaseTask *t : list)
	{
		// Running middle passes the failure on, but end still needs good's signal, and cleanup has
		// no followers, so neither call may release anything.
		for (BaseTask *u : (*t)())
		{
			ADD_FAILURE() << "end ran too early: " << u->name;
		}
	}
	EXPECT_EQ(cleanups, 1) << "a wait-only follower still runs";
	list = (*good)();
	ASSERT_EQ(list.size(), 1u);
	(*list[0])();

	EXPECT_TRUE(delivered.failed);
	EXPECT_EQ(delivered.error, "Ring failed to close");
	// The failure came first and good's value second; neither wipes out the other.
	EXPECT_EQ(delivered.value, 4) << "the sound producer's value still arrives";
	EXPECT_EQ(OutTask::alive().load(), 0);
}

TEST_F(TaskGraph, ResourceCarriedByAFailedTaskStillReachesItsReturn)
{
	Resource resource;
	Resource *returned = nullptr;
	auto *grab = new Tracked<Task<void *, Resource *>>([&](void *) { return &resource; }, "grab");
	// Takes and returns the same resource type, which lets its input go on to the next task when
	// the function throws.
	auto *work = new Tracked<Task<Resource *, Resource *>>([](Resource *) -> Resource *
	{ throw std::runtime_error("Placement failed"); }, "work");
	auto *more = new Tracked<Task<Resource *, Resource *>>([](Resource *r) { r->uses++; return r; }, "more");
	auto *giveBack = new Tracked<Task<Resource *, void *>>([&](Resource *r) -> void *
	{ returned = r; return nullptr; }, "give back");
	grab->follow_with(work);
	work->follow_with(more);
	more->follow_with(giveBack);

	std::vector<BaseTask *> list = (*grab)();
	// The graph is a single chain, so each call releases exactly one task until the last returns
	// an empty list.
	while (!list.empty())
	{
		ASSERT_EQ(list.size(), 1u);
		list = (*list[0])();
	}
	EXPECT_EQ(returned, &resource);
	// The one use was counted by more, which ran after work had failed. A resource lost on the way
	// would not be handed back.
	EXPECT_EQ(resource.uses, 1) << "tasks that can use the resource still run";
	EXPECT_EQ((Tracked<Task<Resource *, Resource *>>::alive().load()), 0);
	EXPECT_EQ((Tracked<Task<Resource *, void *>>::alive().load()), 0);
}
