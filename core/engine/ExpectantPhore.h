#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/engine/Semaphore.h"

class ExpectantPhore;

// Wake-ups of waiting takers that task workers put off while they are busy:
// waking a sleeping thread for every arrival costs the worker a system call
// and, on a full machine, a core for a moment. A put-off wake-up is paid
// once the pool has gathered a few arrivals, or as soon as any worker runs
// out of work, runs a good many tasks or ends; a waiting taker also looks
// again every millisecond. Any thread.
namespace DeferredWakes
{
// How a put-off wake-up reaches the takers it is owed to: `wake(owner)`
// under the slot's lock. The owner clears `owner` under that lock when it
// goes, so a late flush never reaches it.
struct Slot
{
	std::mutex mutex;
	void *owner = nullptr;
	void (*wake)(void *owner) = nullptr;
};

// Whether the current thread may put wake-ups off: task workers only,
// since they are sure to pay them.
bool allowedHere();
void setAllowedHere(bool allowed);

// Lists a put-off wake-up to be paid by the next flush. The owner lists
// each slot at most once until its wake runs.
void owe(const std::shared_ptr<Slot> &slot);
// Whether any wake-up is owed; a quick look, without a lock.
bool any();
// Pays every owed wake-up.
void flush();
}

// Counts arrivals still expected and arrivals not yet taken, so that a
// taker waits only while something is still to come. Any thread; the
// counts change under `mutex`.
class ExpectantPhore : public Semaphore
{
public:
	ExpectantPhore();
	~ExpectantPhore() override;
	ExpectantPhore(const ExpectantPhore &) = delete;
	ExpectantPhore &operator=(const ExpectantPhore &) = delete;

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
	// Wakes the takers of an arrival, or puts that off while the current
	// thread is a busy task worker and fewer than `batch` arrivals wait;
	// `queued` counts them with this one. The caller holds `mutex`.
	void wakeForArrival(std::size_t queued);

	std::atomic<int> expectedCount{0};
	std::atomic<int> readyCount{0};
	std::condition_variable cv;
	std::mutex mutex;

	static constexpr std::size_t batch = 8;

private:
	static void payOwed(void *phore);

	// Takers inside `waitLocked`, and whether a put-off wake-up is listed
	// to be paid; both under `mutex`.
	int _waiting = 0;
	bool _owed = false;
	std::shared_ptr<DeferredWakes::Slot> _slot;
};
