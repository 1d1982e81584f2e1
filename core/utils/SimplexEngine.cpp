/*
 * Minimises the client's score by moving a simplex of n + 1 vertices. run() scores the all-zero
 * vector, sends the starting simplex, lets cycle() replace the worst vertex or shrink until a
 * limit or finish() stops it, and then has the client evaluate the best result again. Batched jobs
 * note their ticket on a vertex, through which collectBatch() returns the score; the trial points
 * of cycle() bypass this and go through scorePoint(). classifyResults() and sendDecidedJobs()
 * offer a second scheme, in which the vertices carry their own next move.
 */
#include "core/utils/SimplexEngine.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

SimplexEngine::SimplexEngine(RunsEngine *client) : Engine(client)
{
}

bool SimplexEngine::finish()
{
	// Setting the flag and reading its old value are one atomic step, so of several callers just
	// one gets false.
	return _finish.exchange(true);
}

void SimplexEngine::resetVertex(TestPoint &p)
{
	p.vec = std::vector<float>(_n, 0.f);
	p.eval = FLT_MAX;
	p.tickets.clear();
}

void SimplexEngine::allocateResources()
{
	_points.resize(_n + 1);
	for (TestPoint &p : _points)
	{
		resetVertex(p);
	}
	resetVertex(_centroid);
}

void SimplexEngine::run()
{
	if (_n < 1)
	{
		throw std::runtime_error("Nonsensical dimensions for SimplexEngine");
	}

	if (_maxJobs < 1)
	{
		throw std::runtime_error("Nonsensical maximum job count per vertex"
		                         "for SimplexEngine");
	}

	if (_steps.empty())
	{
		_steps = std::vector<float>(_n, _step);
	}

	_tickets.clear();
	sendJob(std::vector<float>(_n, 0.f));
	getResults();
	float ignored;
	findBestResult(&ignored);

	allocateResources();
	sendStartingJobs();
	cycle();

	// The client's last evaluation of the search is the best point.
	std::vector<float> best = _bestResult;
	sendJob(best);
	getResults();
}

void SimplexEngine::collectBatch()
{
	getResults();
	collateResults();
	// Collation reads _tickets, so they can be cleared only after it.
	_tickets.clear();
}

void SimplexEngine::sendStartingJobs()
{
	for (int k = 0; k <= _n; k++)
	{
		std::vector<float> v(_n, 0.f);
		if (k < _n)
		{
			// With _n = 3, vertices 0, 1 and 2 step along parameters 2, 1 and 0, while vertex 3
			// stays at the origin.
			int dim = _n - 1 - k;
			v[dim] = _steps[dim];
		}

		int ticket = sendJob(v);
		if (ticket < 0)
		{
			throw std::runtime_error("::sendJob has not been implemented  "
			                         "in SimplexEngine superclass.");
		}
		_points[k].tickets[ticket] = v;
	}

	collectBatch();
}

void SimplexEngine::collateResults()
{
	for (const auto &pair : _tickets)
	{
		for (TestPoint &p : _points)
		{
			if (p.tickets.count(pair.first))
			{
				p.eval = pair.second.score;
				p.vec = pair.second.vals;
				break;
			}
		}
	}
}

// Averages all vertices but the last, so reorderVertices() must first have put the worst one
// there. With (0, 1) and (1, 0) ahead of it, the centroid is (0.5, 0.5).
void SimplexEngine::findCentroid()
{
	resetVertex(_centroid);
	for (int i = 0; i < _n; i++)
	{
		for (int j = 0; j < _n; j++)
		{
			_centroid.vec[j] += _points[i].vec[j];
		}
	}

	for (int j = 0; j < _n; j++)
	{
		_centroid.vec[j] /= _n;
	}
}

// No vertex records this ticket, so collateResults() cannot assign the score; cycle() writes vec
// and eval itself.
float SimplexEngine::scorePoint(const std::vector<float> &v)
{
	_tickets.clear();
	sendJob(v);
	getResults();
	float f = FLT_MAX;
	findBestResult(&f);
	_tickets.clear();
	return f;
}

void SimplexEngine::reorderVertices()
{
	std::stable_sort(_points.begin(), _points.end());
}

void SimplexEngine::cycle()
{
	if (_maxRuns < 0)
	{
		return;
	}

	// Counted over the whole search and not reset by a successful move: the tenth shrink ends it.
	int shrinks = 0;
	int iterations = 0;
	std::vector<float> &c = _centroid.vec;

	while (true)
	{
		if (_finish)
		{
			return;
		}

		reorderVertices();
		const double best = _points.front().eval;
		const double secondWorst = _points[_n - 1].eval;
		const double worstScore = _points[_n].eval;
		std::vector<float> w = _points[_n].vec;
		_tickets.clear();
		findCentroid();

		// In one dimension with w = 3 and c = 1, the reflection lands at -1, the expansion at -3
		// and the two contractions at 2 (from w) and 0 (from r).
		std::vector<float> r = scaleThrough(w, c, -1);
		float fr = scorePoint(r);
		TestPoint &worst = _points[_n];

		// A reflection as good as the best vertex is kept, as in the
		// textbook rule, rather than thrown away for a contraction.
		if (fr >= best && fr < secondWorst)
		{
			worst.vec = r;
			worst.eval = fr;
		}
		else if (fr < best)
		{
			std::vector<float> e = scaleThrough(r, c, 2);
			float fe = scorePoint(e);
			if (fe < fr)
			{
				worst.vec = e;
				worst.eval = fe;
			}
			else
			{
				worst.vec = r;
				worst.eval = fr;
			}
		}
		else
		{
			std::vector<float> k;
			double target;
			// With vertex scores 1, 4 and 9, a reflection scoring 12 contracts from the old worst
			// point and must beat 9; one scoring 6 contracts from r and must beat 6.
			if (fr <= secondWorst || fr >= worstScore)
			{
				k = scaleThrough(w, c, 0.5);
				target = worstScore;
			}
			else
			{
				k = scaleThrough(r, c, 0.5);
				target = fr;
			}

			float fk = scorePoint(k);
			if (fk < target)
			{
				worst.vec = k;
				worst.eval = fk;
			}
			else
			{
				shrink();
				shrinks++;
			}
		}

		if (shrinks > 9)
		{
			return;
		}

		// The test follows the work, so _maxRuns = 2 gives up to three passes and 0 still gives
		// one.
		if (iterations < _maxRuns)
		{
			iterations++;
		}
		else
		{
			return;
		}
	}
}

void SimplexEngine::shrink()
{
	std::vector<float> c = _centroid.vec;
	for (size_t i = 0; i < _points.size(); i++)
	{
		// The best vertex moves too. Each keeps 0.8 of its distance from the centroid and takes
		// its new score even when that is worse.
		sendForVertex(i, scaleThrough(_points[i].vec, c, 0.8));
	}

	collectBatch();
}

void SimplexEngine::sendForVertex(int i, const std::vector<float> &v)
{
	int ticket = sendJob(v);
	_points[i].tickets[ticket] = v;
}

bool SimplexEngine::classifyResults()
{
	getResults();
	bool moved = false;

	for (const auto &pair : _tickets)
	{
		const TicketScore &ts = pair.second;
		if (!ts.received)
		{
			continue;
		}

		// Read anew for each ticket, because an earlier one may have replaced a vertex and changed
		// the order.
		const double worst = _points.back().eval;
		const double secondWorst = _points[_points.size() - 2].eval;
		const double best = _points.front().eval;

		for (TestPoint &p : _points)
		{
			if (!p.tickets.count(pair.first))
			{
				continue;
			}

			if (ts.score > worst || ts.score > secondWorst)
			{
				p.decision = 2;
			}
			else if (ts.score < secondWorst)
			{
				p.vec = ts.vals;
				p.eval = ts.score;
				p.decision = (ts.score < best) ? 3 : 2;
				moved = true;
			}
			break;
		}

		reorderVertices();
		if (_points.back().eval >= worst)
		{
			_points.back().decision = 1;
		}

		if (moved)
		{
			findCentroid();
		}
	}

	_tickets.clear();
	return moved;
}

void SimplexEngine::sendDecidedJobs()
{
	for (size_t i = 0; i < _points.size(); i++)
	{
		switch (_points[i].decision)
		{
			case 1:
			sendContractionJob(i);
			break;
			case 2:
			sendReflectionJob(i);
			break;
			case 3:
			sendExpansionJob(i);
			break;
			default:
			break;
		}
		_points[i].decision = 2;
	}
}

void SimplexEngine::sendReflectionJob(int i)
{
	if (i == 0)
	{
		int w = _points.size() - 1;
		sendForVertex(w, scaleThrough(_points[w].vec, _centroid.vec, -1.5));
		collectBatch();
		return;
	}

	// With i = 3 and _maxJobs = 2 the vertex reflects through vertex 0, takes that result, and
	// then reflects from its new place through vertex 1.
	int jobs = std::min(i, _maxJobs);
	for (int j = 0; j < jobs; j++)
	{
		// Vertex i reflected through vertex j.
		sendForVertex(i, scaleThrough(_points[i].vec, _points[j].vec, -1));
		collectBatch();
	}
}

void SimplexEngine::sendExpansionJob(int i)
{
	sendForVertex(i, scaleThrough(_points[i].vec, _centroid.vec, 1.5));
}

void SimplexEngine::sendContractionJob(int i)
{
	sendForVertex(i, scaleThrough(_points[i].vec, _centroid.vec, 0.8));
}

void SimplexEngine::sendShrinkJobs()
{
	for (size_t i = 0; i < _points.size(); i++)
	{
		sendContractionJob(i);
	}
	collectBatch();
}

void SimplexEngine::pickUpResults()
{
	collectBatch();
}

std::vector<float> SimplexEngine::scaleThrough(std::vector<float> &a,
                                               std::vector<float> &b, float x)
{
	std::vector<float> out(_n);
	for (int i = 0; i < _n; i++)
	{
		out[i] = b[i] + x * (a[i] - b[i]);
	}
	return out;
}

void SimplexEngine::printPoint(std::vector<float> &v)
{
	for (float f : v)
	{
		std::cout << f << " ";
	}
}

const std::vector<float> &SimplexEngine::bestPoint() const
{
	return _points.front().vec;
}
