#include <chrono>
#include <vector>

#include "core/engine/ExpectantPhore.h"

namespace
{
struct Owed
{
	std::mutex mutex;
	std::vector<std::shared_ptr<DeferredWakes::Slot>> slots;
	std::atomic<int> count{0};
};

Owed &owed()
{
	// Never destroyed: workers may still pay wake-ups while the program ends.
	static Owed *o = new Owed();
	return *o;
}

thread_local bool t_allowed = false;
}

bool DeferredWakes::allowedHere()
{
	return t_allowed;
}

void DeferredWakes::setAllowedHere(bool allowed)
{
	t_allowed = allowed;
}

bool DeferredWakes::any()
{
	return owed().count.load(std::memory_order_relaxed) > 0;
}

void DeferredWakes::flush()
{
	std::vector<std::shared_ptr<Slot>> slots;
	{
		Owed &o = owed();
		std::lock_guard<std::mutex> lock(o.mutex);
		slots.swap(o.slots);
		o.count.store(0, std::memory_order_relaxed);
	}
	for (const std::shared_ptr<Slot> &slot : slots)
	{
		// The slot's lock keeps its owner from going while it is woken.
		std::lock_guard<std::mutex> alive(slot->mutex);
		if (slot->owner != nullptr)
		{
			slot->wake(slot->owner);
		}
	}
}

void DeferredWakes::owe(const std::shared_ptr<Slot> &slot)
{
	Owed &o = owed();
	std::lock_guard<std::mutex> lock(o.mutex);
	o.slots.push_back(slot);
	o.count.fetch_add(1, std::memory_order_relaxed);
}

ExpectantPhore::ExpectantPhore() : _slot(std::make_shared<DeferredWakes::Slot>())
{
	name = "Expecting semaphore";
	_slot->owner = this;
	_slot->wake = &ExpectantPhore::payOwed;
}

ExpectantPhore::~ExpectantPhore()
{
	std::lock_guard<std::mutex> alive(_slot->mutex);
	_slot->owner = nullptr;
}

void ExpectantPhore::payOwed(void *owner)
{
	ExpectantPhore *phore = static_cast<ExpectantPhore *>(owner);
	std::lock_guard<std::mutex> lock(phore->mutex);
	phore->_owed = false;
	phore->wakeTakers();
}

void ExpectantPhore::reset()
{
	std::lock_guard<std::mutex> lock(mutex);
	readyCount = 0;
	expectedCount = 0;
}

void ExpectantPhore::waitLocked(std::unique_lock<std::mutex> &lock)
{
	// A worker that put this taker's wake-up off may be held up by a long
	// task: a taker looks again now and then, so that it never waits long
	// for what is already queued.
	_waiting++;
	while (readyCount.load() < 1 && expectedCount.load() >= 1)
	{
		cv.wait_for(lock, std::chrono::milliseconds(1));
	}
	_waiting--;

	if (readyCount.load() >= 1)
	{
		readyCount--;
	}
}

void ExpectantPhore::wait()
{
	std::unique_lock<std::mutex> lock(mutex);
	waitLocked(lock);
}

void ExpectantPhore::signal()
{
	std::lock_guard<std::mutex> lock(mutex);
	signal_one();
}

void ExpectantPhore::signal_one()
{
	readyCount++;
	cv.notify_one();
}

void ExpectantPhore::one_arrived()
{
	std::lock_guard<std::mutex> lock(mutex);
	expectedCount--;
	wakeTakers();
}

void ExpectantPhore::expect_one_fewer()
{
	std::lock_guard<std::mutex> lock(mutex);
	expectedCount--;
	// Takers waiting for the last expected arrival must learn there is none.
	if (expectedCount.load() < 1)
	{
		cv.notify_all();
	}
}

void ExpectantPhore::wakeTakers()
{
	// Once nothing is expected, every waiting taker may leave, not just one.
	if (expectedCount.load() < 1)
	{
		cv.notify_all();
	}
	else
	{
		cv.notify_one();
	}
}

void ExpectantPhore::wakeForArrival(std::size_t queued)
{
	if (_waiting == 0)
	{
		// Nobody to wake: a taker still to come sees the count.
		return;
	}
	if (expectedCount.load() < 1 || queued >= batch || !DeferredWakes::allowedHere())
	{
		wakeTakers();
		return;
	}
	if (!_owed)
	{
		// Listed once; the flush clears the mark under this lock.
		_owed = true;
		DeferredWakes::owe(_slot);
	}
}

void ExpectantPhore::expect_one()
{
	std::lock_guard<std::mutex> lock(mutex);
	expectedCount++;
}
