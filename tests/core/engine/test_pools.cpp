#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/engine/FailableTask.h"
#include "core/engine/Handler.h"
#include "core/engine/Task.h"
#include "core/engine/Tasks.h"
#include "engine_test_helpers.h"

using namespace std::chrono_literals;

namespace
{
BaseTask *prioritised(int priority, const std::string &name)
{
	BaseTask *t = new Task<int, int>([](int x) { return x; }, name);
	t->priority = priority;
	return t;
}

// Records the order in which tasks ran, from any worker.
class RunLog
{
public:
	void add(const std::string &s)
	{
		std::lock_guard<std::mutex> lock(_mutex);
		_names.push_back(s);
	}
	std::vector<std::string> names()
	{
		std::lock_guard<std::mutex> lock(_mutex);
		return _names;
	}

private:
	std::mutex _mutex;
	std::vector<std::string> _names;
};
}

TEST(Pools, TaskQueueTakesHighestPriorityThenNewestAmongEquals)
{
	Handler::TaskPool pool;
	EXPECT_EQ(pool.number_ready(), 0);
	BaseTask *first = prioritised(2, "first 2");
	BaseTask *five = prioritised(5, "5");
	BaseTask *second = prioritised(2, "second 2");
	pool.pushObject(first);
	pool.pushObject(five);
	pool.pushObject(second);
	EXPECT_EQ(pool.number_ready(), 3);

	std::vector<BaseTask *> taken;
	for (int i = 0; i < 3; i++)
	{
		BaseTask *t = nullptr;
		pool.acquireObject(t);
		taken.push_back(t);
	}
	EXPECT_EQ(taken, (std::vector<BaseTask *>{five, second, first}));
	EXPECT_EQ(pool.phore.readyCount.load(), 0);
	for (BaseTask *t : taken)
	{
		delete t;
	}
}

TEST(Pools, NonBlockingTakeKeepsTheCountSoBlockingTakeNeverReturnsNull)
{
	Handler::Pool<int *> pool;
	int a = 1, b = 2;
	pool.pushObject(&a);
	pool.pushObject(&b);

	int *got = nullptr;
	pool.acquireObjectIfAvailable(got);
	EXPECT_EQ(got, &a);
	EXPECT_EQ(pool.phore.readyCount.load(), 1);

	pool.acquireObject(got);
	EXPECT_EQ(got, &b);
	EXPECT_EQ(pool.phore.readyCount.load(), 0);

	// With nothing queued a blocking take waits for the next hand-in.
	int *late = nullptr;
	std::thread taker([&]() { pool.acquireObject(late); });
	std::this_thread::sleep_for(20ms);
	pool.pushObject(&a);
	ASSERT_TRUE(ends_within(5s, [&]() { taker.join(); }));
	EXPECT_EQ(late, &a);
}

TEST(Pools, MixedTakersNeverSeeNullWhileThePoolIsOpen)
{
	Handler::Pool<int *> pool;
	std::vector<int> items(4000);
	std::atomic<int> taken{0};
	std::atomic<int> nulls{0};
	const int total = static_cast<int>(items.size());

	auto blocking = [&]()
	{
		while (taken.load() < total)
		{
			int *t = nullptr;
			pool.acquireObject(t);
			if (t == nullptr)
			{
				if (!pool.finishing)
				{
					nulls++;
				}
				return;
			}
			taken++;
		}
	};
	auto trying = [&]()
	{
		while (taken.load() < total)
		{
			int *t = nullptr;
			pool.acquireObjectIfAvailable(t);
			if (t != nullptr)
			{
				taken++;
			}
			else
			{
				std::this_thread::yield();
			}
		}
	};

	bool ended = ends_within(20s, [&]()
	{
		std::vector<std::thread> threads;
		threads.emplace_back(blocking);
		threads.emplace_back(blocking);
		threads.emplace_back(trying);
		threads.emplace_back(trying);
		for (int &i : items)
		{
			pool.pushObject(&i);
		}
		while (taken.load() < total)
		{
			std::this_thread::yield();
		}
		// Wake any blocking taker still waiting.
		for (int i = 0; i < 2; i++)
		{
			pool.pushObject(&items[0]);
		}
		for (auto &t : threads)
		{
			t.join();
		}
	});
	ASSERT_TRUE(ended);
	EXPECT_EQ(nulls.load(), 0);
}

TEST(Pools, TryTakeWhileAnotherThreadHoldsTheLockReturnsNull)
{
	Handler::Pool<int *> pool;
	int a = 0;
	pool.pushObject(&a);
	std::mutex step;
	std::condition_variable cv;
	bool held = false, release = false;
	std::thread holder([&]()
	{
		pool.phore.lock();
		{
			std::unique_lock<std::mutex> lk(step);
			held = true;
			cv.notify_all();
			cv.wait_for(lk, 5s, [&]() { return release; });
		}
		pool.phore.unlock();
	});
	{
		std::unique_lock<std::mutex> lk(step);
		cv.wait_for(lk, 5s, [&]() { return held; });
	}
	int *got = &a;
	EXPECT_TRUE(ends_within(2s, [&]() { pool.acquireObjectIfAvailable(got); }));
	EXPECT_EQ(got, nullptr);
	{
		std::lock_guard<std::mutex> lk(step);
		release = true;
		cv.notify_all();
	}
	holder.join();
	pool.acquireObjectIfAvailable(got);
	EXPECT_EQ(got, &a);
}

TEST(Pools, ExpectantTakeReturnsNullOnlyWhenNothingIsExpected)
{
	Handler::ExpectantPool<int *> pool;
	int *got = nullptr;
	ASSERT_TRUE(ends_within(2s, [&]() { pool.acquireObjectOrNull(got); }));
	EXPECT_EQ(got, nullptr);
	EXPECT_EQ(pool.phore.readyCount.load(), 0);

	int result = 5;
	pool.phore.expect_one();
	std::atomic<bool> returned{false};
	std::thread taker([&]()
	{
		pool.acquireObjectOrNull(got);
		returned = true;
	});
	std::this_thread::sleep_for(30ms);
	EXPECT_FALSE(returned.load()) << "must wait for the expected result";
	pool.pushObject(&result);
	pool.phore.one_arrived();
	ASSERT_TRUE(ends_within(5s, [&]() { taker.join(); }));
	EXPECT_EQ(got, &result);

	// Every taker waiting on the last expected result is released.
	pool.phore.expect_one();
	std::vector<std::thread> takers;
	std::atomic<int> nulls{0};
	for (int i = 0; i < 3; i++)
	{
		takers.emplace_back([&]()
		{
			int *r = nullptr;
			pool.acquireObjectOrNull(r);
			if (!r) nulls++;
		});
	}
	std::this_thread::sleep_for(20ms);
	pool.phore.expect_one_fewer();
	ASSERT_TRUE(ends_within(5s, [&]() { for (auto &t : takers) t.join(); }));
	EXPECT_EQ(nulls.load(), 3);
}

TEST(Pools, FinishEndsJoinsAndForgetsEveryIdleWorker)
{
	Tasks tasks;
	tasks.prepare_threads(4);
	EXPECT_EQ(tasks.taskPool.threads.size(), 4u);
	EXPECT_EQ(tasks.taskPool.workers[0]->type(), "Generic Task Worker");
	ASSERT_TRUE(ends_within(10s, [&]() { tasks.taskPool.finish(); }));
	EXPECT_TRUE(tasks.taskPool.threads.empty());
	EXPECT_TRUE(tasks.taskPool.workers.empty());
	EXPECT_FALSE(tasks.taskPool.finishing.load());
	EXPECT_EQ(tasks.taskPool.phore.readyCount.load(), 0);

	// The pool takes new workers after cleanup.
	Countdown ran;
	tasks.prepare_threads(2);
	tasks.addTask(new Task<int, int>([&](int) { ran.arrive(); return 0; }, "again"));
	EXPECT_TRUE(ran.waitFor(1));
	ASSERT_TRUE(ends_within(10s, [&]() { tasks.taskPool.finish(); }));
}

TEST(Pools, ExecutorDestroyedWithoutFinishStillEndsItsWorkers)
{
	EXPECT_TRUE(ends_within(10s, []()
	{
		Tasks tasks;
		tasks.prepare_threads(3);
	}));
}

TEST(Pools, ExecuteQueuesOnlyReadyFollowers)
{
	Tasks tasks;
	auto *head = new Task<int, int>([](int) { return 1; }, "head");
	auto *readyNext = new Task<int, int>([](int x) { return x; }, "ready");
	auto *waiting = new Task<int, int>([](int x) { return x; }, "waiting");
	auto *other = new Task<int, int>([](int) { return 2; }, "other");
	head->follow_with(readyNext);
	head->follow_with(waiting);
	other->follow_with(waiting);

	tasks.executeTask(head);
	ASSERT_EQ(tasks.taskPool.queue.size(), 1u);
	EXPECT_EQ(tasks.taskPool.queue.front(), readyNext);
	EXPECT_EQ(tasks.taskPool.number_ready(), 1);

	BaseTask *t = nullptr;
	tasks.taskPool.acquireObject(t);
	tasks.executeTask(t);
	tasks.executeTask(other);
	tasks.taskPool.acquireObject(t);
	EXPECT_EQ(t, waiting);
	tasks.executeTask(t);
	EXPECT_TRUE(tasks.taskPool.queue.empty());
}

TEST(Pools, OneWorkerFinishesChainsUnderWayBeforeNewHeads)
{
	Tasks tasks;
	RunLog log;
	Countdown done;
	const int chains = 4;
	for (int c = 0; c < chains; c++)
	{
		std::string id = std::to_string(c);
		auto *head = new Task<int, int>([&, id](int) { log.add("h" + id); return 1; }, "head");
		auto *mid = new Task<int, std::string>([&, id](int) { log.add("m" + id); return id; }, "mid");
		auto *end = new Task<std::string, void *>([&](std::string s) -> void *
		{ log.add("e" + s); done.arrive(); return nullptr; }, "end");
		head->follow_with(mid);
		mid->follow_with(end);
		tasks.addTask(head);
	}
	tasks.prepare_threads(1);
	ASSERT_TRUE(done.waitFor(chains));
	tasks.taskPool.finish();

	// The newest head stands first among equals; each chain then runs through.
	EXPECT_EQ(log.names(), (std::vector<std::string>{
	    "h3", "m3", "e3", "h2", "m2", "e2", "h1", "m1", "e1", "h0", "m0", "e0"}));
}

TEST(Pools, FailableTaskRetriesOnWorkersUntilItsResourceIsFree)
{
	Tasks tasks;
	tasks.prepare_threads(2);
	Handler::Pool<int *> resources;
	int resource = 42;
	std::atomic<int> attempts{0};
	std::atomic<int> followerRuns{0};
	Countdown done;

	auto *grab = new FailableTask<void *, int *>([&](void *, bool *ok) -> int *
	{
		attempts++;
		int *r = nullptr;
		resources.acquireObjectIfAvailable(r);
		*ok = (r != nullptr);
		return r;
	}, "grab resource");
	auto *use = new Task<int *, void *>([&](int *r) -> void *
	{
		followerRuns++;
		resources.pushObject(r);
		done.arrive();
		return nullptr;
	}, "use resource");
	grab->follow_with(use);
	tasks.addTask(grab);

	// A busy machine may start the workers late: the resource comes only
	// once a worker has tried and failed to take it.
	auto until = std::chrono::steady_clock::now() + 10s;
	while (attempts.load() == 0 && std::chrono::steady_clock::now() < until)
	{
		std::this_thread::sleep_for(1ms);
	}
	ASSERT_GE(attempts.load(), 1);
	EXPECT_EQ(done.count(), 0);
	resources.pushObject(&resource);
	ASSERT_TRUE(done.waitFor(1));
	tasks.taskPool.finish();
	EXPECT_GE(attempts.load(), 2);
	EXPECT_EQ(followerRuns.load(), 1);
}

TEST(Pools, ThrowingTaskOnAWorkerDeliversFailureAndPoolCarriesOn)
{
	Tasks tasks;
	tasks.prepare_threads(2);
	Countdown delivered;
	std::mutex m;
	std::vector<Outcome> outcomes;

	for (int i = 0; i < 20; i++)
	{
		auto *calc = new Task<int, int>([i](int) -> int
		{
			if (i % 4 == 0) throw std::runtime_error("Bad input " + std::to_string(i));
			return i;
		}, "calc");
		auto *submit = new Task<Outcome, void *>([&](Outcome o) -> void *
		{
			std::lock_guard<std::mutex> lock(m);
			outcomes.push_back(o);
			delivered.arrive();
			return nullptr;
		}, "submit");
		calc->follow_with(submit);
		tasks.addTask(calc);
	}
	ASSERT_TRUE(delivered.waitFor(20));
	tasks.taskPool.finish();

	int failed = 0;
	for (const Outcome &o : outcomes)
	{
		if (o.failed)
		{
			failed++;
			EXPECT_EQ(o.error.rfind("Bad input ", 0), 0u);
			EXPECT_EQ(o.value % 4, 0);
		}
	}
	EXPECT_EQ(failed, 5);
}

// Tasks that wait (up to 5 s) for `size` of them to have started; `met`
// counts those that saw everyone arrive.
struct Meeting
{
	explicit Meeting(int size) : size(size) {}

	int attend(int x)
	{
		started++;
		auto until = std::chrono::steady_clock::now() + 5s;
		while (started.load() < size && std::chrono::steady_clock::now() < until)
		{
			std::this_thread::yield();
		}
		if (started.load() == size)
		{
			met++;
		}
		done.arrive();
		return x;
	}

	const int size;
	std::atomic<int> started{0};
	std::atomic<int> met{0};
	Countdown done;
};

// A worker keeps one of the followers its run released and leaves the other
// in its lane. Here each follower waits for the other to start, so they
// meet only if an idle worker takes the one left behind.
TEST(Pools, FollowerLeftBehindByABusyWorkerIsTakenByAnIdleOne)
{
	Tasks tasks;
	tasks.prepare_threads(2);
	Meeting meeting(2);
	auto meet = [&](int x) { return meeting.attend(x); };
	auto *head = new Task<int, int>([](int) { return 1; }, "head");
	auto *a = new Task<int, int>(meet, "a");
	auto *b = new Task<int, int>(meet, "b");
	head->follow_with(a);
	head->follow_with(b);
	tasks.addTask(head);
	ASSERT_TRUE(meeting.done.waitFor(2, 10s));
	tasks.taskPool.finish();
	EXPECT_EQ(meeting.met.load(), 2);
}

// Heads waiting before the workers start are claimed several at a time, the
// rest kept in the claiming worker's lane. That worker runs the newest head
// first, which here waits for every other head: they run only if the other
// worker takes them from that lane.
TEST(Pools, HeadsClaimedTogetherByABusyWorkerAreTakenByAnIdleOne)
{
	const int others = 12;
	Countdown ran;
	Tasks tasks;
	for (int i = 0; i < others; i++)
	{
		tasks.addTask(new Task<int, int>([&](int x) { ran.arrive(); return x; }, "other"));
	}
	bool allRan = false;
	tasks.addTask(new Task<int, int>([&](int x)
	{
		allRan = ran.waitFor(others, 10s);
		return x;
	}, "waiting"));
	tasks.prepare_threads(2);
	ASSERT_TRUE(ran.waitFor(others, 10s));
	tasks.taskPool.finish();
	EXPECT_TRUE(allRan);
}

// Tasks that can only finish together, arriving while every worker sleeps:
// each must still reach a worker of its own, whether they are handed in one
// by one from outside or released at once by one head (and so wait in that
// worker's lane).
TEST(Pools, SleepingWorkersAllWakeForTasksThatMustRunTogether)
{
	const int workers = 4;
	for (bool fromOneHead : {false, true})
	{
		SCOPED_TRACE(fromOneHead ? "followers of one head" : "heads from outside");
		Tasks tasks;
		tasks.prepare_threads(workers);
		// Long enough for every worker to stop spinning and sleep.
		std::this_thread::sleep_for(100ms);

		Meeting together(workers);
		auto meet = [&](int x) { return together.attend(x); };
		std::vector<Task<int, int> *> meeting;
		for (int i = 0; i < workers; i++)
		{
			meeting.push_back(new Task<int, int>(meet, "meet"));
		}
		if (fromOneHead)
		{
			auto *head = new Task<int, int>([](int) { return 1; }, "head");
			for (Task<int, int> *t : meeting)
			{
				head->follow_with(t);
			}
			tasks.addTask(head);
		}
		else
		{
			for (Task<int, int> *t : meeting)
			{
				tasks.addTask(t);
			}
		}
		ASSERT_TRUE(together.done.waitFor(workers, 10s));
		tasks.taskPool.finish();
		EXPECT_EQ(together.met.load(), workers);
	}
}

// The same tasks that can only finish together, handed in over and over
// while the workers are still looking for work: two lookers that each take
// one must not both leave the rest for the other to pass on.
TEST(Pools, LookersThatTakeTasksTogetherStillWakeSleepersForTheRest)
{
	const int workers = 4;
	Tasks tasks;
	tasks.prepare_threads(workers);
	std::mt19937 random(7);
	for (int round = 0; round < 300; round++)
	{
		SCOPED_TRACE("round " + std::to_string(round));
		// workers woken by the last round are looking, or falling asleep
		std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
		Meeting together(workers);
		auto meet = [&](int x) { return together.attend(x); };
		for (int i = 0; i < workers; i++)
		{
			tasks.addTask(new Task<int, int>(meet, "meet"));
		}
		ASSERT_TRUE(together.done.waitFor(workers, 10s));
		ASSERT_EQ(together.met.load(), workers);
	}
	tasks.taskPool.finish();
}

// Thousands of small graphs, each with a join, a must_complete_before and a
// result that gathers from several producers at once, on eight workers.
// Tasks still queued when the pool ends are freed, and with them every
// follower only they would have released: a chain's later tasks, a join of
// two dropped tasks, and a join that has run and waits for a dropped task's
// signal. A follower that also waits for a task outside the pool is left to
// it. Without workers the pool frees them as it goes; with workers, at
// finish, after the worker busy at that moment has ended.
TEST(Pools, TasksDroppedAtTheEndAreFreedWithTheirFollowers)
{
	using Counted = Tracked<Task<int, int>>;
	using Producer = Tracked<Task<int, int *>>;
	using Either = Tracked<Task<void *, int>>;
	for (int workers : {0, 1})
	{
		SCOPED_TRACE(workers == 0 ? "no workers" : "one busy worker");
		ASSERT_EQ(Counted::alive().load(), 0);
		auto *outside = new Counted([](int) { return 1; }, "outside");
		auto *shared = new Counted([](int x) { return x; }, "shared");
		outside->follow_with(shared);
		{
			std::mutex mutex;
			std::condition_variable cv;
			bool release = false;
			bool started = false;
			Tasks tasks;
			if (workers > 0)
			{
				tasks.prepare_threads(1);
				tasks.addTask(new Counted([&](int)
				{
					std::unique_lock<std::mutex> lock(mutex);
					started = true;
					cv.notify_all();
					cv.wait(lock, [&]() { return release; });
					return 0;
				}, "busy"));
				std::unique_lock<std::mutex> lock(mutex);
				ASSERT_TRUE(cv.wait_for(lock, 5s, [&]() { return started; }));
			}

			// head -> a -> b, and a join of head and other.
			auto *head = new Counted([](int) { return 1; }, "head");
			auto *a = new Counted([](int x) { return x; }, "a");
			auto *b = new Counted([](int x) { return x; }, "b");
			auto *other = new Counted([](int) { return 2; }, "other");
			auto *both = new Counted([](int x) { return x; }, "both");
			head->follow_with(a);
			a->follow_with(b);
			head->follow_with(both);
			other->follow_with(both);
			head->follow_with(shared);

			// A join that runs after the first of two and then waits for
			// the other, which is dropped.
			auto *first = new Producer([](int) { static int z; return &z; }, "first");
			auto *late = new Producer([](int) { static int z; return &z; }, "late");
			auto *either = new Either([](void *) { return 0; }, "either");
			first->follow_with(either);
			late->or_follow_with(either);
			tasks.executeTask(first);
			if (workers == 0)
			{
				BaseTask *t = nullptr;
				tasks.taskPool.acquireObject(t);
				ASSERT_EQ(t, either);
				tasks.executeTask(either);
				EXPECT_EQ(Either::alive().load(), 1) << "the join waits";
			}

			tasks.addTask(head);
			tasks.addTask(other);
			tasks.addTask(late);
			if (workers > 0)
			{
				std::thread releaser([&]()
				{
					std::this_thread::sleep_for(50ms);
					std::lock_guard<std::mutex> lock(mutex);
					release = true;
					cv.notify_all();
				});
				tasks.taskPool.finish();
				releaser.join();
			}
		}
		EXPECT_EQ(Counted::alive().load(), 2) << "only outside and shared are left";
		EXPECT_EQ(Producer::alive().load(), 0);
		EXPECT_EQ(Either::alive().load(), 0);
		// The follower left alone still takes its other input.
		std::vector<BaseTask *> list = (*outside)();
		EXPECT_TRUE(list.empty()) << "head's signal never comes";
		EXPECT_EQ(shared->input, 1);
		delete shared;
		EXPECT_EQ(Counted::alive().load(), 0);
	}
}

TEST(Pools, ThousandsOfChainsOnEightWorkersEndCleanly)
{
	using Counted = Tracked<Task<int, int>>;
	using Gather = Tracked<Task<Outcome, void *>>;
	using Join = Tracked<Task<void *, void *>>;
	Counted::alive() = 0;
	Gather::alive() = 0;
	Join::alive() = 0;

	const int chains = 3000;
	std::atomic<long> sum{0};
	std::atomic<int> joins{0};
	Countdown finished;
	{
		Tasks tasks;
		tasks.prepare_threads(8);
		std::vector<BaseTask *> heads;
		for (int c = 0; c < chains; c++)
		{
			auto *head = new Counted([c](int) { return c; }, "head");
			auto *a = new Counted([](int x) { return x; }, "a");
			auto *b = new Counted([](int x) { return 2 * x; }, "b");
			auto *gather = new Gather([&](Outcome o) -> void *
			{
				sum += o.value;
				finished.arrive();
				return nullptr;
			}, "gather");
			auto *join = new Join([&](void *) -> void * { joins++; return nullptr; }, "join");
			auto *pa = new Tracked<Task<int, int *>>([](int) { static int z; return &z; }, "pa");
			auto *pb = new Tracked<Task<int, int *>>([](int) { static int z; return &z; }, "pb");

			head->follow_with(a);
			head->follow_with(b);
			a->follow_with(gather);
			b->follow_with(gather);
			head->must_complete_before(pa);
			head->must_complete_before(pb);
			pa->follow_with(join);
			pb->or_follow_with(join);
			heads.push_back(head);
		}
		for (BaseTask *h : heads)
		{
			tasks.addTask(h);
		}
		ASSERT_TRUE(finished.waitFor(chains, 30s));
		ASSERT_TRUE(ends_within(30s, [&]() { tasks.taskPool.finish(); }));
		EXPECT_TRUE(tasks.taskPool.threads.empty());
	}

	EXPECT_EQ(sum.load(), 3L * chains * (chains - 1) / 2);
	EXPECT_EQ(joins.load(), chains);
	EXPECT_EQ(Counted::alive().load(), 0);
	EXPECT_EQ(Gather::alive().load(), 0);
	EXPECT_EQ(Join::alive().load(), 0);
	EXPECT_EQ((Tracked<Task<int, int *>>::alive().load()), 0);
}

// Workers may put off waking a result taker while they are busy; the taker
// must still get a result that is queued, not wait for the worker's next
// idle moment.
TEST(Pools, ResultTakerGetsAResultWhileTheWorkerThatHandedItInStaysBusy)
{
	Handler::ExpectantPool<int *> results;
	results.phore.expect_one();
	results.phore.expect_one();
	int first = 1;
	int second = 2;
	std::atomic<bool> longTaskDone{false};

	Tasks tasks;
	tasks.prepare_threads(1);
	int *got = nullptr;
	std::chrono::steady_clock::time_point gotAt;
	std::thread taker([&]()
	{
		results.acquireObjectOrNull(got);
		gotAt = std::chrono::steady_clock::now();
	});
	std::this_thread::sleep_for(20ms);

	// The only worker hands in a result and then runs a long task.
	auto *hand = new Task<int, int>([&](int) { results.arrive(&first); return 0; }, "hand in");
	auto *busy = new Task<int, int>([&](int)
	{
		std::this_thread::sleep_for(1500ms);
		longTaskDone = true;
		results.arrive(&second);
		return 0;
	}, "long");
	hand->follow_with(busy);
	const auto start = std::chrono::steady_clock::now();
	tasks.addTask(hand);

	ASSERT_TRUE(ends_within(5s, [&]() { taker.join(); }));
	EXPECT_EQ(got, &first);
	EXPECT_LT(gotAt - start, 1000ms) << "the taker waited for the worker's long task";
	int *next = nullptr;
	ASSERT_TRUE(ends_within(5s, [&]() { results.acquireObjectOrNull(next); }));
	EXPECT_EQ(next, &second);
	EXPECT_TRUE(longTaskDone.load());
	results.acquireObjectOrNull(next);
	EXPECT_EQ(next, nullptr);
	tasks.taskPool.finish();
}

// Results handed in by several busy workers at once, in bursts that fill
// the put-off batch and in gaps where the workers run dry, all reach a
// taker that waits for each, and the take ends once nothing is expected.
TEST(Pools, EveryResultFromBusyWorkersReachesAWaitingTaker)
{
	Handler::ExpectantPool<int *> results;
	const int jobs = 2000;
	std::vector<int> values(jobs);
	for (int j = 0; j < jobs; j++)
	{
		values[j] = j;
		results.phore.expect_one();
	}

	Tasks tasks;
	tasks.prepare_threads(4);
	long sum = 0;
	int count = 0;
	std::thread taker([&]()
	{
		int *r = nullptr;
		while (results.acquireObjectOrNull(r), r != nullptr)
		{
			sum += *r;
			count++;
		}
	});
	for (int j = 0; j < jobs; j++)
	{
		auto *t = new Task<int, int>([&results, &values, j](int)
		{
			results.arrive(&values[j]);
			return 0;
		}, "hand in");
		tasks.addTask(t);
		if (j % 500 == 499)
		{
			// Let the workers run dry now and then.
			std::this_thread::sleep_for(5ms);
		}
	}
	ASSERT_TRUE(ends_within(10s, [&]() { taker.join(); }));
	EXPECT_EQ(count, jobs);
	EXPECT_EQ(sum, static_cast<long>(jobs) * (jobs - 1) / 2);
	tasks.taskPool.finish();
}
