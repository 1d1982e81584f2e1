/*
 * Runs batches of points through the engine and reduces the rebuilt structures to one score.
 * setup() builds the sequences, then records atoms and torsions in the engine's own index order,
 * since the motion functions are called with those indices. score() returns a function that
 * submits one job per point, waits for them and reads the shared comparison object. It must run
 * after setup(), and motions may change only between batches.
 */
#include "motion/Warp.h"

#include <cmath>
#include <stdexcept>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/Parameter.h"
#include "core/engine/BondCalculator.h"
#include "core/engine/CompareDistances.h"
#include "core/engine/CoordManager.h"
#include "core/engine/Tasks.h"
#include "core/engine/TorsionBasis.h"
#include "core/entities/Instance.h"
#include "motion/TorsionWarp.h"

namespace
{
// Of a batch's results, this one in so many moves the displayed atoms.
constexpr int ShownEvery = 107;
}

// Stores settings only; setup() has to run before jobs or parameterList() can be used.
Warp::Warp(Instance *instance, unsigned long dimensions)
: _dimensions(static_cast<int>(dimensions))
{
	this->instance = instance;
	threads = 8;
}

Warp::~Warp()
{
	// The workers stop before the motions and coefficients they read go.
	StructureModification::cleanup();
	PCA::freeMatrix(&_exposed);
}

Warp *Warp::warpFromFile(Instance *instance, std::string filename)
{
	// Held by a unique_ptr until the end, so a throw from setup or loading frees the half-made
	// warp.
	std::unique_ptr<Warp> warp(new Warp(instance, 2));
	// Comes first because parameterList() reads the sequences built here, and because it installs
	// default bond motions that the ones below must replace.
	warp->setup();
	warp->_torsionWarp.reset(new TorsionWarp(warp->parameterList(), 2, 1));
	TorsionWarp *tw = warp->_torsionWarp.get();
	warp->setBondMotions([tw](const std::function<float(int)> &c, int t)
	                     { return tw->torsion(c, t); });
	// The bond motions read through the pointer at each call, so coefficients loaded now take
	// effect without binding again.
	loadJson(filename, tw);
	return warp.release();
}

void Warp::setup()
{
	// The prepare steps append to these lists, so a second setup would otherwise shift the
	// indices.
	_atoms.clear();
	_startPositions.clear();
	_parameters.clear();
	_torsionValues.clear();
	_defaultFilter = [](Atom *a) { return a != nullptr && a->isReporterAtom(); };
	transplantTargets = true;
	prepareResources();
	prepareAtoms();
	prepareBonds();
}

void Warp::prepareResources()
{
	// Qualified on purpose: plain cleanup() would pick this class's own method, which just
	// notifies responders.
	StructureModification::cleanup();
	resources.allocateMinimum(threads);
	AtomGroup *group = instance ? instance->currentAtoms() : nullptr;
	if (group == nullptr)
	{
		throw std::runtime_error("Warp needs a loaded instance");
	}
	BondSequenceHandler *handler = resources.sequences;
	// Each connected piece gets its own anchor, as a walk along bonds from one anchor cannot reach
	// a separate piece.
	for (AtomGroup *piece : group->connectedGroups(false))
	{
		AnchorExtension ext;
		ext.atom = piece->chosenAnchor(true);
		ext.extension = WholeStructure;
		handler->addAnchorExtension(ext);
	}
	handler->ignoreHydrogens = true;
	handler->skipSections = true;
	handler->setup();
	handler->prepareSequences();
}

void Warp::prepareAtoms()
{
	for (const AtomBlock &b : resources.sequences->sequences().at(0)->blocks)
	{
		_atoms.push_back(b.atom);
		// A block without an atom still takes a slot, with a NaN position, so that list indices
		// keep matching block indices.
		_startPositions.push_back(b.atom ? b.atom->derivedPosition() : glm::vec3(NAN));
	}
	setAtomMotions([](const std::function<float(int)> &, int) { return glm::vec3(0.f); });
}

void Warp::prepareBonds()
{
	TorsionBasis *basis = resources.sequences->torsionBasis();
	for (Parameter *p : basis->parameters)
	{
		_parameters.push_back(p);
		_torsionValues.push_back(static_cast<float>(p->value()));
	}
	// Captured by value, so workers read their own copy and not the member; an index outside the
	// list gives 0.
	const std::vector<float> values = _torsionValues;
	setBondMotions([values](const std::function<float(int)> &, int t)
	               { return t >= 0 && t < (int)values.size() ? values[t] : 0.f; });
}

void Warp::setBondMotions(const BondMotions &f)
{
	_bondMotions = f;
	resources.sequences->manager()->torsionTransform =
	    [this](const Coord::Get &c, const int &t) -> float { return _bondMotions(c, t); };
}

// The motion gives a displacement, which is added to the atom's start position. An index out of
// range or a block without an atom yields NaN whatever the motion returns.
void Warp::setAtomMotions(const AtomMotions &f)
{
	_atomMotions = f;
	resources.sequences->manager()->atomFetcher =
	    [this](const Coord::Get &c, const int &i) -> glm::vec3
	{
		const glm::vec3 start = i >= 0 && i < (int)_startPositions.size()
		                            ? _startPositions[i] : glm::vec3(NAN);
		return _atomMotions(c, i) + start;
	};
}

const std::vector<Parameter *> &Warp::parameterList() const
{
	return resources.sequences->torsionBasis()->parameters;
}

// Tickets start at 1 while the returned job numbers start at 0.
int Warp::submitJob(bool show, const std::vector<float> &point)
{
	_ticket++;
	Task<Result, void *> *result = resources.calculator->submitResult(_ticket);
	Flag::Calc calc = Flag::CalcTorsions | Flag::CalcTargets;
	// With targets transplanted, as setup() arranges, superposition is requested just for shown
	// jobs.
	if (show || !transplantTargets)
	{
		calc |= Flag::CalcSuperpose;
	}
	BaseTask *first = nullptr;
	Task<BondSequence *, BondSequence *> *last = nullptr;
	resources.sequences->calculate(calc, point, &first, &last);
	resources.sequences->extract_compare_distances(result, compare(), last, show);
	// Queued last, once the extraction is attached to the end of the chain, so a worker cannot run
	// the chain before it is complete.
	resources.tasks->addTask(first);
	return _jobNum++;
}

std::function<float()> Warp::score(const std::vector<std::vector<float> > &points, bool show)
{
	// The points are copied into the function, but the warp is captured by pointer and must
	// outlive it.
	return [this, points, show]() -> float
	{
		_idle = false;
		// Results of the previous batch must go before the first job of this one is submitted, or
		// they would count in its score.
		compare()->reset();
		resources.calculator->holdHorses();
		for (const std::vector<float> &p : points)
		{
			submitJob(show, p);
		}
		resources.calculator->releaseHorses();
		retrieve();
		if (show)
		{
			exposeDistanceMatrix();
		}
		_idle = true;
		tickets.clear();
		scores.clear();
		return show ? compare()->quickScore() : compare()->runningScore();
	};
}

// The counter runs on across batches: lists 0, 107 and 214 return true, as does a list that
// arrives while no batch is running.
bool Warp::handleAtomList(std::vector<AtomWithPos> &)
{
	const int c = _listCounter++;
	return c % ShownEvery == 0 || _idle;
}

CompareDistances *Warp::compare()
{
	if (!_comparison)
	{
		_comparison.reset(new CompareDistances(true));
		// Calls compare() again, so the pointer must already be set here or the two would recurse
		// without end.
		clearFilters();
	}
	return _comparison.get();
}

void Warp::resetComparison()
{
	compare()->reset();
}

void Warp::clearComparison()
{
	compare()->clearMatrix();
}

void Warp::clearFilters()
{
	// Copies the default filter as it is now. Before setup() there is none, and then every atom
	// passes.
	std::function<bool(Atom *)> f = _defaultFilter;
	compare()->filter = [f](Atom *const &a) { return f ? f(a) : true; };
}

void Warp::exposeDistanceMatrix()
{
	if (!compare()->hasMatrix() || !_exposing)
	{
		return;
	}
	// The warp owns the exposed matrix, so the pointer sent to responders holds until the next
	// exposure or the warp's destruction.
	PCA::freeMatrix(&_exposed);
	_exposed = compare()->matrix();
	sendResponse("atom_matrix", &_exposed);
}

void Warp::cleanup()
{
	sendResponse("cleanup", nullptr);
}

// Works for a warp made by warpFromFile(); one made by the constructor alone has no coefficients
// and throws.
void Warp::saveSpace(const std::string &filename)
{
	if (!_torsionWarp)
	{
		throw std::runtime_error("Warp has no coefficients to save");
	}
	saveJson(filename, *_torsionWarp);
}
