#include <exception>
#include <utility>

#include "core/engine/BondCalculator.h"

BondCalculator::~BondCalculator()
{
	std::lock_guard<std::mutex> lock(phore.mutex);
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
	arrive(r);
}

void BondCalculator::holdHorses()
{
	phore.expect_one();
}

void BondCalculator::releaseHorses()
{
	phore.expect_one_fewer();
}

Result *BondCalculator::acquireResult()
{
	Result *r = nullptr;
	acquireObjectOrNull(r);
	return r;
}
