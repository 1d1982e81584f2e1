#pragma once

#include "core/engine/Handler.h"
#include "core/engine/Result.h"
#include "core/engine/Task.h"

// Where finished results gather: a queue of results with a count of the
// results still expected, so that a consumer can wait for everything it
// submitted and then learn that nothing more is coming. Results are handed
// in from worker threads and taken on the consumer's thread.
class BondCalculator : public Handler::ExpectantPool<Result *>
{
public:
	BondCalculator() = default;
	// Frees results that were never taken.
	~BondCalculator() override;

	// Announces one result; the returned "submit result" task stamps the
	// ticket and hands the assembled result in. It must run exactly once.
	Task<Result, void *> *submitResult(int ticket);
	void submitResult(const Result &r);
	void submitResult(Result *r);

	void holdHorses();
	void releaseHorses();

	// Blocks while nothing is queued and something is expected; null once
	// nothing is queued and nothing expected.
	Result *acquireResult();
};
