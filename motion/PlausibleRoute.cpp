/*
 * Optimises a route and scores it at sampled fractions of the motion. setup builds the motions,
 * measures where the atoms start and end, and lines up three jobs: main-chain flips, nudge and
 * check, side-chain flips. cycle repeats them while the check job raises jobLevel from 0 to 5, and
 * routeScore picks its atoms by that level. Scores read shared state, namely the motions, twists,
 * jobLevel and scoreResidues, so these change only between batches. setup has to run before
 * doCalculations.
 */
#include "motion/PlausibleRoute.h"

#include <cmath>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/Parameter.h"
#include "core/engine/BondCalculator.h"
#include "core/engine/CoordManager.h"
#include "core/engine/TorsionBasis.h"
#include "core/engine/engine_edition.h"
#include "core/entities/Instance.h"
#include "core/utils/SimplexEngine.h"
#include "motion/named_positions.h"

namespace
{
// The earlier edition's way points give the progression as a share of the
// torsion's turn: the straight share t, bent by the way points' own turn
// (degrees) taken as a share of the turn, so that a stored path runs the
// same way in both editions.
float earlier_torsion_change(const std::function<float(float, float, bool)> &change,
                             const Motion &mo, float t)
{
	// With a turn of 120 degrees and way points adding 12 degrees at t = 0.5, the progression is
	// 0.5 + 12 / 120 = 0.6.
	const float progression = t + mo.wp.interpolatedProgression(t) / mo.flippedAngle();
	return change(progression, mo.angle, mo.flip);
}
}

PlausibleRoute::PlausibleRoute(Instance *start, Instance *end, const RTAngles &destination)
: Route(start, end, destination)
{
	threads = 1;
}

PlausibleRoute::~PlausibleRoute()
{
	// Workers stop before the route's motions, which their tasks read, go.
	cleanup();
	_jobs.clear();
	_refined.clear();
	_startValues.clear();
	_simplex.reset();
}

// The order matters: the torsion fetcher needs the indices of the motions made by
// prepareDestination, setTargets runs jobs that use that fetcher, and the best guess reads the
// named positions that setTargets stores.
void PlausibleRoute::setup()
{
	Route::setup();
	prepareDestination();
	prepareTorsionFetcher(resources.sequences);
	setTargets();
	if (useBestGuess)
	{
		bestGuessTorsions();
	}
	prepareJobs();
}

// Calculates the structure at t = 0 and t = 1 on the full sequences and stores, per atom, its
// start and the vector to its end. Both jobs are shown ones, because only those write positions
// back to the atoms.
void PlausibleRoute::setTargets()
{
	AtomGroup *group = instance->currentAtoms();
	submitJobAndRetrieve(0, true);
	std::vector<glm::vec3> atStart;
	for (Atom *a : group->atomVector())
	{
		atStart.push_back(a->derivedPosition());
	}

	submitJobAndRetrieve(1, true);
	const std::vector<Atom *> &atoms = group->atomVector();
	for (size_t i = 0; i < atoms.size(); i++)
	{
		set_named_position(atoms[i], "moving", atoms[i]->derivedPosition() - atStart[i]);
		set_named_position(atoms[i], "target", atStart[i]);
	}

	// The atom fetchers and pair lists made in prepareResources predate these vectors, so both are
	// made again.
	for (BondSequenceHandler *h : {resources.sequences, _mainChain, _hydrogenFree})
	{
		updateAtomFetch(h);
	}
	preparePairwiseDeviations();
	// These two wait until now because the jobs above use only the full sequences, whose fetcher
	// setup has already prepared.
	prepareTorsionFetcher(_mainChain);
	prepareTorsionFetcher(_hydrogenFree);
}

void PlausibleRoute::prepareTorsionFetcher(BondSequenceHandler *handler)
{
	TorsionBasis *basis = handler->torsionBasis();
	auto map = std::make_shared<std::vector<int>>();
	for (Parameter *p : basis->parameters)
	{
		// Maps the basis order to motion indices. Constrained parameters and those without a
		// motion get -1, for which the change is 0.
		map->push_back(p->isConstrained() ? -1 : indexOfParameter(p));
	}
	// Read by the workers while jobs run; the motions change only between
	// batches, which are all collected before the next change. The map is
	// shared, not copied, by the chain of every job.
	handler->manager()->torsionTransform =
	[this, map = std::shared_ptr<const std::vector<int>>(map)](const Coord::Get &get,
	                                                           const int &i) -> float
	{
		if (i < 0 || i >= (int)map->size())
		{
			return 0.f;
		}
		return fetchedTorsionChange((*map)[i], get(0));
	};
}

float PlausibleRoute::fetchedTorsionChange(int m, float t) const
{
	const auto &earlier = engine_edition_hooks().routeTorsionChange;
	if (!earlier)
	{
		return torsionChange(m, t);
	}
	if (m < 0 || m >= (int)motionCount())
	{
		return 0.f;
	}
	return earlier_torsion_change(earlier, motion(m), t);
}

void PlausibleRoute::prepareJobs()
{
	TorsionFilter mainChain = mainChainFlipFilter();
	TorsionFilter sideChain = sideChainFlipFilter();
	// Copies of first share its done flag, so the main-chain flips run in the first pass alone,
	// while the other two jobs run in every pass.
	only_once first;
	first.job = [this, mainChain]() { flipTorsionCycle(mainChain); };
	_jobs.push_back(first);
	_jobs.push_back(cycle_and_check(this));
	_jobs.push_back([this, sideChain]() { flipTorsionCycle(sideChain); });
}

void PlausibleRoute::cycle()
{
	// Only the check job raises the level, so a level is repeated until its gain becomes too
	// small. At level 5 that job also sets _finish, which ends the run below.
	while (jobLevel <= 4)
	{
		for (std::function<void()> &job : _jobs)
		{
			job();
			finishTicker();
			if (_finish)
			{
				return;
			}
		}
	}
	finishTicker();
}

void PlausibleRoute::doCalculations()
{
	if (resources.calculator == nullptr || _jobs.empty())
	{
		throw std::runtime_error("Route has not been set up");
	}
	// A run told to finish early skips the optimisation but still gets its final score and
	// positions.
	if (!_finish)
	{
		cycle();
	}
	finishTicker();
	prepareForAnalysis();
	_finish = false;
	std::cout << "Sending response now" << std::endl;
	sendResponse("done", static_cast<Route *>(this));
}

void PlausibleRoute::prepareForAnalysis()
{
	const float score = routeScore(jobLevel > 2 ? 24 : 12, true);
	postScore(score);

	tickets.clear();
	scores.clear();
	resources.calculator->holdHorses();
	// Fractions run from 0 to 199 / 200 = 0.995. These jobs are shown, so each one passes its
	// positions to the transplant targets.
	for (int i = 0; i < 200; i++)
	{
		submitJob(i / 200.f, true, 0);
	}
	resources.calculator->releaseHorses();
	retrieve();
	tickets.clear();
	scores.clear();
}

// Returns the mean over fractions 0, 1 / steps and so on up to (steps - 1) / steps, and keeps the
// highest in worstScore. With 12 steps the last fraction is 11 / 12.
float PlausibleRoute::routeScore(int steps, bool pairwise)
{
	tickets.clear();
	scores.clear();
	resources.calculator->holdHorses();

	CalcOptions options = pairwise ? Pairwise : 0;
	// Levels 0 and 1 use the main chain, 2 and 3 the heavy atoms, and 4 upwards all atoms.
	// pairScore goes by the same levels, so the sequence and the pair list accept the same atoms.
	if (jobLevel <= 1)
	{
		options |= CoreChain | NoHydrogens;
	}
	else if (jobLevel <= 3)
	{
		options |= NoHydrogens;
	}

	for (int i = 0; i < steps; i++)
	{
		// Drawn for every step, shown or not, so that showing positions does not alter the
		// sequence of random numbers.
		const double draw = (_rng() & 0x7fffffffu) / 2147483647.0;
		const bool show = showPositions && draw < 0.01;
		submitJob(i / static_cast<float>(steps), show, options);
	}
	resources.calculator->releaseHorses();
	retrieve();

	const Score &point = scores[0];
	const float score = point.mean;
	worstScore = point.max;
	// Only above level 2 are the pairwise scores clash terms, whose spread along the path is taken
	// as the energy.
	if (jobLevel > 2)
	{
		activationEnergy = point.max - point.min;
	}
	tickets.clear();
	scores.clear();
	return score;
}

void PlausibleRoute::refreshScores()
{
	const int level = jobLevel;
	// Level 0 gives the momentum score of the main chain; level 4 below gives the clash score of
	// all atoms and also sets the activation energy.
	jobLevel = 0;
	momentumScore = routeScore(12, true);
	jobLevel = 4;
	clashScore = routeScore(24, true);
	std::cout << "Minimise momentum score " << momentumScore << std::endl;
	std::cout << "Minimise clash score " << clashScore << std::endl;
	std::cout << "Activation energy " << activationEnergy << std::endl;
	scoresKnown = true;
	// Scoring leaves the optimisation where it was: a route saved half way
	// goes on at its own level, not at the last.
	jobLevel = level;
}

void PlausibleRoute::upgradeJobs()
{
	if (jobLevel > 4)
	{
		return;
	}
	jobLevel++;
	unlockAll();
	std::cout << "Job level now " << jobLevel << "..." << std::endl;
}

// Asks for a relative and an absolute gain. At level 3 with ratio 0.9, going from 10 to 8.8 passes
// (below 9, gain 1.2), but 2 to 1.7 does not: it is below 1.8, yet gains less than 0.5.
bool PlausibleRoute::meaningfulUpdate(float after, float before, float ratio) const
{
	if (!std::isfinite(after) || !std::isfinite(before))
	{
		return false;
	}
	if (after < 0 || (jobLevel > 2 && after < 0.01f) || after >= ratio * before)
	{
		return false;
	}
	const float needed = jobLevel > 2 ? 0.5f : 0.005f;
	return before - after >= needed;
}

void PlausibleRoute::postScore(float score)
{
	float copy = score;
	// The response carries the address of a local, which is gone once this method returns.
	sendResponse("score", &copy);
}

void PlausibleRoute::startTicker(const std::string &name, int count)
{
	int n = count < 0 ? static_cast<int>(motionCount()) : count;
	sendResponse("progress_" + name, &n);
}

std::function<void()> cycle_and_check(PlausibleRoute *route)
{
	return [route]()
	{
		const int steps = route->jobLevel > 2 ? 24 : 12;
		const float before = route->routeScore(steps, true);

		for (std::function<void()> &job : get_nudge_jobs(route, route->jobLevel < 2))
		{
			if (!route->_finish)
			{
				job();
				route->finishTicker();
			}
		}

		// An empty set means every pair, so the score after the nudges is not limited to residues
		// that a nudge chose.
		route->scoreResidues.clear();
		const float after = route->routeScore(steps, true);
		route->postScore(after);
		if (route->jobLevel >= 3)
		{
			std::cout << before << " to " << after << std::endl;
		}
		if (route->_finish)
		{
			return;
		}
		// Less than a tenth gained, or too little in absolute terms, moves on to the next level;
		// reaching level 5 ends the run.
		if (!route->meaningfulUpdate(after, before, 0.9f))
		{
			route->upgradeJobs();
			if (route->jobLevel >= 5)
			{
				route->_finish = true;
			}
		}
	};
}

/* flips */

PlausibleRoute::TorsionFilter PlausibleRoute::mainChainFlipFilter() const
{
	return [this](int i)
	{
		Parameter *p = parameter(i);
		const float a = std::fabs(i >= 0 && i < (int)motionCount() ? motion(i).angle : 0.f);
		return p && !p->isConstrained() && p->coversMainChain() && a >= 30.f && a <= 360.f;
	};
}

PlausibleRoute::TorsionFilter PlausibleRoute::sideChainFlipFilter() const
{
	return [this](int i)
	{
		Parameter *p = parameter(i);
		const float a = std::fabs(i >= 0 && i < (int)motionCount() ? motion(i).angle : 0.f);
		return p && !p->isConstrained() && !p->coversMainChain() && a >= 30.f && a <= 360.f;
	};
}

// Repeats passes, at most 100, until one brings no gain. Above level 2 flipTorsions returns at
// once and only the scoring at the end remains.
void PlausibleRoute::flipTorsionCycle(const TorsionFilter &filter)
{
	bool improved = flipTorsions(filter);
	for (int k = 0; improved && k < 99; k++)
	{
		if (_finish)
		{
			return;
		}
		improved = flipTorsions(filter);
	}
	// The passes compare scores made without pairs, so bestScore is made anew with pairs before it
	// is posted.
	bestScore = routeScore(scoreSteps, true);
	postScore(bestScore);
}

bool PlausibleRoute::flipTorsions(const TorsionFilter &filter)
{
	startTicker("Flipping torsions");
	if (jobLevel > 2)
	{
		return false;
	}
	bestScore = routeScore(scoreSteps, false);

	bool improved = false;
	for (size_t i = 0; i < motionCount(); i++)
	{
		if (_finish)
		{
			return false;
		}
		clickTicker();
		// A trial starts only at a turn of 90 degrees or more, though the torsions that join it
		// need just the filter's 30.
		if (filter(static_cast<int>(i)) && std::fabs(motion(i).angle) >= 90.f)
		{
			// flipTorsion stands first so that an earlier success does not short-circuit the call.
			improved = flipTorsion(filter, static_cast<int>(i)) || improved;
		}
	}
	finishTicker();
	return improved;
}

bool PlausibleRoute::flipTorsion(const TorsionFilter &filter, int i)
{
	std::vector<int> trial = getTorsionSequence(i, filter);
	if (trial.empty())
	{
		return false;
	}

	// Starts from the present flips, so they are restored when no pattern beats bestScore by more
	// than 0.001.
	std::vector<int> best;
	for (int idx : trial)
	{
		best.push_back(motion(idx).flip ? 1 : 0);
	}

	bool improved = false;
	// Tries each on/off combination: three torsions give 2^3 = 8 patterns and as many route
	// scores.
	for (const std::vector<int> &pattern : permutations((int)trial.size(), 2))
	{
		setFlips(trial, pattern);
		const float score = routeScore(scoreSteps, jobLevel > 2);
		if (score < bestScore - 0.001f)
		{
			bestScore = score;
			best = pattern;
			improved = true;
		}
	}
	setFlips(trial, best);
	postScore(bestScore);
	return improved;
}

// Collects i and the filtered torsions that follow it down the deepest branch of the graph. The
// limit is tested between nodes only, so one node with many children can exceed it. Torsion i
// comes first and survives the cut to 10, which bounds a trial at 1024 patterns.
std::vector<int> PlausibleRoute::getTorsionSequence(int i, const TorsionFilter &filter)
{
	AtomGraph *node = filter(i) ? grapherForTorsionIndex(i) : nullptr;
	if (node == nullptr)
	{
		return {};
	}

	std::vector<int> trial{i};
	const Grapher &g = grapher();
	int count = 0;
	while (count < maximumFlipTrial && node != nullptr)
	{
		for (AtomGraph *child : node->children)
		{
			AtomGraph *found = g.atomGraphs.at(child->atom);
			const int idx = indexOfParameter(found->controllingTorsion());
			if (idx >= 0 && filter(idx))
			{
				trial.push_back(idx);
				count++;
			}
		}
		node = node->deepestChild();
	}
	// 2^n scores per trial: a user's setting or a wide fan must not make
	// that unbounded.
	if ((int)trial.size() > MaximumFlipTrialLength)
	{
		trial.resize(MaximumFlipTrialLength);
	}
	return trial;
}

void addPermutation(std::vector<std::vector<int> > &list, int k)
{
	std::vector<std::vector<int> > longer;
	longer.reserve(list.size() * k);
	for (const std::vector<int> &seq : list)
	{
		// Extending each sequence by 0 .. k - 1 in turn keeps the order: 0, 1 with k = 2 becomes
		// 00, 01, 10, 11.
		for (int v = 0; v < k; v++)
		{
			longer.push_back(seq);
			longer.back().push_back(v);
		}
	}
	list.swap(longer);
}

std::vector<std::vector<int> > permutations(int n, int k)
{
	std::vector<std::vector<int> > list;
	// No entries or no values give an empty list, not a list with one empty sequence.
	if (n <= 0 || k <= 0)
	{
		return list;
	}
	for (int v = 0; v < k; v++)
	{
		list.push_back({v});
	}
	for (int i = 1; i < n; i++)
	{
		addPermutation(list, k);
	}
	return list;
}
