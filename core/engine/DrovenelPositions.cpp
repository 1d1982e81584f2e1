#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/engine/BondCalculator.h"
#include "core/engine/BondSequenceHandler.h"
#include "core/engine/CoordManager.h"
#include "core/engine/DrovenelPositions.h"
#include "core/engine/Tasks.h"
#include "core/engine/TorsionBasis.h"
#include "core/utils/SimplexEngine.h"

namespace
{
// Jobs with such tickets carry their deviation only, saving the writing of
// positions into the atoms.
constexpr int DeviationOnlyEvery = 51;

// A job is a handful of tasks; far more runs on one job mean a task that
// can never proceed.
constexpr int MaxTaskRunsPerJob = 10000;
}

DrovenelPositions::DrovenelPositions(AtomGroup *const &group) : _group(group)
{
	threads = 1;
}

DrovenelPositions::~DrovenelPositions()
{
	_getter = nullptr;
	_setter = nullptr;
	_offsets.clear();
	cleanup();
}

void DrovenelPositions::setup()
{
	prepareResources();
}

void DrovenelPositions::prepareResources()
{
	cleanup();
	// The pool has no worker thread: each job's tasks run on the refining
	// thread, which would otherwise only wait for them. Jobs still run one
	// at a time, and a job costs no hand-over between threads.
	resources.tasks = new Tasks();
	resources.tasks->taskPool.phore.reset();
	resources.calculator = new BondCalculator();
	resources.sequences = new BondSequenceHandler(threads);
	BondSequenceHandler *handler = resources.sequences;

	AnchorExtension ext;
	ext.atom = _group->chosenAnchor(true);
	ext.extension = WholeStructure;
	handler->addAnchorExtension(ext);

	handler->ignoreHydrogens = true;
	handler->skipSections = true;
	handler->setup();
	handler->prepareSequences();

	// The targets are the deposited positions.
	std::vector<AtomBlock> &blocks = handler->sequences().at(0)->blocks;
	handler->manager()->atomFetcher = AtomBlock::prepareTargetsAsInitial(blocks);

	_offsets.resize(handler->torsionBasis()->parameterCount(), 0.f);
}

int DrovenelPositions::totalPositions()
{
	return static_cast<int>(resources.sequences->sequences().at(0)->blocks.size());
}

int DrovenelPositions::submitJob(bool superpose)
{
	const int ticket = ++_jobNum;
	Task<Result, void *> *result = resources.calculator->submitResult(ticket);

	Flag::Calc calc = Flag::CalcTargets | Flag::CalcTorsions;
	if (superpose)
	{
		calc |= Flag::CalcSuperpose;
	}
	BaseTask *first = nullptr;
	Task<BondSequence *, BondSequence *> *last = nullptr;
	resources.sequences->calculate(calc, _offsets, &first, &last);

	// Every job lists its scored atoms, from which a trial's score is
	// taken; whether they are written into the atoms is decided on
	// collection.
	resources.sequences->extract(Flag::ExtractDeviation | Flag::ExtractList, result, last);
	resources.tasks->addTask(first);
	runQueuedTasks();
	return ticket;
}

void DrovenelPositions::runQueuedTasks()
{
	resources.tasks->runQueuedHere(MaxTaskRunsPerJob);
}

Result *DrovenelPositions::collect(bool write)
{
	Result *r = resources.calculator->acquireResult();
	if (r == nullptr)
	{
		throw std::runtime_error("No result arrived for a refinement job.");
	}
	if (r->failed)
	{
		std::string why = r->error;
		r->destroy();
		throw std::runtime_error(why);
	}
	// A superposed whole-piece job always writes its positions: it is what
	// the atoms are left with.
	if (write || r->ticket % DeviationOnlyEvery != 0)
	{
		r->transplantPositions(transplantTargets);
	}
	return r;
}

Result *DrovenelPositions::submitJobAndRetrieve(bool superpose)
{
	submitJob(superpose);
	return collect(superpose);
}

float DrovenelPositions::fullResidual()
{
	resources.sequences->imposeDepthLimits(0, INT_MAX, false);
	Result *r = submitJobAndRetrieve(true);
	const float score = static_cast<float>(r->deviation);
	r->destroy();
	return score;
}

void DrovenelPositions::getSetCoefficients(const std::set<Parameter *> &parameters,
                                           Getter &getter, Setter &setter)
{
	std::vector<int> indices = resources.sequences->torsionBasis()->grabIndices(parameters);
	std::sort(indices.begin(), indices.end());

	getter = [this, indices](std::vector<float> &out)
	{
		out.resize(indices.size());
		for (size_t k = 0; k < indices.size(); k++)
		{
			out[k] = _offsets[indices[k]];
		}
	};

	// Trial values are changes from what earlier windows left, so the
	// optimiser's zero start point reproduces them.
	std::vector<float> initial;
	getter(initial);
	setter = [this, indices, initial](const std::vector<float> &values)
	{
		for (size_t k = 0; k < indices.size() && k < values.size(); k++)
		{
			_offsets[indices[k]] = initial[k] + values[k];
		}
	};
}

int DrovenelPositions::parameterCount()
{
	std::vector<float> values;
	_getter(values);
	return static_cast<int>(values.size());
}

float DrovenelPositions::windowScore(const Result &r)
{
	double sum = 0;
	int count = 0;
	for (const AtomWithPos &entry : r.atomList)
	{
		if (entry.atom == nullptr || entry.atom->elementSymbol() == "H")
		{
			continue;
		}
		const glm::vec3 diff = entry.wp.ave - entry.wp.target;
		if (!std::isnan(diff.x))
		{
			sum += glm::dot(diff, diff);
			count++;
		}
	}
	if (count == 0)
	{
		return static_cast<float>(r.deviation);
	}
	return static_cast<float>(std::sqrt(sum / count));
}

int DrovenelPositions::sendJob(const std::vector<float> &values)
{
	_setter(values);
	const int ticket = submitJob(false);
	Result *r = collect(false);
	const float score = windowScore(*r);
	r->destroy();
	_scores[ticket] = static_cast<double>(score);
	return ticket;
}

bool DrovenelPositions::refineBetween(int start, int end)
{
	resources.sequences->imposeDepthLimits(start, end, false);
	std::set<Parameter *> parameters = resources.sequences->flaggedParameters();
	if (parameters.empty())
	{
		return false;
	}

	getSetCoefficients(parameters, _getter, _setter);

	SimplexEngine engine(this);
	engine.setStepSize(0.2f);
	engine.setMaxJobs(1);
	engine.start();

	if (engine.improved())
	{
		sendJob(engine.bestResult());
	}
	return true;
}

void DrovenelPositions::updateAllTorsions()
{
	const std::vector<float> copy = _offsets;
	resources.sequences->torsionBasis()->absorbVector(Coord::fromVector(copy));
	std::fill(_offsets.begin(), _offsets.end(), 0.f);
}
