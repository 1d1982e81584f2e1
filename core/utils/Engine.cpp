/*
 * Turns parameter vectors into client jobs and their scores into a best point and
 * finite-difference slopes. sendJob() files each vector under the client's ticket, and
 * getResults() drains the finished scores into the same map, updating the best point on the way.
 * Entries must therefore stay in the map until the scores have been read. start() scores the
 * starting point, calls run(), then scores the best point again to fill the end score.
 */
#include "core/utils/Engine.h"
#include "core/utils/RunsEngine.h"
#include "core/utils/Line.h"

#include <iostream>

Engine::Engine(RunsEngine *client) : _client(client)
{
	_client->_ticket = 0;
	_client->_scores.clear();
	_n = _client->parameterCount();
}

int Engine::sendJob(const std::vector<float> &vals)
{
	int ticket = _client->sendJob(vals);
	TicketScore &entry = _tickets[ticket];
	entry.vals = vals;
	entry.score = FLT_MAX;
	entry.received = false;
	return ticket;
}

void Engine::getResults()
{
	int ticket = -1;
	float s = _client->getResult(&ticket);

	// A negative ticket from the client ends the drain.
	while (ticket >= 0)
	{
		// A result for a job this engine never sent (or has forgotten)
		// carries no parameters, so it must not become the best point.
		auto it = _tickets.find(ticket);
		if (it != _tickets.end())
		{
			TicketScore &entry = it->second;
			entry.score = s;
			entry.received = true;

			if (_verbose)
			{
				print_whole(s < _bestScore ? "+" : ".");
			}

			// Strictly less, so a tie keeps the earlier point and a NaN score is never taken.
			if (s < _bestScore)
			{
				_bestScore = s;
				_bestResult = entry.vals;
			}
		}

		s = _client->getResult(&ticket);
	}
}

std::vector<float> Engine::findBestResult(float *score)
{
	const TicketScore *best = nullptr;
	for (const auto &pair : _tickets)
	{
		const TicketScore &ts = pair.second;
		if (ts.received && (best == nullptr || ts.score < best->score))
		{
			best = &ts;
		}
	}

	if (best == nullptr)
	{
		*score = FLT_MAX;
		return std::vector<float>();
	}

	*score = best->score;
	return best->vals;
}

void Engine::currentScore()
{
	if (_bestResult.empty())
	{
		_bestResult = std::vector<float>(_n, 0.f);
	}

	// Cleared first so that findBestResult() sees this one job and not older, better scores.
	_tickets.clear();
	sendJob(_bestResult);
	getResults();
	findBestResult(&_currentScore);
	_tickets.clear();
}

void Engine::start()
{
	_n = _client->parameterCount();
	_current.clear();
	_bestResult.clear();
	_bestScore = FLT_MAX;

	if (_n == 0)
	{
		Line() << "No parameters";
		return;
	}

	currentScore();
	_startScore = _currentScore;
	if (_verbose)
	{
		std::ostringstream start;
		start << _startScore << " -> ";
		print_whole(start.str());
	}

	run();

	currentScore();
	_endScore = _currentScore;
	if (_verbose)
	{
		Line line;
		line << " -> " << _endScore << " (";
		for (float v : _bestResult)
		{
			line << v << ", ";
		}
		line << ")";
	}

	// In double because the margin would vanish in float: 100 - 1e-6 rounds back to 100 there.
	_improved = ((double)_startScore - 1e-6 > (double)_endScore);
}

void Engine::estimateGradients(float *grad, const float *x)
{
	// With a step of 1, h is 0.002: x = 3 is tried at 2.999 and 3.001, and scores differing by
	// 0.004 give a slope of 2.
	const float h = _step / 500;
	std::vector<float> trial(x, x + _n);
	std::vector<int> minus(_n), plus(_n);

	for (int i = 0; i < _n; i++)
	{
		trial[i] = x[i] - h / 2;
		minus[i] = sendJob(trial);
		trial[i] = x[i] + h / 2;
		plus[i] = sendJob(trial);
		// Put back so the next coordinate's trials differ from x in that coordinate alone.
		trial[i] = x[i];
	}

	getResults();

	for (int i = 0; i < _n; i++)
	{
		grad[i] = (_tickets[plus[i]].score - _tickets[minus[i]].score) / h;
	}
}

std::vector<float> Engine::difference_from(std::vector<float> &v)
{
	std::vector<float> diff(_current.size());
	for (size_t i = 0; i < _current.size(); i++)
	{
		diff[i] = v[i] - _current[i];
	}
	return diff;
}

void Engine::add_to(std::vector<float> &a, const std::vector<float> &b)
{
	for (size_t i = 0; i < a.size(); i++)
	{
		a[i] += b[i];
	}
}

void Engine::add_current_to(std::vector<float> &v)
{
	for (size_t i = 0; i < v.size(); i++)
	{
		v[i] += _current[i];
	}
}
