/*
 * Closes a loop by a simplex search in which each trial is a job on the engine. roughLoop
 * randomises the conformer and calls refine; the simplex then calls back into sendJob and
 * getResult, which submit a chain of tasks and collect its score. The count of outstanding jobs
 * ties the two together and has to match what the calculator still owes. Jobs use whatever weights
 * the conformer holds when they are submitted, and calculateWeights fills these.
 */
#include "refinement/RoughLoop.h"

#include "core/atoms/Atom.h"
#include "core/engine/BondCalculator.h"
#include "core/engine/BondSequenceHandler.h"
#include "core/engine/Tasks.h"
#include "core/utils/SimplexEngine.h"
#include "refinement/Loop.h"
#include "refinement/Loopy.h"

#include <cfloat>
#include <cmath>

typedef Task<BondSequence *, BondSequence *> SeqTask;

namespace
{
// A job is a handful of tasks; far more runs on one job mean a task that
// can never proceed.
constexpr int maxTaskRunsPerJob = 10000;
}

RoughLoop::RoughLoop(Loopy *loopy, Conformer &conformer)
: conformer(&conformer), loopy(loopy), resources(&loopy->resources),
  _random(&loopy->random())
{
}

RoughLoop::RoughLoop(StructureModification::Resources *resources, Conformer &conformer,
                     std::mt19937 &random)
: conformer(&conformer), resources(resources), _random(&random), _moveAtoms(false)
{
}

RoughLoop::~RoughLoop()
{
	// No result of this client's is left for the next waiter to take.
	while (outstanding > 0)
	{
		int t = 0;
		getResult(&t);
		if (t < 0)
		{
			break;
		}
	}
}

// Worked out once per conformer and then reused. With 40 atoms before the loop and 10 after, each
// one before weighs 10/40 = 0.25 and each one after 40/10 = 4, so atoms on the shorter side count
// for more.
std::function<float(Atom *)> RoughLoop::calculateWeights()
{
	if (conformer->weights)
	{
		return conformer->weights;
	}
	const Loop *loop = conformer->loop();
	const int p = loop->residueBefore;
	const int l = loop->lastResidue();
	int before = 0, after = 0;
	for (const AtomBlock &b : resources->sequences->sequences()[0]->blocks)
	{
		if (b.atom == nullptr)
		{
			continue;
		}
		const ResidueId &id = b.atom->residueId();
		before += (id.num < p) ? 1 : 0;
		// Insertions on the last residue's number come after the loop: if it ends at 45, then 45A
		// counts as after. An empty or blank code means no insertion.
		after += (id.num > l || (id.num == l && !id.insert.empty() && id.insert != " "))
		         ? 1 : 0;
	}
	// A side with no atoms gives no weight to the other: the chain is
	// closed against whichever side has atoms.
	const float wBefore = (before > 0 && after > 0) ? (float)after / before : 1.f;
	const float wAfter = (before > 0 && after > 0) ? (float)before / after : 1.f;
	conformer->weights = [p, l, wBefore, wAfter](Atom *a) -> float
	{
		const ResidueId &id = a->residueId();
		if (id.num < p)
		{
			return wBefore;
		}
		if (id.num > l || (id.num == l && !id.insert.empty() && id.insert != " "))
		{
			return wAfter;
		}
		// The loop and the residue numbered p itself add nothing to the score.
		return 0.f;
	};
	return conformer->weights;
}

int RoughLoop::parameterCount()
{
	return conformer->parameterCount();
}

int RoughLoop::submitJob(bool withList, const std::vector<float> &values)
{
	ticket++;
	Task<Result, void *> *result = resources->calculator->submitResult(ticket);
	BaseTask *first = nullptr;
	SeqTask *last = nullptr;
	resources->sequences->calculate(Flag::CalcTargets | Flag::CalcTorsions, values,
	                                &first, &last);
	// Every 50th ticket carries an atom list even when none was asked for, so the placed atoms are
	// refreshed during a long search.
	const bool list = withList || (ticket % 50 == 0);
	Task<BondSequence *, Deviation> *dev = nullptr;
	resources->sequences->extract(Flag::ExtractDeviation | (list ? Flag::ExtractList : 0),
	                              result, last, &dev);
	std::function<float(Atom *)> weights = conformer->weights;
	dev->function = [weights](BondSequence *seq)
	{
		return Deviation{seq->calculateDeviations(weights)};
	};
	outstanding++;
	resources->tasks->addTask(first);
	// Without workers nobody else would run the queue, so the job is completed here before anyone
	// waits for its result.
	if (!resources->tasks->hasWorkers())
	{
		resources->tasks->runQueuedHere(maxTaskRunsPerJob);
	}
	return ticket;
}

int RoughLoop::sendJob(const std::vector<float> &values)
{
	if (_search && _halt && _halt->load(std::memory_order_relaxed))
	{
		// The trial is still sent after this, so the engine gets the result it is about to wait
		// for.
		_search->finish();
	}
	conformer->setValues(values);
	return submitJob(false, conformer->values());
}

float RoughLoop::getResult(int *out)
{
	if (outstanding <= 0)
	{
		*out = -1;
		return FLT_MAX;
	}
	Result *r = resources->calculator->acquireResult();
	if (r == nullptr)
	{
		// No further results can be expected, so the count is cleared; later calls return at once.
		outstanding = 0;
		*out = -1;
		return FLT_MAX;
	}
	outstanding--;
	*out = r->ticket;
	const float score = r->failed ? NAN : (float)r->deviation;
	if (_moveAtoms)
	{
		r->transplantPositions(false);
	}
	else if (!r->atomList.empty())
	{
		// The list is swapped out before the result is destroyed. Jobs without a list leave the
		// previous positions standing.
		_placed.swap(r->atomList);
	}
	r->destroy();
	return score;
}

float RoughLoop::refine(const LoopStage &)
{
	std::vector<float> steps;
	conformer->setGetterSetters(0, steps);
	if (steps.empty())
	{
		return FLT_MAX;
	}

	const Loop *loop = conformer->loop();
	SimplexEngine engine(this);
	engine.setStepSizes(steps);
	// A loop from 10 to 15 is allowed 300 * 5 + 600 = 2100.
	engine.setMaxRuns(cycles_for(loop->end - loop->start));
	engine.setMaxJobs(1);
	_search = &engine;
	engine.start();
	// The engine is local to this call, so sendJob must not find a pointer to it later.
	_search = nullptr;
	const bool improved = engine.improved();
	const float best = engine.bestScore();

	// The atoms are left where the best point puts them.
	std::vector<float> offsets = engine.bestResult();
	// Missing offsets count as zero, so there is one for each step.
	offsets.resize(steps.size(), 0.f);
	conformer->setValues(offsets);
	submitJob(true, conformer->values());
	int t = 0;
	getResult(&t);
	return improved ? best : FLT_MAX;
}

std::pair<Conformer *, float> RoughLoop::roughLoop()
{
	conformer->randomise(0, *_random);
	const float score = refine(0);
	conformer->score = score;
	return std::make_pair(conformer, score);
}
