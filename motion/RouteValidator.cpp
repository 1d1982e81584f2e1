/*
 * Plays a route on the start instance's atoms and measures how close fraction 1 comes to the end
 * instance and how steadily main-chain atoms travel. For the latter, linearityRatio samples
 * fractions in order; each atom's last two positions are kept as its named positions parent and
 * grandparent, which savePreviousPositions shifts along once dotLastTwoVectors has read them.
 */
#include "motion/RouteValidator.h"

#include <algorithm>
#include <cmath>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/entities/Instance.h"
#include "motion/PlausibleRoute.h"
#include "motion/named_positions.h"

namespace
{
bool has_named(Atom *a, const char *name)
{
	const auto &placements = a->otherPositions();
	return placements.find(name) != placements.end();
}
}

bool RouteValidator::validate()
{
	Instance *start = _route.startInstance();
	Instance *end = _route.endInstance();
	start->load();
	end->load();
	start->currentAtoms()->recalculate();
	end->currentAtoms()->recalculate();

	_route.showPositions = true;
	_route.submitJobAndRetrieve(1, true);
	// The end instance is fitted onto start atoms that already hold the fraction 1 positions, so
	// the job has to come first.
	end->superposeOn(start);
	_residual = end->currentAtoms()->residualAgainst("original");

	start->unload();
	end->unload();
	return _residual < ValidResidual;
}

void RouteValidator::populateDistances()
{
	if (!_expectedSteps.empty())
	{
		return;
	}
	for (Atom *a : _route.startInstance()->currentAtoms()->atomVector())
	{
		if (a->isMainChain())
		{
			_expectedSteps[a] = glm::length(named_position(a, "moving")) / _steps;
		}
	}
}

float RouteValidator::linearityRatio()
{
	populateDistances();
	_route.showPositions = true;
	_steps = 32;
	double sum = 0;
	int count = 0;
	for (int i = 0; i < _steps; i++)
	{
		_route.submitJobAndRetrieve(i / static_cast<float>(_steps), true);
		// Two step vectors need three positions, so i = 2 is the first usable step; by then names
		// left from an earlier call are overwritten too.
		if (i >= 2)
		{
			const float d = dotLastTwoVectors();
			if (std::isfinite(d))
			{
				sum += d;
				count++;
			}
		}
		savePreviousPositions();
	}
	return static_cast<float>(sum / count);
}

float RouteValidator::dotLastTwoVectors()
{
	double sum = 0;
	int count = 0;
	for (Atom *a : _route.startInstance()->currentAtoms()->atomVector())
	{
		auto it = _expectedSteps.find(a);
		if (!a->isMainChain() || it == _expectedSteps.end())
		{
			continue;
		}
		const glm::vec3 parent = named_position(a, "parent");
		const glm::vec3 u = a->derivedPosition() - parent;
		const glm::vec3 w = parent - named_position(a, "grandparent");
		const float lu = glm::length(u), lw = glm::length(w);
		const float cosine = glm::dot(u, w) / (lu * lw);
		const float m = std::sqrt(lu * lw);
		// With an expected step of 0.1 and two straight steps of 0.2 this is 0.12 / 0.22, about
		// 0.55; a reversal is cut to 0.
		const float value = std::max(0.f, cosine * (it->second + _softening) / (m + _softening));
		// An atom that stood still has a NaN cosine, but std::max(0.f, NaN) returns 0, so the
		// cosine is tested as well to keep it out of the mean.
		if (std::isfinite(value) && std::isfinite(cosine))
		{
			sum += value;
			count++;
		}
	}
	return static_cast<float>(sum / count);
}

void RouteValidator::savePreviousPositions()
{
	for (Atom *a : _route.startInstance()->currentAtoms()->atomVector())
	{
		if (!a->isMainChain())
		{
			continue;
		}
		const glm::vec3 previous = has_named(a, "parent") ? named_position(a, "parent")
		                                                  : a->derivedPosition();
		set_named_position(a, "grandparent", previous);
		set_named_position(a, "parent", a->derivedPosition());
	}
}

int RouteValidator::endInstanceGaps()
{
	Instance *end = _route.endInstance();
	end->load();
	const int gaps = static_cast<int>(end->currentAtoms()->connectedGroups(false).size()) - 1;
	end->unload();
	return gaps;
}
