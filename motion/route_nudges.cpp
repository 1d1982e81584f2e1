// Nudging: one torsion at a time, a downhill simplex bends its way (the two
// sine coefficients and the peptide twist it follows) and keeps the change
// only when the whole route scores better.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/atoms/Parameter.h"
#include "core/data/OpSet.h"
#include "core/utils/SimplexEngine.h"
#include "core/utils/edition.h"
#include "motion/PlausibleRoute.h"

std::vector<std::function<void()> > get_nudge_jobs(PlausibleRoute *route, bool mainChain)
{
	// sendJob derives its step count from this bound; 360 gives 720, which is capped at 32.
	route->magnitudeBound = 360;
	PlausibleRoute::TorsionFilter filter = route->nudgeFilter(0, 360, mainChain);
	if (earlier_edition())
	{
		return {[route, filter]() { route->nudgeTorsions(filter, "Nudging angles"); }};
	}
	std::vector<size_t> order(route->motionCount());
	std::iota(order.begin(), order.end(), 0);
	// Shuffled when the job is made, not when it runs; the lambda keeps its own copy of the order.
	std::shuffle(order.begin(), order.end(), route->generator());
	return {[route, filter, order]() { route->nudgeTorsions(filter, "Nudging angles", order); }};
}

// The flag is exclusive: true admits main-chain torsions only, false side-chain ones only. The
// filter holds this, so the route must outlive it.
PlausibleRoute::TorsionFilter PlausibleRoute::nudgeFilter(float minimum, float maximum,
                                                          bool mainChain) const
{
	return [this, minimum, maximum, mainChain](int i)
	{
		return validateTorsion(i, minimum, maximum, mainChain, !mainChain);
	};
}

bool PlausibleRoute::validateTorsion(int i, float minimum, float maximum, bool mainChainOnly,
                                     bool sideChainOnly) const
{
	Parameter *p = parameter(i);
	if (i < 0 || p == nullptr || p->isConstrained())
	{
		return false;
	}
	if ((mainChainOnly && !p->coversMainChain()) || (sideChainOnly && p->coversMainChain()))
	{
		return false;
	}
	const float a = std::fabs(motion(i).angle);
	// The sign is ignored and both bounds are inclusive, so -120 passes 0 to 360. A negative bound
	// switches its side off.
	return !(minimum >= 0 && a < minimum) && !(maximum >= 0 && a > maximum);
}

int PlausibleRoute::nudgeTorsions(const TorsionFilter &filter, const std::string &name,
                                  const std::vector<size_t> &order)
{
	startTicker(name);
	scoreResidues.clear();
	int count = 0;
	for (size_t a : order)
	{
		if (_finish)
		{
			return 0;
		}
		clickTicker();
		const int idx = static_cast<int>(a);
		const int locks = motion(idx).locks;
		// Up to job level 2 a single failed nudge closes a torsion; above that it takes two.
		const bool open = jobLevel <= 2 ? locks < 1 : locks <= 1;
		if (!open || !filter(idx))
		{
			continue;
		}

		OpSet<int> set;
		set.insert(indexOfParameter(parameter(idx)));
		set.filter(filter);
		if (set.size() == 0)
		{
			continue;
		}
		const std::vector<int> indices = set.toVector();
		const bool improved = simplexCycle(indices);
		if (indices.size() == 1 && !improved)
		{
			// Counted by the test for open torsions above, so later passes skip those that do not
			// respond.
			motion(indices[0]).locks++;
		}
		count += improved ? 1 : 0;
	}
	scoreResidues.clear();
	postScore(bestScore);
	finishTicker();
	return count;
}

int PlausibleRoute::nudgeTorsions(const TorsionFilter &filter, const std::string &name)
{
	std::vector<size_t> order(motionCount());
	std::iota(order.begin(), order.end(), 0);
	return nudgeTorsions(filter, name, order);
}

bool PlausibleRoute::simplexCycle(const std::vector<int> &indices)
{
	// Leaves the best score of the chosen values with their residues.
	prepareAnglesForRefinement(indices);
	// Lower scores are better, so a route already at zero cannot improve.
	if (_refined.empty() || bestScore <= 0)
	{
		return false;
	}

	// Must match the step count used for bestScore in prepareAnglesForRefinement, or the two
	// scores would not be comparable.
	const int steps = jobLevel > 2 ? 24 : 12;
	_simplex->start();
	const float score = routeScore(steps, true);
	// The gain must exceed 0.001: going from 2.5 to 2.4995 is undone below.
	if (score < bestScore - 0.001f)
	{
		bestScore = score;
		postScore(score);
		return true;
	}
	for (size_t k = 0; k < _refined.size(); k++)
	{
		*_refined[k] = _startValues[k];
	}
	return false;
}

// Collects pointers to the values to vary, their starting values and step sizes, then scores the
// start as the baseline for simplexCycle. At job level 0 only the first coefficient is varied.
void PlausibleRoute::prepareAnglesForRefinement(const std::vector<int> &indices)
{
	_simplex.reset(new SimplexEngine(this));
	_refined.clear();
	_startValues.clear();
	_steps.clear();
	scoreResidues.clear();

	const float step = jobLevel > 2 ? 5.f : 1.f;
	auto refine = [this](float *value, float step)
	{
		_refined.push_back(value);
		_startValues.push_back(*value);
		_steps.push_back(step);
	};

	for (int i : indices)
	{
		if (i < 0)
		{
			continue;
		}
		Motion &m = motion(i);
		if (Parameter *p = parameter(i))
		{
			scoreResidues.insert(p->residueId());
		}
		// Resizing can move the storage, so it has to happen before the addresses below are taken.
		m.wp.params.resize(2, 0.f);
		refine(&m.wp.params[0], step);
		if (jobLevel >= 1 && m.twist >= 0 && m.twist < (int)_twists.size())
		{
			refine(&_twists.entries()[m.twist].storage.twist, 45.f);
		}
		if (jobLevel >= 1)
		{
			refine(&m.wp.params[1], step);
		}
	}

	// Taken after scoreResidues is filled, so that the baseline and the trials are scored with the
	// same residues listed.
	bestScore = routeScore(jobLevel > 2 ? 24 : 12, true);
	_simplex->setMaxRuns(jobLevel >= 1 ? 20 : 10);
	_simplex->setStepSizes(_steps);
}

int PlausibleRoute::parameterCount()
{
	return static_cast<int>(_refined.size());
}

// Trial values are offsets from the start: a start of 12 with a trial of 3 gives 15, and all zeros
// restore the starting values.
void PlausibleRoute::assignParameterValues(const std::vector<float> &trial)
{
	for (size_t k = 0; k < _refined.size() && k < trial.size(); k++)
	{
		*_refined[k] = _startValues[k] + trial[k];
	}
}

int PlausibleRoute::sendJob(const std::vector<float> &trial)
{
	assignParameterValues(trial);
	// Two steps per unit of the bound, kept within 4 to 32: a bound of 1 gives 4, 10 gives 20.
	const int steps = std::max(4, std::min(32, static_cast<int>(2 * magnitudeBound)));
	const float score = routeScore(steps, true);
	const int ticket = ++_ticket;
	_scores[ticket] = score;
	return ticket;
}
