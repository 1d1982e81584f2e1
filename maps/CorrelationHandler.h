// A pool of correlators, one per worker thread, all with the same point
// list, and the borrow-correlate-return chain of a job. Beside it a second
// pool of correlation job records, which the handler does not own. Set up
// on one thread before any job; owns its correlators.
#ifndef KELVO_MAPS_CORRELATIONHANDLER_H
#define KELVO_MAPS_CORRELATIONHANDLER_H

#include "core/engine/Handler.h"
#include "core/engine/Result.h"
#include "maps/Correlator.h"
#include "maps/segment_tasks.h"

#include <utility>
#include <vector>

// The sums of one slice of a correlator's points, and its place among
// the slices.
struct CorrelationSlice
{
	int index = 0;
	CorrelationSums sums;
};

// A correlation is summed in this many slices at most, added in their
// order, so that it comes out alike on any number of workers.
constexpr int maxCorrelationSlices = 8;

struct CorrelationSlices
{
	CorrelationSums slices[maxCorrelationSlices];
};

template <>
struct TaskInputRule<CorrelationSlices, CorrelationSlice>
{
	static constexpr bool serialised = true;
	static void store(CorrelationSlices &in, const CorrelationSlice &s)
	{
		in.slices[s.index] = s.sums;
	}
};

class CorrelationHandler
{
public:
	CorrelationHandler(OriginGrid<float[2]> *observed, const AtomMap *calculatedTemplate,
	                   int threads);
	~CorrelationHandler();
	CorrelationHandler(const CorrelationHandler &) = delete;
	CorrelationHandler &operator=(const CorrelationHandler &) = delete;

	void setup() { createCorrelators(); }
	void createCorrelators();

	Correlator *acquireCorrelatorIfAvailable();
	void returnCorrelator(Correlator *c);

	// A correlation to run: the correlator lent to it and the map.
	struct CorrelJob
	{
		Correlator *correlator = nullptr;
		AtomMap *map = nullptr;
	};

	typedef std::pair<Correlator *, AtomMap *> Pair;
	// Refuses a handler that has not been set up.
	void get_correlation(Task<SegmentAddition, AtomMap *> *mapTask,
	                     Task<Pair, Correlation> **correlationTask,
	                     Task<AtomMap *, Pair> **grabTask);

	// As get_correlation, with the points summed by slices tasks at once
	// (at most maxCorrelationSlices).
	void get_sliced_correlation(int slices, Task<CorrelationSlices, Correlation> **correlationTask,
	                            Task<AtomMap *, Pair> **grabTask);

	const std::vector<Correlator *> &correlators() const { return _correlators; }
	Handler::Pool<Correlator *> &correlatorPool() { return _pool; }
	Handler::Pool<CorrelJob *> &jobPool() { return _jobs; }

	// Finishes the pool of correlators, then the pool of jobs: each drops
	// its queue and joins its workers. The correlators stay.
	void finish();

private:
	OriginGrid<float[2]> *_observed = nullptr;
	const AtomMap *_template = nullptr;
	Handler::Pool<Correlator *> _pool;
	Handler::Pool<CorrelJob *> _jobs;
	int _threads = 1;
	std::vector<Correlator *> _correlators;
};

#endif
