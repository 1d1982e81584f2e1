/*
 * Holds a route's motions and runs the jobs that calculate and score the structure at a fraction t
 * of the way. setup builds three sequence handlers, for main chain, heavy atoms and all atoms,
 * with a pair list for each. submitJob queues a RouteJob under a ticket, workers hand in results,
 * and retrieve gathers the batch into scores[0]. _motions and _parameters are parallel by index,
 * and a motion may hold the index of a twist, so replaced motions have to go through
 * motionsChanged before a job reads them.
 */
#include "motion/Route.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <stdexcept>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/Parameter.h"
#include "core/engine/BondCalculator.h"
#include "core/engine/CoordManager.h"
#include "core/engine/Tasks.h"
#include "core/engine/TorsionBasis.h"
#include "core/engine/atom_filters.h"
#include "core/entities/Instance.h"
#include "core/utils/matrix_functions.h"
#include "motion/PairwiseDeviations.h"
#include "motion/named_positions.h"

std::function<bool(Atom *const &)> kelvo::atom_is_core_main_chain()
{
	return [](Atom *const &a)
	{
		// An atom named O is accepted by name, whether or not isCoreMainChain counts it.
		return a != nullptr && a->elementSymbol() != "H" &&
		       (a->atomName() == "O" || a->isCoreMainChain());
	};
}

namespace
{
// Hashes both ids, so the same pair of instances draws the same random numbers in each run. The
// bar keeps "ab", "c" apart from "a", "bc"; a null instance counts as an empty id.
unsigned int seed_from(Instance *start, Instance *end)
{
	const std::string ids = (start ? start->id() : "") + "|" + (end ? end->id() : "");
	// FNV-1a: the same on every platform, unlike std::hash.
	unsigned int h = 2166136261u;
	for (unsigned char c : ids)
	{
		h = (h ^ c) * 16777619u;
	}
	return h;
}

// Brings an angle into -180 up to but not including 180: 190 becomes -170, and 180 becomes -180.
// The angle must not be infinite, or the loop would not end.
float wrapped(float a)
{
	while (a >= 180.f)
	{
		a -= 360.f;
	}
	while (a < -180.f)
	{
		a += 360.f;
	}
	return a;
}
}

Route::Route(Instance *start, Instance *end, const RTAngles &destination)
: _end(end), _destination(destination), _rng(seed_from(start, end))
{
	instance = start;
	if (instance)
	{
		instance->load();
		// The destructor unloads only what was loaded here, which keeps load and unload in pairs.
		_loaded = true;
	}
}

Route::~Route()
{
	// Workers stop before the objects their tasks read go.
	cleanup();
	delete _mainChainPairs;
	delete _hydrogenFreePairs;
	delete _allAtomPairs;
	delete _mainChain;
	delete _hydrogenFree;
	if (_loaded)
	{
		instance->unload();
	}
}

void Route::setup()
{
	if (_destination.size() == 0 && _motions.size() == 0)
	{
		throw std::runtime_error("No destination or prior set for route");
	}
	prepareResources();
}

void Route::prepareResources()
{
	// Set up again: the old engine goes first, its workers stopped.
	cleanup();
	delete _mainChain;
	delete _hydrogenFree;
	resources.allocateMinimum(threads);
	// A route's jobs take tens of microseconds each, and each batch of them
	// is waited for: the route's thread looks for their results as long as
	// an idle worker looks for work, rather than sleeping and being woken
	// for each batch.
	resources.calculator->spinBeforeSleep = resources.tasks->taskPool.spinBeforeSleep;
	_mainChain = new BondSequenceHandler(threads);
	_hydrogenFree = new BondSequenceHandler(threads);

	AtomGroup *group = instance->currentAtoms();
	if (group == nullptr)
	{
		throw std::runtime_error("Start instance of route has no atoms");
	}
	// Each connected piece gets an anchor of its own, and the same anchors go to all three
	// handlers, so that they cover the same structure and differ only by their filters.
	for (AtomGroup *piece : group->connectedGroups(false))
	{
		AnchorExtension ext;
		ext.atom = piece->chosenAnchor(true);
		ext.extension = WholeStructure;
		for (BondSequenceHandler *h : {resources.sequences, _mainChain, _hydrogenFree})
		{
			h->addAnchorExtension(ext);
		}
	}

	// Filters and flags are set before setup and prepareSequences run on the handlers below.
	_mainChain->atomFilter = kelvo::atom_is_core_main_chain();
	_hydrogenFree->atomFilter = kelvo::atom_is_not_hydrogen();
	_mainChain->ignoreHydrogens = true;
	_hydrogenFree->ignoreHydrogens = true;

	for (BondSequenceHandler *h : {_mainChain, _hydrogenFree, resources.sequences})
	{
		h->setup();
		h->prepareSequences();
	}
	for (BondSequenceHandler *h : {resources.sequences, _mainChain, _hydrogenFree})
	{
		updateAtomFetch(h);
	}
	preparePairwiseDeviations();
}

void Route::prepareDestination()
{
	if (_destination.size() == 0 && _motions.size() == 0)
	{
		throw std::runtime_error("Raw destination not set, nor motions for destination");
	}
	getParametersFromBasis();
}

void Route::getParametersFromBasis()
{
	// Motions given through setMotions win over the destination, so a rebuilt path keeps its
	// stored angles, flips and way points.
	if (_motions.size() > 0)
	{
		return;
	}

	TorsionBasis *basis = resources.sequences->torsionBasis();
	RTMotion motions;
	for (Parameter *p : basis->parameters)
	{
		const int idx = instance->indexForParameterFromList(p, _destination);
		if (idx < 0)
		{
			// A basis parameter without a destination value still gets a motion, with an empty
			// header, so there is one motion per basis parameter.
			motions.addResidueTorsion(ResidueTorsion(), Motion());
			continue;
		}
		const auto &entry = _destination.entries()[idx];
		ResidueTorsion header = entry.header;
		header._instance = instance;
		header._localResidue = nullptr;
		header.housekeeping();
		Motion m;
		// A value that is not finite counts as no turn; wrapped could not bring infinity into
		// range.
		m.angle = std::isfinite(entry.storage.value) ? entry.storage.value : 0.f;
		motions.addResidueTorsion(header, m);
	}
	// Angles are wrapped first, then motionsChanged resolves the parameters, and only then can
	// prepareTwists find the peptide bonds among them.
	_motions = motions;
	bringTorsionsToRange();
	motionsChanged();
	prepareTwists();
}

void Route::setMotions(const RTMotion &motions)
{
	_motions = motions;
	motionsChanged();
}

// Rebuilds _parameters to match _motions index by index, with null where no parameter is found,
// and then links the twists again, since replaced motions may carry old twist indices.
void Route::motionsChanged()
{
	_parameters.assign(_motions.size(), nullptr);
	if (instance == nullptr)
	{
		return;
	}
	// One lookup per motion, under the route's own load of the instance.
	for (size_t i = 0; i < _motions.size(); i++)
	{
		ResidueTorsion &header = _motions.entries()[i].header;
		if (header._instance == nullptr)
		{
			header._instance = instance;
		}
		_parameters[i] = header.torsion().desc().empty() ? nullptr : header.parameter();
	}
	incorporateTwists();
}

// Replaces the twists with one zero twist per peptide-bond motion. It reads _parameters, so
// motionsChanged must have run for the present motions.
void Route::prepareTwists()
{
	RTPeptideTwist twists;
	for (size_t i = 0; i < _motions.size(); i++)
	{
		Parameter *p = _parameters[i];
		if (p != nullptr && p->isPeptideBond())
		{
			twists.addResidueTorsion(_motions.entries()[i].header, PeptideTwist());
		}
	}
	_twists = twists;
	incorporateTwists();
}

void Route::setTwists(const RTPeptideTwist &twists)
{
	_twists = twists;
	incorporateTwists();
}

void Route::incorporateTwists()
{
	// Old links are dropped first; otherwise a motion could keep the index of a twist that is no
	// longer there.
	for (auto &entry : _motions.entries())
	{
		entry.storage.twist = -1;
		entry.storage.twistSign = true;
	}

	for (size_t k = 0; k < _twists.size(); k++)
	{
		ResidueTorsion &header = _twists.entries()[k].header;
		header._instance = instance;
		Parameter *peptide = nullptr;
		// Prefers the parameter already resolved for a motion with the same header and looks it up
		// anew only when no motion has it.
		for (size_t i = 0; i < _motions.size() && peptide == nullptr; i++)
		{
			if (_parameters[i] && _motions.entries()[i].header == header)
			{
				peptide = _parameters[i];
			}
		}
		if (peptide == nullptr)
		{
			peptide = header.torsion().desc().empty() ? nullptr : header.parameter();
		}
		if (peptide == nullptr)
		{
			continue;
		}

		Atom *b = peptide->atom(1);
		Atom *c = peptide->atom(2);
		for (size_t i = 0; i < _motions.size(); i++)
		{
			Parameter *p = _parameters[i];
			// Keeps the main-chain torsions beside the peptide bond: those that contain both of
			// its central atoms without being a peptide bond themselves.
			if (p == nullptr || !p->hasAtom(b) || !p->hasAtom(c) || p->isPeptideBond() ||
			    !p->coversMainChain())
			{
				continue;
			}
			Motion &m = _motions.entries()[i].storage;
			m.twist = static_cast<int>(k);
			// Neighbours on the two sides turn in opposite senses. A torsion stored as N, CA, C, N
			// takes the twist as positive; one stored as C, N, CA, C takes it as negative.
			m.twistSign = (p->atom(0)->elementSymbol() == "N");
		}
	}
}

// Returns -1 when p has no motion. A null p matches the first motion without a parameter; the flip
// filters turn such an index down.
int Route::indexOfParameter(Parameter *p) const
{
	for (size_t i = 0; i < _parameters.size(); i++)
	{
		if (_parameters[i] == p)
		{
			return static_cast<int>(i);
		}
	}
	return -1;
}

std::vector<ResidueTorsion> Route::residueTorsions() const
{
	return _motions.headers_only();
}

Parameter *Route::parameter(int i) const
{
	return (i >= 0 && i < (int)_parameters.size()) ? _parameters[i] : nullptr;
}

float Route::getTorsionAngle(int i) const
{
	return motion(i).flippedAngle();
}

const Grapher &Route::grapher() const
{
	return resources.sequences->grapher();
}

AtomGraph *Route::grapherForTorsionIndex(int i) const
{
	Parameter *p = parameter(i);
	const auto &graphs = grapher().parameterGraphs;
	auto it = graphs.find(p);
	return (p == nullptr || it == graphs.end()) ? nullptr : it->second;
}

void Route::setFlips(const std::vector<int> &indices, const std::vector<int> &flips)
{
	for (size_t k = 0; k < indices.size() && k < flips.size(); k++)
	{
		motion(indices[k]).flip = (flips[k] != 0);
	}
}

void Route::unlockAll()
{
	for (auto &entry : _motions.entries())
	{
		entry.storage.locks = 0;
	}
}

// Follows the torsion while its atoms move in straight lines from "target" by "moving", and takes
// the accumulated turn as the motion's angle. It needs the positions that setTargets stores.
void Route::bestGuessTorsion(int i)
{
	Parameter *p = parameter(i);
	if (p == nullptr || !p->isTorsion())
	{
		return;
	}
	const int n = p->atomCount();
	std::vector<Atom *> atoms;
	for (int k = 0; k < n; k++)
	{
		atoms.push_back(p->atom(k));
	}

	float first = 0, previous = 0;
	bool started = false;
	// The bound lies above 1 so that rounding in the repeated 0.1 steps does not lose the sample
	// at the end.
	for (float t = 0; t <= 1.01f; t = static_cast<float>(t + 0.1f))
	{
		glm::vec3 pos[4];
		for (int k = 0; k < n && k < 4; k++)
		{
			pos[k] = named_position(atoms[k], "target") + t * named_position(atoms[k], "moving");
		}
		float value = static_cast<float>(measure_bond_torsion(pos));
		if (!started)
		{
			first = value;
			started = true;
		}
		else
		{
			// Unwraps each value to within half a turn of the one before: after 170, a measured
			// -175 becomes 185, a step of 15 instead of -345. The total may therefore pass 180.
			while (value >= previous + 180.f)
			{
				value -= 360.f;
			}
			while (value < previous - 180.f)
			{
				value += 360.f;
			}
		}
		previous = value;
	}
	motion(i).angle = previous - first;
}

void Route::bestGuessTorsions()
{
	for (size_t i = 0; i < _motions.size(); i++)
	{
		// Turns of 30 degrees or less keep the angle from the destination.
		if (std::fabs(motion(i).angle) > 30.f)
		{
			bestGuessTorsion(static_cast<int>(i));
		}
	}
}

void Route::bringTorsionsToRange()
{
	for (auto &entry : _motions.entries())
	{
		entry.storage.angle = wrapped(entry.storage.angle);
	}
}

// The fetcher is made from the first sequence's blocks but sits on the manager, where a job finds
// it whichever sequence it holds.
void Route::updateAtomFetch(BondSequenceHandler *const &handler)
{
	std::vector<AtomBlock> &blocks = handler->sequences().at(0)->blocks;
	handler->manager()->atomFetcher = AtomBlock::prepareMovingTargets(blocks);
}

void Route::preparePairwiseDeviations()
{
	// The scores made from the old pairs go with them.
	_pairScore.reset();
	delete _mainChainPairs;
	delete _hydrogenFreePairs;
	delete _allAtomPairs;
	_mainChainPairs = new PairwiseDeviations(_mainChain->sequences().at(0), nullptr,
	                                         maximumMomentumDistance);
	// This list serves the momentum score of level 2 as well as the clash score of level 3, both
	// within the clash distance.
	_hydrogenFreePairs = new PairwiseDeviations(_hydrogenFree->sequences().at(0), nullptr,
	                                            maximumClashDistance);
	_allAtomPairs = new PairwiseDeviations(resources.sequences->sequences().at(0), nullptr,
	                                       maximumClashDistance);
}

// Adds up the even share of the turn, the way points' bend and the peptide twist. The twist term
// is 0 at both ends and equals tau at t = 0.5. For a turn of 60, no bend, tau = 10 and t = 0.25,
// it is 15 + 4 * 10 * 0.25 * 0.75 = 22.5, or 7.5 with the negative sign.
float Route::torsionChange(int m, float t) const
{
	if (m < 0 || m >= (int)_motions.size())
	{
		return 0.f;
	}
	const Motion &mo = motion(m);
	float d = t * mo.flippedAngle() + mo.wp.interpolatedProgression(t);
	if (mo.twist >= 0 && mo.twist < (int)_twists.size())
	{
		const float tau = _twists.entries()[mo.twist].storage.twist;
		const float term = 4.f * tau * t * (1.f - t);
		d += mo.twistSign ? term : -term;
	}
	return std::isfinite(d) ? d : 0.f;
}

BondSequenceHandler *Route::handlerFor(const CalcOptions &options) const
{
	// Tested first because routeScore sets CoreChain together with NoHydrogens.
	if (options & CoreChain)
	{
		return _mainChain;
	}
	if (options & NoHydrogens)
	{
		return _hydrogenFree;
	}
	return resources.sequences;
}

namespace
{
// A job's whole chain in one task: take a sequence, calculate it, score it,
// let it go and hand the result in. A route's jobs take tens of
// microseconds each, and the controlling thread builds every job of a batch
// while the workers wait for them, so one task per job instead of a chain
// of seven leaves that thread less to do between the batches.
class RouteJob : public BaseTask
{
public:
	struct Plan
	{
		BondSequenceHandler *handler = nullptr;
		BondCalculator *calculator = nullptr;
		// Shared, so a queued job keeps its score alive even after the route has replaced its own.
		std::shared_ptr<const Route::PairScore> score;
		float t = 0;
		int ticket = 0;
		bool superpose = false;
		bool list = false;
	};

	explicit RouteJob(Plan plan) : BaseTask("route job"), _plan(std::move(plan)) {}

	ReadyTasks operator()() override
	{
		BondSequence *seq = _plan.handler->acquireSequenceOrNull();
		if (seq == nullptr)
		{
			// Every sequence is busy: the executor queues the job again.
			return {nullptr};
		}
		Result *r = new Result();
		r->ticket = _plan.ticket;
		// Nothing thrown may escape: submitJob has told the calculator to expect a result, so a
		// failed job still hands one in and returns its sequence.
		try
		{
			calculate(seq, *r);
		}
		catch (const std::exception &err)
		{
			r->failed = true;
			r->error = err.what();
		}
		catch (...)
		{
			r->failed = true;
			r->error = "A route job failed";
		}
		// The sequence is back in the pool before its result arrives, so a
		// consumer may tear the engine down after its last result.
		_plan.handler->releaseSequence(seq);
		BondCalculator *calculator = _plan.calculator;
		finishedRun();
		calculator->submitResult(r);
		return {};
	}

private:
	// The steps of BondSequenceHandler's chain, in one of the orders that
	// chain may take.
	void calculate(BondSequence *seq, Result &r) const
	{
		// The managers change only between batches, which are all
		// collected before the next change.
		const CoordManager *m = _plan.handler->manager();
		const Coord::PerSample perSample = m->sampleTransform({_plan.t});
		seq->calculateAtoms(perSample, m->atomFetcher);
		seq->calculateTorsions(perSample, m->torsionTransform);
		if (_plan.superpose)
		{
			seq->superpose();
		}
		if (_plan.list)
		{
			seq->extractVector(r.atomList);
		}
		const Route::PairScore *score = _plan.score.get();
		// Without a pair score the job compares atom positions with calculateDeviations; otherwise
		// the score's clash flag selects the function, as only one of the two is set.
		if (score == nullptr)
		{
			r.deviation += static_cast<double>(seq->calculateDeviations());
		}
		else if (!score->clash)
		{
			r.deviation += static_cast<double>(score->momentum(seq).value);
		}
		else
		{
			const float e = score->clashes(seq).value;
			// NaN does not count as the highest energy. It does make the deviation NaN, and
			// retrieve leaves such a fraction out of the mean.
			if (!std::isnan(e) && e > r.highestEnergy)
			{
				r.highestEnergy = e;
			}
			r.deviation += static_cast<double>(e);
		}
	}

	Plan _plan;
};
}

// Chooses the pair list and score by level: below 2 momentum on the main chain, at 2 momentum on
// heavy atoms, from 3 clashes on the list that matches the options. scoreResidues plays no part
// below level 2.
std::shared_ptr<const Route::PairScore> Route::pairScore(const CalcOptions &options)
{
	PairScore key;
	if (jobLevel < 3)
	{
		key.pairs = (jobLevel == 2) ? _hydrogenFreePairs : _mainChainPairs;
		if (jobLevel == 2)
		{
			key.residues = scoreResidues;
		}
	}
	else
	{
		key.clash = true;
		key.pairs = (options & NoHydrogens) ? _hydrogenFreePairs : _allAtomPairs;
		key.residues = scoreResidues;
	}
	const PairScore *last = _pairScore.get();
	// Successive jobs of a batch reuse the last score. Lists are compared by address, so
	// preparePairwiseDeviations has to reset _pairScore: a new list could lie where an old one
	// was.
	if (last && last->pairs == key.pairs && last->clash == key.clash &&
	    last->residues == key.residues)
	{
		return _pairScore;
	}
	if (key.clash)
	{
		key.clashes = key.pairs->clashes(key.residues);
	}
	else
	{
		key.momentum = key.pairs->momentum(key.residues);
	}
	_pairScore = std::make_shared<const PairScore>(std::move(key));
	return _pairScore;
}

void Route::submitJob(float t, bool show, const CalcOptions &options)
{
	jobCount++;
	const bool pairwise = (options & Pairwise);

	RouteJob::Plan plan;
	plan.handler = handlerFor(options);
	plan.calculator = resources.calculator;
	plan.t = t;
	// Each job's ticket is its place in the batch.
	plan.ticket = static_cast<int>(_jobScores.size());
	// Distances within a pair do not change when the whole structure moves, so a pairwise job
	// needs superposing only if its positions are shown.
	plan.superpose = !pairwise || show;
	plan.list = show;
	if (pairwise)
	{
		plan.score = pairScore(options);
	}
	// NaN marks the slot as having no score yet; retrieve skips slots that stay so.
	_jobScores.push_back(NAN);

	// The result is announced before the task is queued, so that a quick worker cannot deliver one
	// that is not yet expected.
	resources.calculator->phore.expect_one();
	resources.tasks->addTask(new RouteJob(std::move(plan)));
}

// Collects the whole batch, even after a failure, and throws the first error received only at the
// end. No result or score is then left over for the next batch, whose tickets start again at 0.
void Route::retrieve()
{
	failedResults = 0;
	lastError.clear();
	while (Result *r = resources.calculator->acquireResult())
	{
		if (r->failed)
		{
			if (failedResults++ == 0)
			{
				lastError = r->error;
			}
		}
		if (!r->atomList.empty())
		{
			r->transplantPositions(transplantTargets);
		}
		if (r->ticket >= 0 && r->ticket < (int)_jobScores.size())
		{
			_jobScores[r->ticket] = r->deviation;
		}
		r->destroy();
	}

	Score score;
	double sum = 0;
	// Summing by ticket rather than by arrival makes the rounding, and so the mean, independent of
	// which worker finishes first.
	for (double s : _jobScores)
	{
		if (std::isnan(s))
		{
			continue;
		}
		sum += s;
		score.max = std::max(score.max, static_cast<float>(s));
		score.min = std::min(score.min, static_cast<float>(s));
		score.count++;
	}
	// With no usable score this is 0.0 / 0, so the mean is NaN; meaningfulUpdate turns such a
	// value down.
	score.mean = static_cast<float>(sum / score.count);
	scores[0] = score;
	_jobScores.clear();

	if (failedResults > 0)
	{
		throw std::runtime_error(lastError);
	}
}

float Route::submitJobAndRetrieve(float t, bool show)
{
	tickets.clear();
	scores.clear();
	resources.calculator->holdHorses();
	submitJob(t, show, 0);
	resources.calculator->releaseHorses();
	retrieve();
	const float mean = scores.empty() ? NAN : scores.begin()->second.mean;
	tickets.clear();
	scores.clear();
	return mean;
}

// Takes the bends, twists, locks and level back to their start; angles and flips stay as they are.
void Route::clearCustomisation()
{
	_finish = false;
	for (auto &entry : _motions.entries())
	{
		entry.storage.wp = WayPoints();
		entry.storage.locks = 0;
	}
	for (auto &entry : _twists.entries())
	{
		entry.storage.twist = 0;
	}
	jobLevel = 0;
	// Has to be emptied first, because setHash leaves an existing hash alone.
	_hash.clear();
	setHash("");
}

// The first hash stays: later calls change nothing. A given text is taken as it is, and an empty
// one asks for a random hash.
void Route::setHash(const std::string &hash)
{
	if (!_hash.empty())
	{
		return;
	}
	if (!hash.empty())
	{
		_hash = hash;
		return;
	}
	// Thirty-one bits, as the C library's rand() would give.
	const unsigned int draw = _rng() & 0x7fffffffu;
	// Thirty-one bits need at most eight hexadecimal digits, so the text and its end fit.
	char text[16];
	snprintf(text, sizeof(text), "%x", draw);
	_hash = text;
	std::cout << "New hash: " << _hash << std::endl;
}

void Route::finishRoute()
{
	// Only raises the flag; the run notices it between steps, so a batch under way is still
	// collected.
	_finish.exchange(true);
}

// Runs the calculation and catches its exceptions, so that a failed score reaches the responders,
// or the console when there are none.
void Route::calculate(Route *route)
{
	route->_calculating = true;
	try
	{
		route->doCalculations();
	}
	catch (const std::exception &err)
	{
		// Cleared before the error goes out, so a responder that looks at the route finds it no
		// longer calculating.
		route->_calculating = false;
		bool heard = false;
		{
			// The inner block releases the lock before sendResponse is called.
			std::lock_guard<std::mutex> lock(responder_detail::mutex());
			heard = !route->_responders.empty();
		}
		if (heard)
		{
			route->sendResponse("error", new std::string(err.what()));
		}
		else
		{
			std::cout << err.what() << std::endl;
		}
	}
	route->_calculating = false;
}

// A sine that keeps rising: the angle is brought into -90 to 90 degrees and each half turn removed
// adds 2. For 150, x becomes -30 and b 1, giving 2 - 0.5 = 1.5; 270 gives 2 + 1 = 3. The pieces
// meet at 90, where both sides give 1. The angle must be finite for the loops to end.
float obedient_sin(const float &a)
{
	float x = a;
	int b = 0;
	while (x > 90.f)
	{
		x -= 180.f;
		b++;
	}
	while (x <= -90.f)
	{
		x += 180.f;
		b--;
	}
	return 2.f * b + std::sin(x * static_cast<float>(M_PI) / 180.f);
}
