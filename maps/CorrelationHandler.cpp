/*
 * Lends a set of correlators to jobs through a pool and wires the tasks that borrow one, score a
 * map with it and give it back. createCorrelators has to run before either chain builder, since
 * both throw while there are no correlators. The pair made by the grab task carries correlator and
 * map to the scoring tasks and to the release task alike, so a job keeps no other record of what
 * it borrowed.
 */
#include "maps/CorrelationHandler.h"
#include "core/engine/FailableTask.h"

#include <algorithm>

CorrelationHandler::CorrelationHandler(OriginGrid<float[2]> *observed,
                                       const AtomMap *calculatedTemplate, int threads)
: _observed(observed), _template(calculatedTemplate), _threads(threads)
{
}

CorrelationHandler::~CorrelationHandler()
{
	// Workers of either pool would outlive what they take from.
	finish();
	for (Correlator *c : _correlators)
	{
		delete c;
	}
}

void CorrelationHandler::finish()
{
	_pool.finish();
	_jobs.finish();
}

void CorrelationHandler::createCorrelators()
{
	if (_observed == nullptr)
	{
		throw std::runtime_error("No diffraction data specified to correlate against");
	}
	if (_template == nullptr)
	{
		throw std::runtime_error("No calculated map given to correlate on");
	}
	Correlator *first = new Correlator(_observed, _template);
	// Stored before prepareList runs, so the destructor still frees it if building the list
	// throws.
	_correlators.push_back(first);
	first->prepareList();
	_pool.pushObject(first);

	for (int i = 1; i < _threads; i++)
	{
		// Copied only after prepareList: the copy takes the finished points and shares the
		// stencils instead of sampling the observed map again. With 4 threads three copies join
		// the first.
		Correlator *c = new Correlator(*first);
		_correlators.push_back(c);
		_pool.pushObject(c);
	}
}

Correlator *CorrelationHandler::acquireCorrelatorIfAvailable()
{
	// Starts as null, which the grab tasks read as no correlator free and report through ok.
	Correlator *c = nullptr;
	_pool.acquireObjectIfAvailable(c);
	return c;
}

void CorrelationHandler::returnCorrelator(Correlator *c)
{
	_pool.pushObject(c);
}

void CorrelationHandler::get_correlation(Task<SegmentAddition, AtomMap *> *mapTask,
                                         Task<Pair, Correlation> **correlationTask,
                                         Task<AtomMap *, Pair> **grabTask)
{
	if (_correlators.empty())
	{
		throw std::runtime_error("Correlation handler has no correlators: set "
		                         "it up first");
	}

	auto *grab = new FailableTask<AtomMap *, Pair>(
	[this](AtomMap *map, bool *ok) -> Pair
	{
		Correlator *c = acquireCorrelatorIfAvailable();
		*ok = (c != nullptr);
		return Pair(c, map);
	}, "grab correlator");

	auto *correlate = new Task<Pair, Correlation>(
	[](Pair p) -> Correlation
	{
		Correlation c;
		c.value = (float)p.first->correlation(p.second);
		return c;
	}, "correlation");
	if (correlationTask != nullptr)
	{
		*correlationTask = correlate;
	}

	auto *release = new Task<Pair, void *>(
	[this](Pair p) -> void *
	{
		returnCorrelator(p.first);
		return nullptr;
	}, "let correlator go");

	if (mapTask != nullptr)
	{
		mapTask->follow_with(grab);
	}
	if (grabTask != nullptr)
	{
		*grabTask = grab;
	}
	grab->follow_with(correlate);
	grab->follow_with(release);
	// The release task needs only the pair from grab, so without this it could put the correlator
	// back in the pool while the correlation still reads it.
	correlate->must_complete_before(release);
}

void CorrelationHandler::get_sliced_correlation(int slices,
                                                Task<CorrelationSlices, Correlation> **correlationTask,
                                                Task<AtomMap *, Pair> **grabTask)
{
	if (_correlators.empty())
	{
		throw std::runtime_error("Correlation handler has no correlators: set "
		                         "it up first");
	}
	// The upper limit is the size of the array the slices are stored in; 0 becomes 1 and 12
	// becomes 8.
	slices = std::max(1, std::min(slices, maxCorrelationSlices));

	auto *grab = new FailableTask<AtomMap *, Pair>(
	[this](AtomMap *map, bool *ok) -> Pair
	{
		Correlator *c = acquireCorrelatorIfAvailable();
		*ok = (c != nullptr);
		return Pair(c, map);
	}, "grab correlator");

	auto *combine = new Task<CorrelationSlices, Correlation>(
	[slices](CorrelationSlices in) -> Correlation
	{
		CorrelationSums total;
		// Floating-point sums depend on their order, so they are added by index and not as the
		// slices finish.
		for (int i = 0; i < slices; i++)
		{
			total.add(in.slices[i]);
		}
		Correlation c;
		c.value = (float)Correlator::correlation(total);
		return c;
	}, "correlation");

	auto *release = new Task<Pair, void *>(
	[this](Pair p) -> void *
	{
		returnCorrelator(p.first);
		return nullptr;
	}, "let correlator go");

	for (int i = 0; i < slices; i++)
	{
		auto *slice = new Task<Pair, CorrelationSlice>(
		[i, slices](Pair p) -> CorrelationSlice
		{
			const size_t n = p.first->points().size();
			CorrelationSlice out;
			out.index = i;
			// Neighbouring slices share a bound, so no point is missed or counted twice: 10 points
			// in 3 slices give 0-3, 3-6 and 6-10.
			out.sums = p.first->sums(p.second, n * i / slices, n * (i + 1) / slices);
			return out;
		}, "correlation slice");
		grab->follow_with(slice);
		slice->follow_with(combine);
	}
	grab->follow_with(release);
	combine->must_complete_before(release);

	*correlationTask = combine;
	if (grabTask != nullptr)
	{
		*grabTask = grab;
	}
}
