// Nelder-Mead downhill simplex over a RunsEngine client. The starting
// simplex and every shrink go to the client as one batch of jobs, so a
// client that evaluates in parallel scores them together; single trial
// points go one at a time.
//
// run() belongs to the thread that called start(); finish() may be called
// from any thread and takes effect after the iteration in progress.
#ifndef KELVO_CORE_UTILS_SIMPLEXENGINE_H
#define KELVO_CORE_UTILS_SIMPLEXENGINE_H

#include "core/utils/Engine.h"

#include <atomic>
#include <cfloat>
#include <map>
#include <vector>

class SimplexEngine : public Engine
{
public:
	struct TestPoint
	{
		std::vector<float> vec;
		double eval = FLT_MAX;
		std::map<int, std::vector<float> > tickets;
		// Next move chosen by classifyResults: 1 contraction,
		// 2 reflection, 3 expansion.
		int decision = 2;

		bool operator<(const TestPoint &other) const
		{
			return eval < other.eval;
		}
	};

	SimplexEngine(RunsEngine *client);
	virtual ~SimplexEngine() {}

	void run() override;

	// Asks a running search to stop; returns whether a stop had already
	// been asked for. The request is never withdrawn.
	virtual bool finish();

	void setMaxJobs(int jobs)
	{
		_maxJobs = jobs;
	}

	// One starting step per parameter; when empty, every parameter
	// steps by the engine's step size.
	void setStepSizes(const std::vector<float> &steps)
	{
		_steps = steps;
	}

	const std::vector<float> &stepSizes() const
	{
		return _steps;
	}

	const std::vector<TestPoint> &points() const
	{
		return _points;
	}

	void allocateResources();
	void sendStartingJobs();
	void cycle();
	void findCentroid();
	void shrink();
	void collateResults();

	// Batch search building blocks: every vertex decides its own move.
	bool classifyResults();
	void sendDecidedJobs();
	void sendReflectionJob(int i);
	void sendExpansionJob(int i);
	void sendContractionJob(int i);
	void sendShrinkJobs();
	void pickUpResults();

	std::vector<float> scaleThrough(std::vector<float> &a,
	                                std::vector<float> &b, float x);
	void resetVertex(TestPoint &p);
	void reorderVertices();
	void printPoint(std::vector<float> &v);
	const std::vector<float> &bestPoint() const;

protected:
	std::atomic<bool> _finish{false};
	std::vector<TestPoint> _points;
	TestPoint _centroid;
	int _maxJobs = 1;
	std::vector<float> _steps;

private:
	// Sends one point on its own and returns its score.
	float scorePoint(const std::vector<float> &v);
	// Sends a point on behalf of vertex i; the vertex takes it when
	// results are collated.
	void sendForVertex(int i, const std::vector<float> &v);
	void collectBatch();
};

#endif
