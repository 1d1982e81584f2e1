#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>
#include <utility>

#include "core/engine/BondCalculator.h"
#include "core/engine/IntakeList.h"

BondCalculator::BondCalculator() : _slot(std::make_shared<DeferredWakes::Slot>())
{
	_slot->owner = this;
	_slot->wake = &BondCalculator::payOwed;
}

BondCalculator::~BondCalculator()
{
	// A worker may still be waking a consumer for a result that consumer
	// has already taken.
	while (_intake.handing.load(std::memory_order_acquire) > 0)
	{
		std::this_thread::yield();
	}
	{
		std::lock_guard<std::mutex> alive(_slot->mutex);
		_slot->owner = nullptr;
	}
	std::lock_guard<std::mutex> lock(phore.mutex);
	drainIntake();
	for (Result *r : queue)
	{
		r->destroy();
	}
	queue.clear();
}

Task<Result, void *> *BondCalculator::submitResult(int ticket)
{
	phore.expect_one();
	return new Task<Result, void *>([this, ticket](Result r) -> void *
	{
		r.ticket = ticket;
		try
		{
			// The task's own copy of the result is not needed after this.
			submitResult(new Result(std::move(r)));
		}
		catch (const std::exception &err)
		{
			// The announcement must still be retired, or a consumer waits
			// for ever.
			Result bare;
			bare.ticket = ticket;
			bare.failed = true;
			bare.error = err.what();
			submitResult(bare);
		}
		return nullptr;
	}, "submit result");
}

void BondCalculator::submitResult(const Result &r)
{
	submitResult(new Result(r));
}

void BondCalculator::submitResult(Result *r)
{
	_intake.handing.fetch_add(1, std::memory_order_relaxed);
	r->arrivalNext = _intake.head.load(std::memory_order_relaxed);
	while (!_intake.head.compare_exchange_weak(r->arrivalNext, r, std::memory_order_seq_cst,
	                                           std::memory_order_relaxed))
	{
	}
	const int queued = _intake.count.fetch_add(1) + 1;
	// Pairs with the sleeper's count-then-look: either it sees this result
	// or this sees it asleep.
	if (_sleeping.load() > 0)
	{
		const bool last = phore.expectedCount.load() - queued < 1;
		if (last || queued >= static_cast<int>(ExpectantPhore::batch) ||
		    !DeferredWakes::allowedHere())
		{
			wakeTakers();
		}
		else if (!_owed.exchange(true))
		{
			// A busy worker puts the wake-up off; the taker also looks
			// again by itself now and then.
			DeferredWakes::owe(_slot);
		}
	}
	_intake.handing.fetch_sub(1, std::memory_order_release);
}

void BondCalculator::drainIntake()
{
	if (_intake.head.load(std::memory_order_relaxed) == nullptr)
	{
		return;
	}
	const int n = take_oldest_first(_intake.head, &Result::arrivalNext,
	                                [this](Result *r) { queue.push_back(r); });
	phore.readyCount += n;
	phore.expectedCount -= n;
	_intake.count.fetch_sub(n);
}

void BondCalculator::holdHorses()
{
	phore.expect_one();
}

void BondCalculator::releaseHorses()
{
	phore.expect_one_fewer();
	if (phore.expectedCount.load() < 1)
	{
		wakeTakers();
	}
}

Result *BondCalculator::acquireResult()
{
	while (true)
	{
		{
			std::lock_guard<std::mutex> lock(phore.mutex);
			drainIntake();
			if (!queue.empty())
			{
				Result *r = queue.front();
				queue.pop_front();
				phore.readyCount--;
				return r;
			}
			if (phore.expectedCount.load() < 1)
			{
				return nullptr;
			}
		}
		if (!awaitArrival())
		{
			sleep();
		}
	}
}

bool BondCalculator::awaitArrival()
{
	// The pauses between looks grow only a little: the last result of a
	// batch is what its taker waits for. After the first few looks the core
	// is offered up between them, as an idle task worker offers it, so that
	// on a full machine the workers are not held back.
	int pause = 8;
	for (int idle = 0; idle < spinBeforeSleep; idle += pause, pause = std::min(2 * pause, 32))
	{
		for (int i = 0; i < pause; i++)
		{
			cpu_relax();
		}
		if (_intake.head.load(std::memory_order_acquire) != nullptr ||
		    phore.readyCount.load(std::memory_order_relaxed) > 0 ||
		    phore.expectedCount.load(std::memory_order_relaxed) < 1)
		{
			return true;
		}
		if (idle >= 256)
		{
			std::this_thread::yield();
		}
	}
	return false;
}

void BondCalculator::sleep()
{
	std::unique_lock<std::mutex> lock(_sleepMutex);
	_sleeping.fetch_add(1);
	// A worker that put this wake-up off may be held up by a long task: the
	// taker looks again now and then, so that it never waits long for what
	// is already handed in.
	while (_intake.head.load() == nullptr && phore.readyCount.load() < 1 &&
	       phore.expectedCount.load() >= 1)
	{
		_sleepCv.wait_for(lock, std::chrono::milliseconds(1));
	}
	_sleeping.fetch_sub(1);
}

void BondCalculator::wakeTakers()
{
	// What the takers wait for changed before this lock: a taker either
	// sees it before it sleeps or is asleep for the notification, which
	// comes after the lock so that it does not wake into a held lock.
	{
		std::lock_guard<std::mutex> lock(_sleepMutex);
	}
	_sleepCv.notify_all();
}

void BondCalculator::payOwed(void *calculator)
{
	BondCalculator *self = static_cast<BondCalculator *>(calculator);
	self->_owed.store(false);
	self->wakeTakers();
}
