#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/engine/Task.h"

// Runs `work` on its own thread and answers whether it ended within the
// limit. A thread that did not end is left behind, so a deadlock fails the
// test instead of hanging the run.
inline bool ends_within(std::chrono::milliseconds limit, std::function<void()> work)
{
	struct State
	{
		std::mutex mutex;
		std::condition_variable cv;
		bool done = false;
	};
	auto state = std::make_shared<State>();
	std::thread thread([state, work]()
	{
		work();
		std::lock_guard<std::mutex> lock(state->mutex);
		state->done = true;
		state->cv.notify_all();
	});

	std::unique_lock<std::mutex> lock(state->mutex);
	bool ended = state->cv.wait_for(lock, limit, [&]() { return state->done; });
	lock.unlock();
	if (ended)
	{
		thread.join();
	}
	else
	{
		thread.detach();
	}
	return ended;
}

// Counts events from any thread and lets a test wait for a number of them.
class Countdown
{
public:
	void arrive()
	{
		std::lock_guard<std::mutex> lock(_mutex);
		_count++;
		_cv.notify_all();
	}

	bool waitFor(int n, std::chrono::milliseconds limit = std::chrono::seconds(10))
	{
		std::unique_lock<std::mutex> lock(_mutex);
		return _cv.wait_for(lock, limit, [&]() { return _count >= n; });
	}

	int count()
	{
		std::lock_guard<std::mutex> lock(_mutex);
		return _count;
	}

private:
	std::mutex _mutex;
	std::condition_variable _cv;
	int _count = 0;
};

// A task type that counts how many of its kind are alive, so tests see
// whether tasks freed themselves.
template <class Base>
class Tracked : public Base
{
public:
	template <class... Args>
	Tracked(Args &&...args) : Base(std::forward<Args>(args)...) { alive()++; }
	~Tracked() override { alive()--; }

	static std::atomic<int> &alive()
	{
		static std::atomic<int> count{0};
		return count;
	}
};

// What a chain delivers at its end in tests: it can carry a failure.
struct Outcome
{
	int value = 0;
	bool failed = false;
	std::string error;
};

template <>
struct TaskInputRule<Outcome, int>
{
	static constexpr bool serialised = true;
	static void store(Outcome &o, const int &v) { o.value += v; }
};

template <>
struct TaskFailureRule<Outcome>
{
	static bool mark(Outcome &o, const std::string &why)
	{
		o.failed = true;
		o.error = why;
		return true;
	}
};

// A borrowed resource that must find its way back even when a task that
// used it failed.
struct Resource
{
	int uses = 0;
};

template <>
struct TaskFailureRule<Resource *>
{
	static bool mark(Resource *&r, const std::string &) { return r != nullptr; }
};
