/*
 * Lowers a score by sending batches of trial points around the best one so far. run() repeats
 * cycle(), which calls tumble() with a shrinking step until one succeeds or the step is too small;
 * a success leaves its direction for runner() to follow further. The directions are prepared once
 * by run() or cycle(), so one of these has to come before a direct call of tumble().
 */
#include "core/utils/ChemotaxisEngine.h"
#include "core/utils/Hypersphere.h"
#include "core/utils/Line.h"

#include <iostream>

// One parameter has only two directions; two parameters get half a circle
// of points from the sphere, completed below by their opposites, so every
// direction of the plane can be tried.
ChemotaxisEngine::ChemotaxisEngine(RunsEngine *client) : Engine(client)
{
	int n = _n;
	if (n == 1)
	{
		sphere.reset(new Hypersphere(0, 2));
	}
	else if (n == 2)
	{
		sphere.reset(new Hypersphere(1, 5 * n));
	}
	else
	{
		sphere.reset(new Hypersphere(n - 1, 10 * n));
	}
}

ChemotaxisEngine::~ChemotaxisEngine()
{
}

void ChemotaxisEngine::prepareDirections()
{
	sphere->prepareFibonacci();
	// run() and each cycle come through here, and the points must not be appended twice.
	if (!_directions.empty())
	{
		return;
	}

	for (size_t i = 0; i < sphere->pointCount(); i++)
	{
		_directions.push_back(sphere->point(i));
	}

	if (sphere->dims == 1)
	{
		for (size_t i = 0; i < sphere->pointCount(); i++)
		{
			std::vector<float> opposite = sphere->point(i);
			for (float &f : opposite)
			{
				f = -f;
			}
			_directions.push_back(opposite);
		}
	}
}

void ChemotaxisEngine::run()
{
	prepareDirections();

	for (int i = 0; i < _maxRuns; i++)
	{
		cycle();
	}

	currentScore();
}

bool ChemotaxisEngine::tumbleUntilSuccessOrFloor()
{
	while (true)
	{
		if (tumble())
		{
			// A success restores the step the cycle began with, undoing its halvings.
			_step = cycleStep;
			return true;
		}

		// From a step of 1, seven failed tumbles lead to 1/128, about 0.008, which ends the cycle.
		_step *= 0.5;
		if ((double)_step < 0.01)
		{
			return false;
		}
	}
}

bool ChemotaxisEngine::cycle()
{
	prepareDirections();
	cycleStep = _step;
	bool success = tumbleUntilSuccessOrFloor();
	return success && (double)_step >= 0.01;
}

bool ChemotaxisEngine::tumble()
{
	// Read before the batch, because getResults() can change _bestScore.
	const float s0 = _bestScore;
	if (_bestResult.size() != (size_t)_n)
	{
		// Run without start(): nothing scored yet, begin at the origin.
		_bestResult = std::vector<float>(_n, 0.f);
	}
	_current = _bestResult;

	for (const std::vector<float> &dir : _directions)
	{
		std::vector<float> trial = dir;
		for (float &f : trial)
		{
			f *= _step;
		}
		add_current_to(trial);
		sendJob(trial);
	}

	getResults();

	const float s1 = _bestScore;
	Line() << s1;

	// Taken while _current is still the old point; runner() later adds this difference repeatedly.
	std::vector<float> d = difference_from(_bestResult);

	if (s0 > s1)
	{
		_current = _bestResult;
		currentScore();
		direction = d;
		return true;
	}

	return false;
}

bool ChemotaxisEngine::runner()
{
	const float s0 = _bestScore;
	std::vector<float> trial = _current;

	// Until a tumble has succeeded, direction is empty and no trial is sent. Otherwise the trial
	// accumulates, reaching one to ten times the direction from _current.
	if (direction.size() == trial.size())
	{
		for (int k = 0; k < 10; k++)
		{
			add_to(trial, direction);
			sendJob(trial);
		}
	}

	getResults();

	if (s0 > _bestScore)
	{
		_current = _bestResult;
		currentScore();
		return true;
	}

	return false;
}
