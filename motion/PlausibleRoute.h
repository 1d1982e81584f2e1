#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/entities/Progressor.h"
#include "core/utils/RunsEngine.h"
#include "motion/Route.h"

class SimplexEngine;

// A route optimised in five stages (its job levels) into a plausible one:
// large torsion changes may turn the other way round, and each torsion's
// progression is bent by two sine coefficients and the crankshaft twists
// of the peptide planes, refined by a downhill simplex: first against a
// momentum score of the main chain, then of the heavy atoms, then against
// clashes without and with hydrogens. Progress goes to the route's
// responders ("progress_<name>", "score", "done", "error") and to the
// window's progress bar.
//
// Threads as for Route: the run (calculate) on one thread, finishRoute
// from any; every score waits for its own batch of jobs.
class PlausibleRoute : public Route, public Progressor, public RunsEngine
{
public:
	typedef std::function<bool(int)> TorsionFilter;

	PlausibleRoute(Instance *start, Instance *end, const RTAngles &destination);
	~PlausibleRoute() override;

	// The route's own views, not the progress bar's.
	using HasResponder<Responder<Route> >::setResponder;
	using HasResponder<Responder<Route> >::removeResponder;
	using HasResponder<Responder<Route> >::sendResponse;

	void setup() override;
	void prepareForAnalysis() override;
	void doCalculations() override;
	virtual void cycle();

	void setTargets();
	void prepareTorsionFetcher(BondSequenceHandler *handler);
	// What the fetcher gives motion m at fraction t: torsionChange, or the
	// earlier edition's change when its program set one.
	float fetchedTorsionChange(int m, float t) const;
	void prepareJobs();
	float routeScore(int steps, bool pairwise);
	/** Momentum, clash and activation energy, printed; the job level is
	 *  left where it was. */
	void refreshScores();
	void upgradeJobs();
	bool meaningfulUpdate(float after, float before, float ratio) const;
	void postScore(float score);
	void startTicker(const std::string &name, int count = -1);

	/* flips */
	bool flipTorsions(const TorsionFilter &filter);
	bool flipTorsion(const TorsionFilter &filter, int i);
	std::vector<int> getTorsionSequence(int i, const TorsionFilter &filter);
	void flipTorsionCycle(const TorsionFilter &filter);
	void flipTorsionCycles(const TorsionFilter &filter) { flipTorsionCycle(filter); }
	TorsionFilter mainChainFlipFilter() const;
	TorsionFilter sideChainFlipFilter() const;

	/* nudges */
	int nudgeTorsions(const TorsionFilter &filter, const std::string &name,
	                  const std::vector<size_t> &order);
	// The earlier edition's pass: every torsion in index order.
	int nudgeTorsions(const TorsionFilter &filter, const std::string &name);
	bool simplexCycle(const std::vector<int> &indices);
	void prepareAnglesForRefinement(const std::vector<int> &indices);
	bool validateTorsion(int i, float minimum, float maximum, bool mainChainOnly,
	                     bool sideChainOnly) const;
	TorsionFilter nudgeFilter(float minimum, float maximum, bool mainChain) const;

	int parameterCount() override;
	int sendJob(const std::vector<float> &trial) override;
	void assignParameterValues(const std::vector<float> &trial);

	// The steps of a pass, run by cycle, level by level.
	std::vector<std::function<void()> > &jobs() { return _jobs; }
	const std::vector<float *> &refinedValues() const { return _refined; }
	const std::vector<float> &refinementSteps() const { return _steps; }

	int scoreSteps = 12;
	bool useBestGuess = true;
	float magnitudeBound = 1;
	float bestScore = FLT_MAX;
	// The highest fraction's score of the last routeScore: its worst place.
	float worstScore = FLT_MAX;

private:
	std::vector<float *> _refined;
	std::vector<float> _startValues;
	std::vector<float> _steps;
	std::unique_ptr<SimplexEngine> _simplex;
	std::vector<std::function<void()> > _jobs;
};

// Runs its function the first time it is called only.
struct only_once
{
	std::function<void()> job;
	std::shared_ptr<bool> done = std::make_shared<bool>(false);

	void operator()()
	{
		if (!*done)
		{
			*done = true;
			job();
		}
	}
};

// The nudge-and-check job: one nudge pass, then an upgrade of the level
// unless the pass gained enough.
std::function<void()> cycle_and_check(PlausibleRoute *route);
std::vector<std::function<void()> > get_nudge_jobs(PlausibleRoute *route, bool mainChain);

// Every sequence of n entries over 0 .. k - 1, first entry most significant.
std::vector<std::vector<int> > permutations(int n, int k);
void addPermutation(std::vector<std::vector<int> > &list, int k);

// The longest flip trial tried at once: 2^n route scores each.
constexpr int MaximumFlipTrialLength = 10;
