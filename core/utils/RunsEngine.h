// The client side of the optimisers: a problem with n parameters that
// scores parameter vectors handed to it as jobs. Lower scores are better.
//
// A synchronous client scores in sendJob and stores the score under the
// job's ticket in _scores; getResult then hands scores back lowest ticket
// first. A client that evaluates elsewhere overrides getResult.
#ifndef KELVO_CORE_UTILS_RUNSENGINE_H
#define KELVO_CORE_UTILS_RUNSENGINE_H

#include <map>
#include <vector>

class RunsEngine
{
public:
	virtual ~RunsEngine() {}

	virtual int parameterCount() = 0;

	// Starts (or performs) one evaluation; returns its non-negative ticket.
	virtual int sendJob(const std::vector<float> &values) = 0;

	// One finished score and its ticket; ticket -1 (score 0) when nothing
	// is available.
	virtual float getResult(int *ticket)
	{
		if (_scores.empty())
		{
			*ticket = -1;
			return 0;
		}

		auto it = _scores.begin();
		*ticket = it->first;
		float score = it->second;
		_scores.erase(it);
		return score;
	}

protected:
	friend class Engine;

	// Last ticket handed out; the next one is _ticket + 1.
	int _ticket = 0;
	// Finished scores waiting to be collected, by ticket.
	std::map<int, double> _scores;
};

#endif
