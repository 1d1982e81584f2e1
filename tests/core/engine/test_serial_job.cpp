/*
 * Exercises SerialJob with a small worker and a responder that logs its reports as strings, so the
 * order of events can be compared as plain text. A test builds Items and gives the job pointers to
 * them; run() then applies the settings, queues the objects and starts the threads. The worker
 * marks the items it handles while the responder logs what it is told. Tests wait on a Countdown
 * or a Gate and usually destroy the job before reading the log, because workers may still report
 * until then. Items, gates and responders belong to the test and must outlive the job.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/engine/SerialJob.h"
#include "core/engine/SerialJobResponder.h"
#include "core/engine/ThreadWorksOnObject.h"
#include "engine_test_helpers.h"

using namespace std::chrono_literals;

namespace
{
// Holds a worker inside its work until the test lets it go.
class Gate
{
public:
	// Arrival is counted before blocking, so a test waiting on entered knows that the worker is
	// inside its work. Once the gate is open it stays open, and later callers pass straight
	// through.
	void pass()
	{
		entered.arrive();
		std::unique_lock<std::mutex> lock(_mutex);
		// The condition covers both a spurious wake-up and a gate opened before the worker got
		// here; a bare wait would sleep through the latter.
		_cv.wait(lock, [this]() { return _open; });
	}

	void open()
	{
		std::lock_guard<std::mutex> lock(_mutex);
		_open = true;
		_cv.notify_all();
	}

	Countdown entered;

private:
	std::mutex _mutex;
	std::condition_variable _cv;
	bool _open = false;
};

// An object of a test job; what the worker does with it is set per item.
struct Item
{
	explicit Item(int id) : id(id) {}

	int id;
	// The plain fields are read by workers without a lock, so a test sets them before the item is
	// queued.
	bool fails = false;
	bool declines = false;
	Gate *gate = nullptr;

	// Atomic because a worker writes these while the test thread may read them. The -1 values mean
	// that no worker has got to the item, since worker numbers start at 0.
	std::atomic<int> handled{0};
	std::atomic<int> byWorker{-1};
	std::atomic<int> jobType{-1};
};

class TestWorker : public ThreadWorksOnObject<TestWorker, Item *>
{
public:
	using ThreadWorksOnObject::ThreadWorksOnObject;

	std::string type() override { return "Test worker"; }

	// Declining returns before workOnObject is called, so such an item leaves no trace in the
	// responder's log. Returning true tells the pool loop that the object was taken.
	bool doJob(Item *item)
	{
		if (item->declines)
		{
			return false;
		}
		workOnObject(item, [this, item]()
		{
			if (item->gate != nullptr)
			{
				item->gate->pass();
			}
			item->byWorker = number();
			item->jobType = jobType();
			item->handled++;
			// Thrown last, so a failing item has already been marked with its worker, job type and
			// count.
			if (item->fails)
			{
				throw std::runtime_error("item " + std::to_string(item->id) + " failed");
			}
		});
		return true;
	}
};

using TestJob = SerialJob<Item *, TestWorker>;

// Writes down every report in the order it arrives, from any worker.
class RecordingResponder : public SerialJobResponder<Item *>
{
public:
	void attachObject(Item *item) override { add("attach " + std::to_string(item->id)); }
	void detachObject(Item *item) override { add("detach " + std::to_string(item->id)); }

	void updateObject(Item *item, int worker) override
	{
		// A null item is how the job says that this worker has become idle.
		if (item == nullptr)
		{
			add("idle " + std::to_string(worker));
		}
		else
		{
			add("start " + std::to_string(item->id) + " on " + std::to_string(worker));
		}
	}

	void finishedObjects() override
	{
		// Logged before the countdown is released, so a test woken by finished finds the entry in
		// events().
		add("finished");
		finished.arrive();
	}

	// Returns a copy made under the lock, which the caller can walk while workers go on reporting.
	std::vector<std::string> events()
	{
		std::lock_guard<std::mutex> lock(_mutex);
		return _events;
	}

	Countdown finished;

private:
	void add(const std::string &s)
	{
		std::lock_guard<std::mutex> lock(_mutex);
		_events.push_back(s);
	}

	std::mutex _mutex;
	std::vector<std::string> _events;
};

// Item holds atomics and so can be neither copied nor moved. A deque builds each one in place and
// does not shift the others as it grows, where a vector would have to relocate them. Ids start at
// 1, so item 2 sits at index 1.
std::deque<Item> numberedItems(int n)
{
	std::deque<Item> items;
	for (int i = 1; i <= n; i++)
	{
		items.emplace_back(i);
	}
	return items;
}

std::vector<Item *> pointersTo(std::deque<Item> &items)
{
	std::vector<Item *> list;
	for (Item &item : items)
	{
		list.push_back(&item);
	}
	return list;
}

// The order a driving scene follows.
void run(TestJob &job)
{
	// Settings come first because a derived job may fill its objects there, and the loop below
	// reads that list. Threads start last, so the queue is already complete when the first worker
	// looks at it.
	job.settings();
	for (Item *item : job.objects)
	{
		job.pool().pushObject(item);
	}
	job.prepareThreads();
}

// Destroys the job, failing instead of hanging when its workers do not end.
void destroyWithin(std::chrono::milliseconds limit, TestJob *job)
{
	// The job is gone after this call, so anything wanted from it must be read beforehand.
	EXPECT_TRUE(ends_within(limit, [job]() { delete job; }));
}

long countOf(const std::vector<std::string> &events, const std::string &e)
{
	return std::count(events.begin(), events.end(), e);
}
}

TEST(SerialJob, WithoutObjectsTwoWorkersWaitUntilTheJobIsDestroyed)
{
	RecordingResponder responder;
	TestJob *job = new TestJob(&responder);
	EXPECT_EQ(job->pool().phore.name, "main pool");
	EXPECT_EQ(job->threadCount, 1);
	EXPECT_EQ(job->finishedCount, 0);
	EXPECT_EQ(job->responder, &responder);

	job->threadCount = 2;
	run(*job);
	EXPECT_EQ(job->pool().threads.size(), 2u);
	EXPECT_EQ(job->pool().workers.size(), 2u);
	// Gives both workers time to start waiting on the empty queue, so that destroying the job has
	// to wake them.
	std::this_thread::sleep_for(20ms);

	destroyWithin(5s, job);
	EXPECT_TRUE(responder.events().empty());
}

TEST(SerialJob, OneWorkerTakesObjectsInQueueOrderAndReportsTheEndAfterTheLast)
{
	std::deque<Item> items = numberedItems(3);
	RecordingResponder responder;
	TestJob *job = new TestJob(&responder);
	job->jobType = kelvo::ExtractExisting;
	job->objects = pointersTo(items);
	run(*job);

	ASSERT_TRUE(responder.finished.waitFor(1));
	// The last detach is reported after the end, so being told of the end is not enough: the log
	// is complete only once the workers have stopped.
	destroyWithin(5s, job);

	// One worker makes the whole order predictable. The third item shows the end falling between
	// the worker going idle and the detach.
	std::vector<std::string> expected = {
	    "attach 1", "start 1 on 0", "idle 0", "detach 1",
	    "attach 2", "start 2 on 0", "idle 0", "detach 2",
	    "attach 3", "start 3 on 0", "idle 0", "finished", "detach 3",
	};
	EXPECT_EQ(responder.events(), expected);
	for (Item &item : items)
	{
		EXPECT_EQ(item.handled, 1) << "item " << item.id;
		EXPECT_EQ(item.jobType, kelvo::ExtractExisting) << "item " << item.id;
	}
}

TEST(SerialJob, WorkersAreNumberedFromZeroBeforeTheyStart)
{
	for (int count : {1, 2, 5})
	{
		// As many items as workers: with each worker held at the gate on one item, none can take a
		// second and leave another worker without any.
		std::deque<Item> items = numberedItems(count);
		// Each worker is held on one item, so every worker reports once.
		Gate gate;
		for (Item &item : items)
		{
			item.gate = &gate;
		}
		RecordingResponder responder;
		TestJob *job = new TestJob(&responder);
		job->threadCount = count;
		job->jobType = kelvo::RefineModelFlagged;
		job->objects = pointersTo(items);
		run(*job);

		std::vector<int> numbers;
		for (ThreadWorker *w : job->pool().workers)
		{
			auto *worker = dynamic_cast<TestWorker *>(w);
			if (worker == nullptr)
			{
				ADD_FAILURE() << "not a test worker";
				continue;
			}
			EXPECT_EQ(worker->type(), "Test worker");
			EXPECT_EQ(worker->job(), job);
			numbers.push_back(worker->number());
		}
		std::vector<int> expected;
		for (int i = 0; i < count; i++)
		{
			expected.push_back(i);
		}
		EXPECT_EQ(numbers, expected) << count << " workers";

		// Opening the gate earlier would let a quick worker take two items.
		EXPECT_TRUE(gate.entered.waitFor(count));
		gate.open();
		ASSERT_TRUE(responder.finished.waitFor(1));
		destroyWithin(5s, job);

		std::vector<int> seen;
		for (Item &item : items)
		{
			seen.push_back(item.byWorker);
			EXPECT_EQ(item.jobType, kelvo::RefineModelFlagged);
		}
		// Which worker gets which item is up to the scheduler, so the numbers are sorted first;
		// five workers must give 0 to 4 without gaps or repeats.
		std::sort(seen.begin(), seen.end());
		EXPECT_EQ(seen, expected) << count << " workers";
	}
}

TEST(SerialJob, ManyWorkersDoEveryObjectOnceAndOneReportsTheEnd)
{
	const int n = 200;
	std::deque<Item> items = numberedItems(n);
	RecordingResponder responder;
	TestJob *job = new TestJob(&responder);
	job->threadCount = 4;
	job->objects = pointersTo(items);
	run(*job);

	ASSERT_TRUE(responder.finished.waitFor(1));
	EXPECT_EQ(job->finishedCount, n);
	destroyWithin(5s, job);

	std::vector<std::string> events = responder.events();
	EXPECT_EQ(countOf(events, "finished"), 1);
	// The end is reported only once every worker is idle again.
	auto end = std::find(events.begin(), events.end(), "finished");
	long idleBefore = 0;
	for (auto it = events.begin(); it != end; ++it)
	{
		// Searching backwards from position 0 can match only at the start, so this is a prefix
		// test that adds 1 for each idle report.
		idleBefore += (it->rfind("idle ", 0) == 0);
	}
	EXPECT_EQ(idleBefore, n);

	int byFirst = 0;
	for (Item &item : items)
	{
		EXPECT_EQ(item.handled, 1) << "item " << item.id;
		ASSERT_GE(item.byWorker, 0);
		ASSERT_LT(item.byWorker, 4);
		if (item.byWorker == 0)
		{
			byFirst++;
			EXPECT_EQ(countOf(events, "attach " + std::to_string(item.id)), 1);
			EXPECT_EQ(countOf(events, "detach " + std::to_string(item.id)), 1);
		}
	}
	// Only worker 0 shows its objects.
	long attaches = std::count_if(events.begin(), events.end(),
	                              [](const std::string &e) { return e.rfind("attach ", 0) == 0; });
	// Each of worker 0's items was found attached once above, so equal totals leave no attach
	// report for the other workers' items.
	EXPECT_EQ(attaches, byFirst);

	// Each worker starts one object and is idle again before the next.
	std::map<std::string, bool> busy;
	// Reports from four workers are interleaved, so the state is kept per worker. A worker not yet
	// in the map starts out as not busy.
	for (const std::string &e : events)
	{
		if (e.rfind("start ", 0) == 0)
		{
			// The worker is what follows the last space: "start 12 on 3" gives "3", the same key
			// that "idle 3" gives below.
			std::string worker = e.substr(e.rfind(' ') + 1);
			EXPECT_FALSE(busy[worker]) << "worker " << worker;
			busy[worker] = true;
		}
		else if (e.rfind("idle ", 0) == 0)
		{
			std::string worker = e.substr(5);
			EXPECT_TRUE(busy[worker]) << "worker " << worker;
			busy[worker] = false;
		}
	}
}

namespace
{
// Takes its objects from a list of its own when none were given, as a job
// over an entity's models does.
class ListedJob : public TestJob
{
public:
	ListedJob(std::vector<Item *> source, SerialJobResponder<Item *> *responder)
	    : TestJob(responder), _source(std::move(source)) {}

	void settings() override
	{
		// Objects given beforehand win; the job's own list is used only when there are none.
		if (objects.empty())
		{
			objects = _source;
		}
	}

private:
	std::vector<Item *> _source;
};
}

TEST(SerialJob, SettingsOfADerivedJobRunBeforeTheObjectsAreQueued)
{
	std::deque<Item> items = numberedItems(3);
	RecordingResponder responder;
	ListedJob *job = new ListedJob(pointersTo(items), &responder);
	// Building the job does not apply its settings; the list is filled when run() calls
	// settings().
	EXPECT_TRUE(job->objects.empty());
	run(*job);

	ASSERT_TRUE(responder.finished.waitFor(1));
	destroyWithin(5s, job);

	std::vector<std::string> starts;
	for (const std::string &e : responder.events())
	{
		if (e.rfind("start ", 0) == 0)
		{
			starts.push_back(e);
		}
	}
	EXPECT_EQ(starts, (std::vector<std::string>{"start 1 on 0", "start 2 on 0", "start 3 on 0"}));
}

TEST(SerialJob, WorkThatFailsStillCountsSoTheEndIsReported)
{
	std::deque<Item> items = numberedItems(3);
	items[1].fails = true;
	RecordingResponder responder;
	TestJob *job = new TestJob(&responder);
	job->threadCount = 2;
	job->objects = pointersTo(items);

	// Capturing spans the whole life of the workers, so their output is complete when it is read.
	// The result of the wait is kept and asserted later, since leaving here would skip the end of
	// the capture.
	testing::internal::CaptureStdout();
	run(*job);
	bool finished = responder.finished.waitFor(1);
	destroyWithin(5s, job);
	std::string out = testing::internal::GetCapturedStdout();

	ASSERT_TRUE(finished);
	EXPECT_NE(out.find("Giving up: item 2 failed"), std::string::npos) << out;
	std::vector<std::string> events = responder.events();
	EXPECT_EQ(countOf(events, "finished"), 1);
	// Two workers share three items, and the failed one must also end in an idle report, making
	// three in total.
	EXPECT_EQ(countOf(events, "idle 0") + countOf(events, "idle 1"), 3);
}

TEST(SerialJob, WorkerThatDeclinesAnObjectEndsAndTheJobStillCloses)
{
	std::deque<Item> items = numberedItems(3);
	items[0].declines = true;
	RecordingResponder responder;
	TestJob *job = new TestJob(&responder);
	job->objects = pointersTo(items);
	run(*job);

	// The only worker ends at once, so the others are never taken.
	std::thread *thread = job->pool().threads[0];
	// Joining here proves that the worker ended by itself and not because the job was destroyed.
	// The job is then destroyed with a thread that has already been joined.
	EXPECT_TRUE(ends_within(5s, [thread]() { thread->join(); }));
	destroyWithin(5s, job);

	EXPECT_TRUE(responder.events().empty());
	for (Item &item : items)
	{
		EXPECT_EQ(item.handled, 0) << "item " << item.id;
	}
}

TEST(SerialJob, DestroyingABusyJobFinishesTheCurrentObjectAndDropsTheRest)
{
	std::deque<Item> items = numberedItems(3);
	Gate gate;
	items[0].gate = &gate;
	RecordingResponder responder;
	TestJob *job = new TestJob(&responder);
	job->objects = pointersTo(items);
	run(*job);
	// Without this wait the job could be destroyed before the worker had taken the first item.
	ASSERT_TRUE(gate.entered.waitFor(1));

	std::atomic<bool> destroyed{false};
	// Destruction blocks on the worker held at the gate, so it runs on its own thread while this
	// one watches and then opens the gate.
	std::thread destroyer([job, &destroyed]()
	{
		delete job;
		destroyed = true;
	});
	// The queue is dropped before the pool is marked finishing. Read
	// without a virtual call, since the job is being destroyed.
	for (int i = 0; i < 5000 && !job->objectPool.finishing; i++)
	{
		std::this_thread::sleep_for(1ms);
	}
	// The first item is still held, so the destructor must still be waiting for its worker.
	EXPECT_FALSE(destroyed);
	gate.open();
	EXPECT_TRUE(ends_within(5s, [&destroyer]() { destroyer.join(); }));
	EXPECT_TRUE(destroyed);

	EXPECT_EQ(items[0].handled, 1);
	EXPECT_EQ(items[1].handled, 0);
	EXPECT_EQ(items[2].handled, 0);
	// Two objects were dropped, so the job did not complete and no end is reported.
	EXPECT_EQ(responder.events(),
	          (std::vector<std::string>{"attach 1", "start 1 on 0", "idle 0", "detach 1"}));
}

TEST(SerialJob, WorksWithoutAResponder)
{
	std::deque<Item> items = numberedItems(5);
	TestJob *job = new TestJob(nullptr);
	job->threadCount = 2;
	job->objects = pointersTo(items);
	run(*job);

	bool allDone = false;
	for (int i = 0; i < 5000 && !allDone; i++)
	{
		{
			// With no responder to wait on, the count is polled under the job's mutex, for 5000
			// rounds of 1 ms or roughly five seconds at the least.
			std::lock_guard<std::mutex> lock(job->mutex);
			allDone = (job->finishedCount == 5);
		}
		if (!allDone)
		{
			std::this_thread::sleep_for(1ms);
		}
	}
	EXPECT_TRUE(allDone);
	destroyWithin(5s, job);
	for (Item &item : items)
	{
		EXPECT_EQ(item.handled, 1) << "item " << item.id;
	}
}
