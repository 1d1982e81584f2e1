/*
 * Sets up the torsion engine, feeds it single-axis jobs and folds their results into `scores`.
 * Resources must be allocated before a job is submitted. `retrieve` drains the calculator until it
 * answers null, using `tickets` to find the point a result counts towards. `cleanup` leaves all
 * resource pointers null, so the destructor can repeat it after an earlier call.
 */
#include <cmath>

#include "core/engine/BondCalculator.h"
#include "core/engine/StructureModification.h"
#include "core/engine/Tasks.h"

void StructureModification::Resources::allocateMinimum(int n, bool workers)
{
	tasks = new Tasks();
	tasks->taskPool.phore.reset();
	if (workers)
	{
		tasks->prepare_threads(static_cast<std::size_t>(n));
	}
	calculator = new BondCalculator();
	sequences = new BondSequenceHandler(n);
}

StructureModification::~StructureModification()
{
	cleanup();
}

Task<Result, void *> *
StructureModification::submitSingleAxisJob(float value, float ticket, Flag::Extract extract,
                                           Task<BondSequence *, BondSequence *> **lastOut,
                                           Task<BondSequence *, void *> **letGoOut)
{
	Task<Result, void *> *r = resources.calculator->submitResult(static_cast<int>(ticket));
	BaseTask *first = nullptr;
	Task<BondSequence *, BondSequence *> *last = nullptr;
	resources.sequences->calculate(14, {value}, &first, &last, nullptr);
	Task<BondSequence *, void *> *go = resources.sequences->extract(extract, r, last);
	if (letGoOut)
	{
		*letGoOut = go;
	}
	if (lastOut)
	{
		*lastOut = last;
	}
	// Queued last: a worker may start on it at once, so the chain must already be linked.
	resources.tasks->addTask(first);
	return r;
}

void StructureModification::retrieve()
{
	failedResults = 0;
	lastError.clear();
	while (Result *r = resources.calculator->acquireResult())
	{
		const int point = tickets[r->ticket];
		Score &score = scores[point];

		if (r->failed)
		{
			if (failedResults == 0)
			{
				lastError = r->error;
			}
			failedResults++;
		}

		// `||` stops at the first true, so the map handler is asked only when the list handler
		// answers false.
		if (handleAtomList(r->atomList) || handleAtomMap(r->atomPositions))
		{
			r->transplantPositions(transplantTargets);
		}

		const double dev = r->deviation;
		if (!std::isnan(dev))
		{
			score.mean = static_cast<float>(static_cast<double>(score.mean) + dev);
			if (score.min > dev)
			{
				score.min = static_cast<float>(dev);
			}
			if (score.max < dev)
			{
				score.max = static_cast<float>(dev);
			}
			score.count++;
		}
		r->destroy();
	}

	for (auto &entry : scores)
	{
		// Until here `mean` holds a sum: deviations 1 and 3 give 4 / 2 = 2. With the count back at
		// 1, a later retrieve weighs that mean as one result.
		entry.second.mean /= entry.second.count;
		entry.second.count = 1;
	}
}

void StructureModification::cleanup()
{
	if (resources.tasks)
	{
		resources.tasks->taskPool.finish();
	}
	delete resources.calculator;
	delete resources.sequences;
	resources.mapTransfer.reset();
	resources.mapSum.reset();
	resources.implicitB.reset();
	resources.correlationHandler.reset();
	resources.electricFielder.reset();
	delete resources.tasks;
	resources = Resources();
}
