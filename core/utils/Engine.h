// Base of the optimisers: bound to one client, it sends jobs, remembers
// each job's parameters by ticket, collects scores and keeps the best point.
// start() scores the client's own starting state (the zero vector), runs
// the derived search and scores the best point once more, so the client's
// last evaluation is at the best point.
//
// Driven by one thread, the one that calls start().
#ifndef KELVO_CORE_UTILS_ENGINE_H
#define KELVO_CORE_UTILS_ENGINE_H

#include <cfloat>
#include <map>
#include <vector>

class RunsEngine;

class Engine
{
public:
	struct TicketScore
	{
		std::vector<float> vals;
		float score = FLT_MAX;
		bool received = false;
	};

	// Resets the client's ticket counter and pending scores.
	Engine(RunsEngine *client);
	virtual ~Engine() {}

	virtual void start();

	void setStepSize(float step)
	{
		_step = step;
	}

	void setMaxRuns(int runs)
	{
		_maxRuns = runs;
	}

	void setVerbose(bool verbose)
	{
		_verbose = verbose;
	}

	float stepSize() const
	{
		return _step;
	}

	bool improved() const
	{
		return _improved;
	}

	float bestScore() const
	{
		return _bestScore;
	}

	const std::vector<float> &bestResult() const
	{
		return _bestResult;
	}

	float startScore() const
	{
		return _startScore;
	}

	float endScore() const
	{
		return _endScore;
	}

	void grabGradients(float *grad, const float *x)
	{
		estimateGradients(grad, x);
	}

	// Central differences with h = step / 500; all 2n jobs go out as one
	// batch.
	void estimateGradients(float *grad, const float *x);

	// No analytic gradients.
	void trueGradients(float *grad, const float *x) {}

	// The derived optimiser's search; start() calls it.
	virtual void run() = 0;

	int sendJob(const std::vector<float> &vals);
	void getResults();
	std::vector<float> findBestResult(float *score);
	void currentScore();

	std::vector<float> difference_from(std::vector<float> &v);
	void add_to(std::vector<float> &a, const std::vector<float> &b);
	void add_current_to(std::vector<float> &v);

protected:
	bool _improved = false;
	float _step = 1.0;
	int _maxRuns = 500;
	std::map<int, TicketScore> _tickets;
	RunsEngine *_client = nullptr;
	bool _verbose = false;
	std::vector<float> _current;
	std::vector<float> _bestResult;
	int _n = 0;
	float _bestScore = FLT_MAX;
	float _startScore = FLT_MAX;
	float _currentScore = FLT_MAX;
	float _endScore = FLT_MAX;
};

#endif
