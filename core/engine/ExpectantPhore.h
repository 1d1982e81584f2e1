#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/engine/Semaphore.h"

// Counts arrivals still expected and arrivals not yet taken, so that a
// taker waits only while something is still to come. Any thread; the
// counts change under `mutex`.
class ExpectantPhore : public Semaphore
{
public:
	ExpectantPhore() { name = "Expecting semaphore"; }

	void reset() override;
	void wait() override;
	void signal() override;
	// The caller holds `mutex`.
	virtual void signal_one();
	virtual void lock() { mutex.lock(); }
	virtual void unlock() { mutex.unlock(); }
	virtual void one_arrived();
	virtual void expect_one_fewer();
	virtual void expect_one();

	// `wait` for a caller that already holds `mutex`.
	void waitLocked(std::unique_lock<std::mutex> &lock);
	// The caller holds `mutex`.
	void wakeTakers();

	std::atomic<int> expectedCount{0};
	std::atomic<int> readyCount{0};
	std::condition_variable cv;
	std::mutex mutex;
};
