// Test clients for the optimisers: standard functions scored either at
// once in sendJob, or in batches on worker threads when the engine asks
// for results.
#ifndef KELVO_TESTS_OPTIMISER_CLIENTS_H
#define KELVO_TESTS_OPTIMISER_CLIENTS_H

#include "core/utils/RunsEngine.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

typedef std::function<double(const std::vector<double> &)> Objective;

inline double rosenbrock(const std::vector<double> &x)
{
	double sum = 0;
	for (size_t i = 0; i + 1 < x.size(); i++)
	{
		double a = x[i + 1] - x[i] * x[i];
		double b = 1 - x[i];
		sum += 100 * a * a + b * b;
	}
	return sum;
}

// Minimum 0 at centre.
inline Objective shifted_quadratic(std::vector<double> centre)
{
	return [centre](const std::vector<double> &x)
	{
		double sum = 0;
		for (size_t i = 0; i < x.size(); i++)
		{
			double d = x[i] - centre[i];
			sum += (i + 1) * d * d;
		}
		return sum;
	};
}

// Scores f(origin + offsets) in sendJob. Remembers every job sent.
class FunctionClient : public RunsEngine
{
public:
	FunctionClient(Objective f, std::vector<double> origin)
	: _f(f), _origin(origin) {}

	int parameterCount() override
	{
		return _origin.size();
	}

	double score(const std::vector<float> &offsets) const
	{
		std::vector<double> x = _origin;
		for (size_t i = 0; i < x.size(); i++)
		{
			x[i] += offsets[i];
		}
		return _f(x);
	}

	int sendJob(const std::vector<float> &values) override
	{
		std::lock_guard<std::mutex> lock(_jobMutex);
		_jobs.push_back(values);
		_ticket++;
		_scores[_ticket] = score(values);
		return _ticket;
	}

	// Moves the origin to the best point of the last run, as the system's
	// clients do when they take an optimiser's result.
	void moveOrigin(const std::vector<float> &offsets)
	{
		for (size_t i = 0; i < _origin.size(); i++)
		{
			_origin[i] += offsets[i];
		}
	}

	// The point that offsets stand for; no offsets is the origin itself.
	std::vector<double> position(const std::vector<float> &offsets = {}) const
	{
		std::vector<double> x = _origin;
		for (size_t i = 0; i < offsets.size(); i++)
		{
			x[i] += offsets[i];
		}
		return x;
	}

	size_t jobCount()
	{
		std::lock_guard<std::mutex> lock(_jobMutex);
		return _jobs.size();
	}

	std::vector<std::vector<float> > _jobs;
	std::mutex _jobMutex;

protected:
	Objective _f;
	std::vector<double> _origin;
};

// Queues jobs in sendJob and scores the whole queue on four worker threads
// when the engine first asks for a result, then hands the scores back
// highest ticket first, so the engine cannot rely on order.
class BatchedClient : public FunctionClient
{
public:
	using FunctionClient::FunctionClient;

	int sendJob(const std::vector<float> &values) override
	{
		_jobs.push_back(values);
		_ticket++;
		_pending.push_back(std::make_pair(_ticket, values));
		return _ticket;
	}

	float getResult(int *ticket) override
	{
		if (!_pending.empty())
		{
			scorePending();
		}

		if (_scores.empty())
		{
			*ticket = -1;
			return 0;
		}

		auto last = std::prev(_scores.end());
		*ticket = last->first;
		float s = last->second;
		_scores.erase(last);
		return s;
	}

	std::vector<size_t> _batches;

private:
	void scorePending()
	{
		_batches.push_back(_pending.size());
		if (_pending.size() == 1)
		{
			_scores[_pending[0].first] = score(_pending[0].second);
			_pending.clear();
			return;
		}

		std::vector<double> results(_pending.size());
		std::vector<std::thread> workers;
		const size_t threads = 4;
		for (size_t t = 0; t < threads; t++)
		{
			workers.emplace_back([this, t, &results]()
			{
				for (size_t i = t; i < _pending.size(); i += threads)
				{
					results[i] = score(_pending[i].second);
				}
			});
		}
		for (std::thread &w : workers)
		{
			w.join();
		}

		for (size_t i = 0; i < _pending.size(); i++)
		{
			_scores[_pending[i].first] = results[i];
		}
		_pending.clear();
	}

	std::vector<std::pair<int, std::vector<float> > > _pending;
};

#endif
