/*
 * Runs a plan of refinement jobs, each ending in a simplex that calls back into sendJob to write
 * trial coefficients and score them. The getter and setter fetched for one parameter set are
 * shared by refineBetween, parameterCount and sendJob, so they must be in place before the simplex
 * starts. prepareScore has to come before refineBetween and scoreBetween, which call the score
 * function without checking it. Depth limits and comparison filters stay on the handler and the
 * warp after a call, so run lifts and clears them at its end.
 */
#include "motion/WarpControl.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "core/atoms/Atom.h"
#include "core/atoms/Parameter.h"
#include "core/engine/BondSequenceHandler.h"
#include "core/engine/CompareDistances.h"
#include "core/utils/Line.h"
#include "core/utils/SimplexEngine.h"
#include "motion/Target.h"
#include "motion/TorsionWarp.h"
#include "motion/Warp.h"

namespace
{
// Main-chain atoms but the two that every residue's torsions move least.
bool main_chain_filter(Atom *const &a)
{
	return a != nullptr && a->isMainChain() && a->atomName() != "C" && a->atomName() != "CA";
}
}

bool is_parameter_okay(Parameter *const &p)
{
	return p != nullptr && p->coversMainChain();
}

void prefilterParameters(std::set<Parameter *> &set)
{
	for (auto it = set.begin(); it != set.end();)
	{
		// erase returns the iterator after the removed element, so the walk never touches an
		// invalid one.
		it = is_parameter_okay(*it) ? std::next(it) : set.erase(it);
	}
}

WarpControl::WarpControl(Warp *warp, TorsionWarp *torsionWarp, TorsionData *data,
                         ClusterSVD *cluster)
: _warp(warp), _torsionWarp(torsionWarp)
{
	_target.reset(new Target(warp->dimensions(), data, cluster, warp->instance));
	_handler = warp->resources.sequences;
	_parameterList = warp->parameterList();
	_weights = [](Parameter *) { return 1.f; };
}

// Defined here because the header only forward-declares Target and SimplexEngine, and unique_ptr
// needs the complete types to delete them.
WarpControl::~WarpControl() = default;

void WarpControl::start_run(WarpControl *control, bool)
{
	// The exchange sets the flag and reads its old value in one step, so of two threads arriving
	// together only one gets through.
	if (control->_running.exchange(true))
	{
		Line() << "Warning: a warp refinement is already running";
		return;
	}
	// A stop requested before this point is forgotten. The abandon flag is left alone, so an
	// abandoned control starts no further jobs.
	control->_stop.exchange(false);
	try
	{
		control->run();
	}
	catch (const std::exception &err)
	{
		// The run's tidying up, which the error skipped.
		try
		{
			control->_warp->resetComparison();
			control->_warp->clearFilters();
			control->liftDepthLimits();
		}
		catch (...)
		{
		}
		std::string message = err.what();
		Line() << "Warp refinement stopped: " << message;
		control->_warp->sendResponse("error", &message);
		control->_warp->cleanup();
	}
	control->_running = false;
}

void WarpControl::runFromResidueId(int, int)
{
	start_run(this, true);
}

void WarpControl::run()
{
	prepareScore();
	// Jobs left over from a stopped run are resumed at _nextJob; only an empty list is planned
	// afresh.
	if (_jobs.empty())
	{
		_jobs = prepareJobList();
		_nextJob = 0;
	}

	while (_nextJob < (int)_jobs.size() && !_abandon)
	{
		_jobs[_nextJob]();
		// Advanced after the job returns, so a job that throws is the first one tried by the next
		// run.
		_nextJob++;
		if (_nextJob % 5 == 0)
		{
			print_whole("\n====== JOB " + std::to_string(_nextJob) + " / " +
			            std::to_string(_jobs.size()) + " ======\n\n");
			_warp->saveSpace("backup.json");
		}
		if (_stop)
		{
			_warp->saveSpace("done.json");
			break;
		}
	}

	// A stop after the last job but one keeps that job for the next run.
	if (_nextJob >= (int)_jobs.size())
	{
		_jobs.clear();
		_nextJob = 0;
	}

	_warp->resetComparison();
	_warp->clearFilters();
	liftDepthLimits();
	_warp->cleanup();
}

void WarpControl::abandon()
{
	// The flags go up before the lock is taken. replaceSimplex checks _abandon under the same
	// mutex, so either this call finds the new engine or the new engine sees the flag.
	_abandon = true;
	_stop = true;
	std::lock_guard<std::mutex> lock(_optimiserMutex);
	if (_optimiser)
	{
		_optimiser->finish();
	}
}

void WarpControl::prepareScore()
{
	const std::vector<std::vector<float> > &points = _target->pointsForScore();
	_scoreFunction = _warp->score(points, false);
	_startingScore = _scoreFunction();
	Line() << "Starting score: " << _startingScore;
}

int WarpControl::blockCount() const
{
	return (int)_handler->sequences().at(0)->blocks.size();
}

void WarpControl::narrow(int a, int b)
{
	// Callers may pass windows that overhang the chain: with 100 blocks, -39 to 41 becomes 0 to
	// 41.
	_handler->imposeDepthLimits(std::max(a, 0), std::min(b, blockCount()), true);
}

void WarpControl::liftDepthLimits()
{
	_handler->imposeDepthLimits(0, INT_MAX, false);
}

void WarpControl::resetJobCounter()
{
	// sendJob adds a score per trial, so clearing between refinements keeps the table from
	// growing; the next ticket is 1 again.
	_ticket = 0;
	_scores.clear();
}

void WarpControl::setJobList(const std::vector<Job> &jobs, int next)
{
	_jobs = jobs;
	_nextJob = next;
}

// Leaves the window narrowed and the main-chain filter set for whatever runs next.
float WarpControl::scoreBetween(int start, int end)
{
	narrow(start, end);
	_warp->resetComparison();
	_warp->compare()->filter = main_chain_filter;
	return _scoreFunction();
}

ParamSet WarpControl::acquireParametersBetween(int start, int end, bool reset)
{
	narrow(start, end);
	std::set<Parameter *> set = _handler->flaggedParameters();
	prefilterParameters(set);
	// Lifted only after the parameters are collected; without reset the narrowed window stays for
	// the caller.
	if (reset)
	{
		liftDepthLimits();
	}
	return ParamSet(set);
}

void WarpControl::prepareComparison(bool mainChain)
{
	_warp->resetComparison();
	if (mainChain)
	{
		_warp->compare()->filter = main_chain_filter;
	}
	else
	{
		_warp->clearFilters();
	}
}

float WarpControl::score(bool mainChain)
{
	if (!_scoreFunction)
	{
		_scoreFunction = _warp->score(_target->pointsForScore(), false);
	}
	prepareComparison(mainChain);
	const float s = _scoreFunction();
	// Prepared a second time so that the caller is left with a fresh comparison under the same
	// filter.
	prepareComparison(mainChain);
	return s;
}

// Slides the window one block at a time until a refinement runs: 20 to 40, then 21 to 41, up to 29
// to 49. True means that one ran, not that the score improved.
bool WarpControl::refineBetween(int start, int end)
{
	for (int k = 0; k < 10 && !_abandon; k++)
	{
		narrow(start + k, end + k);
		std::set<Parameter *> set = _handler->flaggedParameters();
		prefilterParameters(set);
		if (refineBetween(ParamSet(set), true))
		{
			return true;
		}
	}
	return false;
}

bool WarpControl::refineBetween(const ParamSet &set, bool mainChain)
{
	if (set.empty() || _abandon)
	{
		return false;
	}
	_torsionWarp->getSetCoefficients(set, _getter, _setter);
	prepareComparison(mainChain);
	const float before = _scoreFunction();
	// A score this close to zero leaves nothing to gain, and the caller is told that no refinement
	// took place.
	if ((double)before <= 1e-6)
	{
		return false;
	}
	// The limit on runs grows with the set: 12 parameters allow 48.
	replaceSimplex(_optimiser, 4 * (int)set.size(), 1.0f);
	const float after = _scoreFunction();
	Line() << "\t" << before << " to " << after;
	return true;
}

void WarpControl::replaceSimplex(std::unique_ptr<SimplexEngine> &engine, int cycles, float step)
{
	SimplexEngine *made = nullptr;
	{
		std::lock_guard<std::mutex> lock(_optimiserMutex);
		engine.reset(new SimplexEngine(this));
		made = engine.get();
		made->setMaxRuns(cycles);
		made->setStepSize(step);
		if (_abandon)
		{
			made->finish();
		}
	}
	// Started outside the lock, since abandon() needs the mutex to finish an engine that is
	// running.
	made->start();
}

int WarpControl::parameterCount()
{
	std::vector<float> values;
	if (_getter)
	{
		_getter(values);
	}
	return (int)values.size();
}

// The trial is scored before the call returns, so the ticket already has its entry in _scores.
int WarpControl::sendJob(const std::vector<float> &values)
{
	_setter(values);
	const int ticket = ++_ticket;
	const float s = _scoreFunction();
	_scores[ticket] = s;
	return ticket;
}

void WarpControl::transformCoordinates(std::vector<float> &v) const
{
	_target->transformCoordinates(v);
}
