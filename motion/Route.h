#pragma once

#include <atomic>
#include <cfloat>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/atoms/ResidueId.h"
#include "core/data/RTAngles.h"
#include "core/engine/StructureModification.h"
#include "core/files/PathRecords.h"
#include "toolkit/HasResponder.h"
#include "toolkit/Responder.h"

class AtomGraph;
class Grapher;
class Instance;
class PairwiseDeviations;
class Parameter;

namespace kelvo
{
// Core main-chain atoms and carbonyl oxygens, never hydrogens.
std::function<bool(Atom *const &)> atom_is_core_main_chain();
}

// The transition of one instance (the start) towards the conformation of
// another instance of its entity (the end), in torsion space: per torsion of
// the start a motion from fraction 0 to 1, per peptide bond a crankshaft
// twist that vanishes at both ends. It rebuilds and scores the start's
// atoms at any fraction on its own engine resources.
//
// One controlling thread at a time (the run thread of calculate, or the
// main thread while no run is under way) calls everything but finishRoute,
// which any thread may call. Responders hear the run's messages on the
// run's thread. Randomness comes from the route's own generator, seeded
// from the two instances' ids unless setSeed chooses another seed, so one
// route between the same molecules runs the same way on any thread count.
class Route : public StructureModification, public HasResponder<Responder<Route> >
{
public:
	typedef int CalcOptions;
	static constexpr CalcOptions Pairwise = 1;
	static constexpr CalcOptions CoreChain = 2;
	static constexpr CalcOptions NoHydrogens = 4;

	Route(Instance *start, Instance *end, const RTAngles &destination);
	~Route() override;

	virtual void prepareResources() override;
	virtual void setup();
	virtual void prepareForAnalysis() {}
	virtual void finishRoute();
	virtual void doCalculations() {}

	void prepareDestination();
	void getParametersFromBasis();
	void prepareTwists();
	void setTwists(const RTPeptideTwist &twists);
	void setMotions(const RTMotion &motions);
	/** Links every main-chain torsion on either side of a peptide bond to
	 *  that bond's twist. */
	void incorporateTwists();

	int indexOfParameter(Parameter *p) const;
	std::vector<ResidueTorsion> residueTorsions() const;
	/** The motion's torsion, or null; looked up once per motion list. */
	Parameter *parameter(int i) const;
	float getTorsionAngle(int i) const;
	const Grapher &grapher() const;
	AtomGraph *grapherForTorsionIndex(int i) const;
	void setFlips(const std::vector<int> &indices, const std::vector<int> &flips);
	void unlockAll();
	void bestGuessTorsion(int i);
	void bestGuessTorsions();
	void bringTorsionsToRange();
	void updateAtomFetch(BondSequenceHandler *const &handler);
	void preparePairwiseDeviations();

	/** The torsion change of basis parameter `index` at fraction t, as the
	 *  torsion fetchers of prepareTorsionFetcher give it. */
	float torsionChange(int motion, float t) const;

	void submitJob(float t, bool show, const CalcOptions &options);
	float submitJobAndRetrieve(float t, bool show);
	/** Every result of the jobs submitted since the maps were cleared,
	 *  summed in job order, so the score does not depend on which worker
	 *  finished first; positions shown are written into the atoms. */
	void retrieve() override;

	void clearCustomisation();
	void setHash(const std::string &hash);
	const std::string &hash() const { return _hash; }

	/** The run thread's body: doCalculations, its error sent to the
	 *  responders as "error" with a new string the receiver owns (and
	 *  printed instead when nobody listens). */
	static void calculate(Route *route);

	void setSeed(unsigned int seed) { _rng.seed(seed); }
	std::mt19937 &generator() { return _rng; }

	Instance *startInstance() const { return instance; }
	Instance *endInstance() const { return _end; }
	RTMotion &motions() { return _motions; }
	const RTMotion &motions() const { return _motions; }
	RTPeptideTwist &twists() { return _twists; }
	Motion &motion(int i) { return _motions.entries()[i].storage; }
	const Motion &motion(int i) const { return _motions.entries()[i].storage; }
	size_t motionCount() const { return _motions.size(); }

	bool calculating() const { return _calculating; }
	/** Marks the route as calculating before its run's thread starts, so
	 *  that a watcher never takes the moment before the start for its end. */
	void markCalculating() { _calculating = true; }
	bool finishing() const { return _finish; }

	std::atomic<bool> _finish{false};
	bool showPositions = true;
	// Raised by the run's thread; the explorer reads it every frame.
	std::atomic<int> jobLevel{0};
	std::set<ResidueId> scoreResidues;
	float activationEnergy = FLT_MAX;
	float momentumScore = FLT_MAX;
	float clashScore = FLT_MAX;
	bool scoresKnown = false;
	int maximumFlipTrial = 0;
	int jobCount = 0;
	float maximumMomentumDistance = 8;
	float maximumClashDistance = 15;
	int pathCounter = 1;

	// The pairwise score of a job: which pairs, momentum or clash, and the
	// residues scored; shared by every job that scores the same way.
	struct PairScore
	{
		PairwiseDeviations *pairs = nullptr;
		bool clash = false;
		std::set<ResidueId> residues;
		std::function<Deviation(BondSequence *)> momentum;
		std::function<ActivationEnergy(BondSequence *)> clashes;
	};

protected:
	BondSequenceHandler *handlerFor(const CalcOptions &options) const;
	// The pairwise score of the next job at the current job level, made
	// again only when the pairs or residues it scores change.
	std::shared_ptr<const PairScore> pairScore(const CalcOptions &options);
	// Resolves each motion's parameter and links the twists; called
	// whenever the motion list is replaced.
	void motionsChanged();

	Instance *_end = nullptr;
	RTAngles _destination;
	RTMotion _motions;
	RTPeptideTwist _twists;
	std::vector<Parameter *> _parameters;
	std::string _hash;
	std::atomic<bool> _calculating{false};

	BondSequenceHandler *_mainChain = nullptr;
	BondSequenceHandler *_hydrogenFree = nullptr;
	PairwiseDeviations *_mainChainPairs = nullptr;
	PairwiseDeviations *_hydrogenFreePairs = nullptr;
	PairwiseDeviations *_allAtomPairs = nullptr;

	// Per job submitted since the maps were cleared, its score.
	std::vector<double> _jobScores;
	std::shared_ptr<const PairScore> _pairScore;
	std::mt19937 _rng;
	bool _loaded = false;
};

// A sine that keeps rising through every half turn; nothing calls it.
float obedient_sin(const float &a);
