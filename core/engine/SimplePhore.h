#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/engine/Semaphore.h"

// Counts elements handed in and not yet taken. Any thread; the count
// changes under `mutex`, so a waiter cannot miss a wake-up.
class SimplePhore : public Semaphore
{
public:
	SimplePhore() { name = "Simple semaphore"; }

	void reset() override;
	void wait() override;
	void signal() override;
	// The caller holds `mutex`.
	virtual void signal_one();
	virtual void lock() { mutex.lock(); }
	virtual void unlock() { mutex.unlock(); }

	// `wait` for a caller that already holds `mutex` through `lock`.
	void waitLocked(std::unique_lock<std::mutex> &lock);

	std::atomic<int> readyCount{0};
	std::condition_variable cv;
	std::mutex mutex;
};
