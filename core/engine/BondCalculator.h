#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/engine/ExpectantPhore.h"
#include "core/engine/Handler.h"
#include "core/engine/Result.h"
#include "core/engine/Task.h"

// Where finished results gather: a queue of results with a count of the
// results still expected, so that a consumer can wait for everything it
// submitted and then learn that nothing more is coming. Results are handed
// in from worker threads and taken on the consumer's thread.
//
// A hand-in takes no lock: the result waits in an intake that a consumer
// moves into `queue`, in the order of arrival, under the pool's mutex, which
// only consumers and the producer's announcements take. A worker thus never
// meets the consumer at a lock, and a consumer woken for one result takes
// every result that came meanwhile at once.
class BondCalculator : public Handler::ExpectantPool<Result *>
{
public:
	BondCalculator();
	// Waits for hand-ins still under way, then frees results never taken.
	~BondCalculator() override;

	// Announces one result; the returned "submit result" task stamps the
	// ticket and hands the assembled result in. It must run exactly once.
	Task<Result, void *> *submitResult(int ticket);
	void submitResult(const Result &r);
	void submitResult(Result *r);

	void holdHorses();
	void releaseHorses();

	// Blocks while nothing is queued and something is expected; null once
	// nothing is queued and nothing expected. A taker first looks for
	// `spinBeforeSleep` pauses before it sleeps: results of short jobs come
	// sooner than a sleeping taker would wake for them.
	Result *acquireResult();

private:
	// Moves the intake into `queue`, retiring one expectation for each
	// result; the caller holds the pool's mutex.
	void drainIntake();
	// Spins for a while; answers whether a result came or nothing more is
	// expected meanwhile.
	bool awaitArrival();
	void sleep();
	void wakeTakers();
	static void payOwed(void *calculator);

	// The one line every hand-in writes.
	struct alignas(64) Intake
	{
		// Newest first, linked through the results.
		std::atomic<Result *> head{nullptr};
		std::atomic<int> count{0};
		// Hand-ins between their first and last touch of the calculator,
		// which the destructor waits out.
		std::atomic<int> handing{0};
	};
	Intake _intake;

	// Takers asleep or about to sleep, and whether a put-off wake-up is
	// listed with DeferredWakes.
	alignas(64) std::atomic<int> _sleeping{0};
	std::atomic<bool> _owed{false};
	std::mutex _sleepMutex;
	std::condition_variable _sleepCv;
	std::shared_ptr<DeferredWakes::Slot> _slot;
};
