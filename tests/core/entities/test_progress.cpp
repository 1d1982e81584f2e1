/*
 * Checks how progress ticks reach views and how a Manager keeps its objects. Unless silenced, a
 * Progressor counts a click and sends it to its own responders and to the one view in a
 * program-wide slot, which the fixture empties after each test. The view records the sender's
 * count under a lock, since ticks may come from several threads. The manager test logs
 * destructions to follow where stored objects live and in what order they go.
 */
#include "core/entities/Manager.h"
#include "core/entities/Progressor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

// A progress view: records each message with the tick count it read.
struct ProgressView : public Responder<Progressor>
{
	// Detaches while the mutex and the list still exist; members are destroyed only after this
	// body has run.
	~ProgressView() { detachFromSenders(); }

	void sendObject(std::string tag, void *object) override
	{
		std::lock_guard<std::mutex> lock(mutex);
		Progressor *p = static_cast<Progressor *>(object);
		seen.push_back(tag + " " + p->progressName() + " "
		               + std::to_string(p->tickCount()));
	}

	// Returns a copy made under the lock, so the caller can read it while other threads go on
	// sending.
	std::vector<std::string> messages()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return seen;
	}

	std::mutex mutex;
	std::vector<std::string> seen;
};

struct Models : public Progressor
{
	std::string progressName() const override { return "models"; }
};

// Leaves the program's progress slot as each test found it.
struct ProgressSlot : public ::testing::Test
{
	void TearDown() override { Progressor::setProgressResponder(nullptr); }
};

} // namespace

typedef ProgressSlot Progress;

TEST_F(Progress, TicksRegisterTheProgressViewOnceAndCount)
{
	ProgressView view;
	Progressor::setProgressResponder(&view);
	Models models;

	models.clickTicker();
	models.clickTicker();
	models.finishTicker();

	// A view registered again on the second click would hear messages twice. Finishing sends the
	// count without raising it.
	EXPECT_EQ(view.messages(),
	          std::vector<std::string>({"tick models 1", "tick models 2",
	                                    "done models 2"}));
	EXPECT_EQ(models.tickCount(), 2);
}

TEST_F(Progress, SilencedProgressorSendsAndCountsNothing)
{
	ProgressView view;
	Progressor::setProgressResponder(&view);
	Models models;
	models.clickTicker();
	models.setSilent(true);

	models.clickTicker();
	models.finishTicker();

	EXPECT_EQ(view.messages(), std::vector<std::string>({"tick models 1"}));
	EXPECT_EQ(models.tickCount(), 1);
}

TEST_F(Progress, WithoutProgressViewTicksStillCountAndReachOwnResponders)
{
	Progressor plain;
	plain.clickTicker();
	EXPECT_EQ(plain.tickCount(), 1);
	EXPECT_EQ(plain.progressName(), "");

	ProgressView own;
	plain.setResponder(&own);
	plain.clickTicker();
	plain.finishTicker();
	// The base class has an empty name, which leaves two spaces between the tag and the count.
	EXPECT_EQ(own.messages(),
	          std::vector<std::string>({"tick  2", "done  2"}));
}

TEST_F(Progress, ViewAttachedMidwayHearsTheRest)
{
	Models models;
	models.clickTicker();
	ProgressView view;
	Progressor::setProgressResponder(&view);
	models.clickTicker();
	models.finishTicker();
	EXPECT_EQ(view.messages(),
	          std::vector<std::string>({"tick models 2", "done models 2"}));
}

TEST_F(Progress, CopyCarriesTheTickCount)
{
	Models models;
	models.clickTicker();
	models.clickTicker();
	// Assignment and copy construction are separate paths, so each is tried.
	Models copy;
	copy = models;
	EXPECT_EQ(copy.tickCount(), 2);
	Models constructed(models);
	EXPECT_EQ(constructed.tickCount(), 2);
}

// Workers tick while the interface thread keeps attaching, replacing and
// destroying progress views: every tick is counted, nothing is delivered
// to a view after it has gone.
TEST_F(Progress, WorkersTickWhileViewsComeAndGo)
{
	const int workers = 4;
	const int ticks = 2000;
	Models shared;
	// Sized before the threads start, so the elements they refer to never move.
	std::vector<Models> own(workers);
	std::atomic<int> running{workers};
	// On a busy machine the workers could finish before the first view is
	// attached; they start once it is.
	std::atomic<bool> viewed{false};

	std::vector<std::thread> threads;
	for (int w = 0; w < workers; w++)
	{
		// The worker number is captured by value because the loop changes it while threads run;
		// the rest is shared by reference.
		threads.emplace_back([&, w]()
		{
			while (!viewed)
			{
				std::this_thread::yield();
			}
			for (int i = 0; i < ticks; i++)
			{
				shared.clickTicker();
				own[w].clickTicker();
			}
			own[w].finishTicker();
			running--;
		});
	}

	size_t delivered = 0;
	int views = 0;
	// Runs for at least three views, even when the workers finish during the first.
	while (running > 0 || views < 3)
	{
		auto view = std::make_unique<ProgressView>();
		Progressor::setProgressResponder(view.get());
		viewed = true;
		std::this_thread::sleep_for(std::chrono::microseconds(200));
		// The slot is emptied before the view is read and destroyed, while workers may still be
		// ticking.
		Progressor::setProgressResponder(nullptr);
		delivered += view->messages().size();
		view.reset();
		views++;
	}

	for (std::thread &t : threads)
	{
		t.join();
	}

	// A lost increment would show here: 4 workers with 2000 ticks each make 8000.
	EXPECT_EQ(shared.tickCount(), workers * ticks);
	for (Models &m : own)
	{
		EXPECT_EQ(m.tickCount(), ticks);
	}
	EXPECT_GT(delivered, 0u);
}

namespace
{

struct Counted
{
	Counted(std::string n, std::vector<std::string> *log)
	    : name(std::move(n)), log(log) {}
	~Counted() { log->push_back(name); }

	std::string name;
	std::vector<std::string> *log;
};

struct Names : public Manager<Counted>
{
	Counted *add(const std::string &name, std::vector<std::string> *log)
	{
		// Built in place, because a temporary copy would log its own destruction.
		_objects.emplace_back(name, log);
		triggerResponse();
		return &_objects.back();
	}

	void drop(const std::string &name)
	{
		_objects.remove_if([&](const Counted &c) { return c.name == name; });
		triggerResponse();
	}
};

struct ListView : public Responder<Manager<Counted> >
{
	void respond() override { refreshes++; }
	int refreshes = 0;
};

} // namespace

TEST(Manager, KeepsStoredObjectsInPlaceAndDestroysThemFrontToBack)
{
	std::vector<std::string> destroyed;
	ListView view;
	{
		Names names;
		names.setResponder(&view);
		Counted *a = names.add("a", &destroyed);
		names.add("b", &destroyed);
		Counted *c = names.add("c", &destroyed);
		names.drop("b");
		EXPECT_EQ(destroyed, std::vector<std::string>({"b"}));
		EXPECT_EQ(a->name, "a");
		EXPECT_EQ(c->name, "c");

		Counted d("d", &destroyed);
		EXPECT_EQ(names.insertIfUnique(d), nullptr);
		// Three adds and one drop make four; the refused insertion triggers no refresh.
		EXPECT_EQ(view.refreshes, 4);
	}
	// The drop logs b. At the end of the scope d goes before names, being declared later, and then
	// the list destroys a and c.
	EXPECT_EQ(destroyed, std::vector<std::string>({"b", "d", "a", "c"}));
}
