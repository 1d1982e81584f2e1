#include "toolkit/ButtonResponder.h"
#include "toolkit/HasResponder.h"
#include "toolkit/KeyResponder.h"
#include "toolkit/Responder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{

class Watched;

// Every notification lands in one shared log, so order across responders
// can be checked.
struct Log
{
	std::vector<std::string> lines;
};

class Watched : public HasResponder<Responder<Watched> >
{
};

class Watcher : public Responder<Watched>
{
public:
	Watcher(std::string name, Log *log = nullptr) : _name(name), _log(log) {}

	void respond() override
	{
		if (_log) _log->lines.push_back(_name + ":respond");
	}

	void sendObject(std::string tag, void *data) override
	{
		_lastData = data;
		if (_log) _log->lines.push_back(_name + ":" + tag);
	}

	size_t senderCount()
	{
		std::lock_guard<std::mutex> lock(responder_detail::mutex());
		return _parents.size();
	}

	void *_lastData = nullptr;

private:
	std::string _name;
	Log *_log;
};

typedef std::vector<std::string> Lines;

TEST(Responders, DuplicatesAndNullAreIgnored)
{
	Log log;
	Watched w;
	Watcher a("a", &log);

	w.setResponder(&a);
	w.setResponder(&a);
	w.setResponder(nullptr);
	w.sendResponse("tick", nullptr);

	EXPECT_EQ(log.lines, (Lines{"a:tick"}));
	EXPECT_EQ(a.senderCount(), 1u);
}

TEST(Responders, NotificationsFollowRegistrationOrder)
{
	Log log;
	Watched w;
	Watcher a("a", &log), b("b", &log), c("c", &log);
	w.setResponder(&b);
	w.setResponder(&a);
	w.setResponder(&c);

	int payload = 42;
	w.sendResponse("done", &payload);
	w.triggerResponse();

	EXPECT_EQ(log.lines, (Lines{"b:done", "a:done", "c:done",
	                            "b:respond", "a:respond", "c:respond"}));
	EXPECT_EQ(a._lastData, &payload);
}

TEST(Responders, NobodyRegisteredIsNoOp)
{
	Watched w;
	EXPECT_NO_THROW(w.sendResponse("tick", nullptr));
	EXPECT_NO_THROW(w.triggerResponse());
}

// A removed responder forgets its sender, so that it may outlive it: its
// destructor would otherwise reach into the freed sender.
TEST(Responders, RemovalForgetsTheSenderOnBothSides)
{
	Log log;
	auto w = std::make_unique<Watched>();
	Watched other;
	Watcher b("b", &log);
	{
		Watcher a("a", &log);
		w->setResponder(&a);
		w->setResponder(&b);
		other.setResponder(&a);

		w->removeResponder(&a);
		w->removeResponder(nullptr);
		Watched stranger;
		stranger.removeResponder(&a);
		w->sendResponse("tick", nullptr);
		EXPECT_EQ(a.senderCount(), 1u);

		w.reset();
	}
	other.sendResponse("tock", nullptr);
	EXPECT_EQ(log.lines, (Lines{"b:tick"}));
	EXPECT_EQ(b.senderCount(), 0u);
}

TEST(Responders, DestroyedResponderLeavesEverySender)
{
	Log log;
	Watched w1, w2;
	Watcher keep("keep", &log);
	{
		Watcher gone("gone", &log);
		w1.setResponder(&gone);
		w2.setResponder(&gone);
		w1.setResponder(&keep);
		w2.setResponder(&keep);
		EXPECT_EQ(gone.senderCount(), 2u);
	}

	w1.sendResponse("one", nullptr);
	w2.sendResponse("two", nullptr);
	EXPECT_EQ(log.lines, (Lines{"keep:one", "keep:two"}));
}

TEST(Responders, DestroyedSenderLeavesNoDanglingParent)
{
	Watcher a("a");
	auto w = std::make_unique<Watched>();
	Watched stays;
	w->setResponder(&a);
	stays.setResponder(&a);
	EXPECT_EQ(a.senderCount(), 2u);

	w.reset();
	EXPECT_EQ(a.senderCount(), 1u);
}

// A copied sender must be known to its responders, or a responder dying
// first would leave the copy calling freed memory.
TEST(Responders, CopiedSenderIsKnownToItsResponders)
{
	Log log;
	Watched original;
	auto watcher = std::make_unique<Watcher>("a", &log);
	original.setResponder(watcher.get());

	Watched copy(original);
	Watched assigned;
	assigned = original;
	EXPECT_EQ(watcher->senderCount(), 3u);

	copy.sendResponse("copy", nullptr);
	EXPECT_EQ(log.lines, (Lines{"a:copy"}));

	watcher.reset();
	copy.sendResponse("after", nullptr);
	assigned.sendResponse("after", nullptr);
	original.sendResponse("after", nullptr);
	EXPECT_EQ(log.lines, (Lines{"a:copy"}));
}

TEST(Responders, CopiedResponderIsRegisteredNowhere)
{
	Log log;
	auto w = std::make_unique<Watched>();
	Watcher a("a", &log);
	w->setResponder(&a);

	Watcher b(a);
	EXPECT_EQ(b.senderCount(), 0u);
	w->sendResponse("tick", nullptr);
	EXPECT_EQ(log.lines, (Lines{"a:tick"}));
	w.reset();
}

// Detaches before its own members go, since workers may be calling it.
class CountingWatcher : public Responder<Watched>
{
public:
	~CountingWatcher()
	{
		detachFromSenders();
	}

	void sendObject(std::string tag, void *data) override
	{
		_calls++;
		static_cast<std::atomic<int> *>(data)->fetch_add(1);
	}

	std::atomic<int> _calls{0};
};

// Workers notify while the main thread keeps registering and destroying
// responders: no freed responder may be called (run under a sanitizer to
// see it), and every notification that reached a responder was counted.
TEST(Responders, WorkersNotifyWhileRespondersComeAndGo)
{
	Watched w;
	CountingWatcher steady;
	w.setResponder(&steady);

	std::atomic<bool> stop{false};
	std::atomic<int> delivered{0};
	std::vector<std::thread> workers;
	for (int i = 0; i < 4; i++)
	{
		workers.emplace_back([&]()
		{
			while (!stop)
			{
				w.sendResponse("tick", &delivered);
				std::this_thread::yield();
			}
		});
	}

	auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (steady._calls < 100 && std::chrono::steady_clock::now() < until)
	{
		std::this_thread::yield();
	}

	for (int i = 0; i < 300 && std::chrono::steady_clock::now() < until; i++)
	{
		auto r = std::make_unique<CountingWatcher>();
		w.setResponder(r.get());
		std::this_thread::yield();
		if (i % 2 == 0)
		{
			// Once removal returns no worker is inside r.
			w.removeResponder(r.get());
			w.setResponder(r.get());
		}
		std::this_thread::yield();
		r.reset();
	}

	stop = true;
	for (std::thread &t : workers)
	{
		t.join();
	}

	EXPECT_GE(steady._calls.load(), 100);
	EXPECT_GE(delivered.load(), steady._calls.load());
}

// Senders and responders torn down on two threads at once, in no agreed
// order.
TEST(Responders, SendersAndRespondersDestroyedOnTwoThreads)
{
	for (int round = 0; round < 50; round++)
	{
		std::vector<std::unique_ptr<Watched> > senders;
		std::vector<std::unique_ptr<Watcher> > watchers;
		for (int i = 0; i < 8; i++)
		{
			senders.push_back(std::make_unique<Watched>());
			watchers.push_back(std::make_unique<Watcher>("w"));
		}
		for (auto &s : senders)
		{
			for (auto &r : watchers)
			{
				s->setResponder(r.get());
			}
		}

		std::thread t([&]() { senders.clear(); });
		watchers.clear();
		t.join();
	}
	SUCCEED();
}

// A responder may unregister itself, or be destroyed, from inside the
// notification it receives on the notifying thread without deadlocking.
class SelfRemoving : public Responder<Watched>
{
public:
	SelfRemoving(Watched *w) : _w(w) {}

	void sendObject(std::string tag, void *data) override
	{
		_w->removeResponder(this);
		_calls++;
	}

	Watched *_w;
	int _calls = 0;
};

TEST(Responders, ResponderMayLeaveDuringItsOwnNotification)
{
	Log log;
	Watched w;
	SelfRemoving first(&w);
	Watcher second("second", &log);
	w.setResponder(&first);
	w.setResponder(&second);

	w.sendResponse("tick", nullptr);
	w.sendResponse("tick", nullptr);
	EXPECT_EQ(first._calls, 1);
	EXPECT_EQ(log.lines, (Lines{"second:tick", "second:tick"}));
}

class Field : public KeyResponder
{
public:
	void keyPressed(char key) override { _typed += key; }
	void keyPressed(int key) override { _codes.push_back(key); }

	std::string _typed;
	std::vector<int> _codes;
};

class Panel : public ButtonResponder
{
public:
	void buttonPressed(std::string tag, Button *button) override
	{
		_tags.push_back(tag);
	}

	std::vector<std::string> _tags;
};

TEST(KeyStack, LastPushedReceivesKeysAndUnsetTakesFirstOccurrence)
{
	Panel panel;
	Field a, b;
	panel.buttonPressed("yes_quit", nullptr);
	EXPECT_EQ(panel._tags, (Lines{"yes_quit"}));

	EXPECT_EQ(panel.keyResponder(), nullptr);
	panel.setKeyResponder(&a);
	panel.setKeyResponder(&b);
	EXPECT_EQ(panel.keyResponder(), &b);
	EXPECT_EQ(a.buttonResponder(), &panel);

	// Pushed twice: unsetting removes the lower entry, the upper one keeps
	// the keys, and the responder keeps its owner until its last entry goes.
	panel.setKeyResponder(&a);
	EXPECT_EQ(panel.keyResponder(), &a);
	panel.unsetKeyResponder(&a);
	EXPECT_EQ(panel.keyResponder(), &a);
	EXPECT_EQ(a.buttonResponder(), &panel);

	panel.unsetKeyResponder(&a);
	EXPECT_EQ(panel.keyResponder(), &b);
	EXPECT_EQ(a.buttonResponder(), nullptr);
	panel.unsetKeyResponder(&b);
	EXPECT_EQ(panel.keyResponder(), nullptr);
}

TEST(KeyStack, UnsetOfStrangerChangesNothing)
{
	Panel panel, other;
	Field a, stranger;
	panel.setKeyResponder(&a);
	other.setKeyResponder(&stranger);

	panel.unsetKeyResponder(&stranger);
	EXPECT_EQ(panel.keyResponder(), &a);
	EXPECT_EQ(stranger.buttonResponder(), &other);
}

TEST(KeyStack, DestroyedFieldLeavesTheStack)
{
	Panel panel;
	Field below;
	panel.setKeyResponder(&below);
	{
		Field top;
		panel.setKeyResponder(&top);
		EXPECT_EQ(panel.keyResponder(), &top);
	}
	EXPECT_EQ(panel.keyResponder(), &below);

	auto gone = std::make_unique<Panel>();
	Field orphan;
	gone->setKeyResponder(&orphan);
	gone.reset();
	EXPECT_EQ(orphan.buttonResponder(), nullptr);
}

}
