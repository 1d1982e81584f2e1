/*
 * Searches for the parameters that fit a group best by trying offsets from a start vector. sendJob
 * turns the offsets into parameters, binds them to the group's jobs and queues them under a new
 * ticket; getResult collects finished tickets as scores. prepareResources has to run before a job
 * is sent, since it builds the sequences, the map handlers and the setter. runEngine ties these
 * steps together and ends by moving the start to the best point found.
 */
#include "refinement/Unit.h"

#include "core/atoms/Atom.h"
#include "core/engine/BondCalculator.h"
#include "core/engine/Tasks.h"
#include "core/utils/SimplexEngine.h"
#include "maps/ArbitraryMap.h"
#include "maps/CorrelationHandler.h"
#include "maps/MapSumHandler.h"
#include "maps/MapTransferHandler.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <stdexcept>

Unit::Unit(ArbitraryMap *map, Refine::Info *info)
: map(map), info(info), sampler(info->samples, info->dims)
{
	threads = 5;
}

Unit::~Unit()
{
	// The workers stop before anything they use goes.
	cleanup();
}

int Unit::parameterCount()
{
	int sum = 0;
	for (const Refine::Binding &b : info->bindings)
	{
		sum += b.count;
	}
	return sum;
}

namespace
{
// Runs of samples a job is built in; at most one per sample.
constexpr int sample_runs = 4;
}

void Unit::prepareResources()
{
	cleanup();
	_parts.clear();
	_moreSequences.clear();
	resources.allocateMinimum(threads);

	const int samples = sampler.pointCount();
	// Zero samples still give one run, with count 0, so the resources' own sequence handler is set
	// up in that case too.
	const int runs = std::max(1, std::min(sample_runs, samples));
	for (int k = 0; k < runs; k++)
	{
		BondSequenceHandler *seqs = resources.sequences;
		if (k > 0)
		{
			_moreSequences.emplace_back(new BondSequenceHandler(threads));
			seqs = _moreSequences.back().get();
		}
		// Integer division leaves no gap or overlap between runs: 10 samples in 4 runs start at 0,
		// 2, 5 and 7 and hold 2, 3, 2 and 3.
		const int first = samples * k / runs;
		const int count = samples * (k + 1) / runs - first;
		seqs->sampleCount = count;
		for (Atom *anchor : info->anchors)
		{
			AnchorExtension ext;
			ext.atom = anchor;
			seqs->addAnchorExtension(ext);
		}
		seqs->setup();
		seqs->prepareSequences();
		_parts.push_back({seqs, first, count});
	}
	BondSequenceHandler *seqs = resources.sequences;

	auto transfer = std::make_shared<MapTransferHandler>(seqs->elements(), threads);
	if (info->resolution > 0)
	{
		transfer->setSpacing(info->resolution / 3);
	}
	transfer->supplyAtomGroup(info->atoms.toVector());
	transfer->setup();
	resources.mapTransfer = transfer;

	// The sum takes its template from the transfer, and the correlation takes its own from the
	// sum, so each handler is set up before the next is made.
	auto sum = std::make_shared<MapSumHandler>(threads, transfer->templateSegment());
	sum->setup();
	resources.mapSum = sum;

	auto correlation = std::make_shared<CorrelationHandler>(map, sum->templateMap(), threads);
	correlation->setup();
	resources.correlationHandler = correlation;

	setGetterSetters();
}

void Unit::setGetterSetters()
{
	parameters.resize(parameterCount(), 0.f);
	getter = [this](std::vector<float> &out)
	{
		out = parameters;
	};
	std::vector<float> start;
	getter(start);
	// start is captured by value, so offsets count from the parameters as they were when this
	// setter was made, not from the last trial. With a start of 0.3, offsets of 0.5 and then -0.1
	// give 0.8 and 0.2.
	setter = [this, start](const std::vector<float> &offsets)
	{
		parameters.resize(offsets.size());
		for (size_t i = 0; i < offsets.size(); i++)
		{
			parameters[i] = (i < start.size() ? start[i] : 0.f) + offsets[i];
		}
	};
}

int Unit::sendJob(const std::vector<float> &offsets)
{
	std::vector<float> copy = offsets;
	// A short or empty vector is filled up with zero offsets, which leave the start values as they
	// are.
	copy.resize(parameterCount(), 0.f);
	setter(copy);
	info->bind_parameters(parameters);
	submitJob();
	return ticket;
}

Result *Unit::submitJobAndRetrieve(const std::vector<float> &offsets)
{
	std::vector<float> copy = offsets;
	copy.resize(parameterCount(), 0.f);
	setter(copy);
	info->bind_parameters(parameters);
	submitJob();
	return resources.calculator->acquireResult();
}

void Unit::submitJob()
{
	ticket++;
	resources.calculator->holdHorses();
	Task<Result, void *> *result = resources.calculator->submitResult(ticket);
	for (Refine::Binding &b : info->bindings)
	{
		if (!b.job)
		{
			continue;
		}
		BaseTask *first = b.job(resources, result);
		resources.tasks->addTask(first);
	}
	resources.calculator->releaseHorses();
}

void Unit::retrieveJobs()
{
	// Results of a batch arrive in any order; the model takes the
	// positions of each in ticket order, so the last job sent is the one it
	// keeps.
	std::vector<Result *> results;
	while (Result *r = resources.calculator->acquireResult())
	{
		results.push_back(r);
	}
	std::sort(results.begin(), results.end(),
	          [](const Result *a, const Result *b) { return a->ticket < b->ticket; });
	for (Result *r : results)
	{
		r->transplantPositions(false);
		// The simplex goes downhill while a better fit has a higher correlation, hence the sign.
		_scores[r->ticket] = -(float)r->correlation;
		r->destroy();
	}
}

float Unit::getResult(int *ticket)
{
	retrieveJobs();
	return RunsEngine::getResult(ticket);
}

void Unit::runEngine()
{
	if (map == nullptr)
	{
		throw std::runtime_error("Map provided to refinement is null");
	}
	prepareResources();

	// Trials overwrite parameters, so the start is kept here to add the best offsets to after the
	// search.
	std::vector<float> start = parameters;
	SimplexEngine engine(this);
	engine.setStepSize(0.5);
	engine.setMaxRuns(200);
	engine.setVerbose(true);
	{
		std::lock_guard<std::mutex> lock(_engineMutex);
		// A stop that came before the engine was published is caught here; a later one reaches the
		// engine through the pointer.
		if (_stopped)
		{
			return;
		}
		_engine = &engine;
	}
	try
	{
		engine.start();
	}
	catch (...)
	{
		// The engine is a local object, so the pointer is cleared under the lock before the engine
		// goes out of scope and stop can no longer reach it.
		std::lock_guard<std::mutex> lock(_engineMutex);
		_engine = nullptr;
		throw;
	}
	{
		std::lock_guard<std::mutex> lock(_engineMutex);
		_engine = nullptr;
	}

	const std::vector<float> &best = engine.bestResult();
	for (size_t i = 0; i < parameters.size(); i++)
	{
		parameters[i] = start[i] + (i < best.size() ? best[i] : 0.f);
	}
	// The best point becomes the start that later offsets count from.
	setGetterSetters();

	std::cout << "Parameters: ";
	for (float p : parameters)
	{
		std::cout << p << ", ";
	}
	std::cout << std::endl;
}

void Unit::stop()
{
	std::lock_guard<std::mutex> lock(_engineMutex);
	_stopped = true;
	if (_engine != nullptr)
	{
		_engine->finish();
	}
}
