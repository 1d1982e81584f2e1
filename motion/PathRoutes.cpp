// The members of Path that make and rebuild live routes.
#include <stdexcept>

#include "core/entities/Instance.h"
#include "core/entities/Model.h"
#include "core/files/PathRecords.h"
#include "motion/PlausibleRoute.h"

namespace
{
// The residue is cleared together with the change of instance, so that housekeeping does not start
// from a residue of the previous one.
void rebind(ResidueTorsion &header, Instance *instance)
{
	header._instance = instance;
	header._localResidue = nullptr;
	header.housekeeping();
}
}

Path::Path(PlausibleRoute *route)
{
	route->refreshScores();
	acquireSingleProperties(route);
	start = route->startInstance();
	end = route->endInstance();
	start_id = start->id();
	end_id = end->id();
	model_id = start->model() ? start->model()->id() : start->modelId();
	path_counter = route->pathCounter;
	motions = route->motions();
	twists = route->twists();
	// Resolved, and listened to, by the first housekeeping.
	start = nullptr;
	end = nullptr;
}

void Path::acquireSingleProperties(Route *route)
{
	// An empty argument draws a hash only when the route has none, so the hash copied below is not
	// empty.
	route->setHash("");
	activation_energy = route->activationEnergy;
	momentum_score = route->momentumScore;
	clash_score = route->clashScore;
	maximum_momentum_distance = route->maximumMomentumDistance;
	maximum_clash_distance = route->maximumClashDistance;
	hash = route->hash();
}

PlausibleRoute *Path::toRoute()
{
	// The constructor leaves start and end null, so they have to be resolved before the check.
	housekeeping();
	if (model == nullptr || start == nullptr || end == nullptr)
	{
		throw std::runtime_error("Unable to find model/instance in environment.");
	}

	for (auto &entry : motions.entries())
	{
		rebind(entry.header, start);
	}
	for (auto &entry : twists.entries())
	{
		rebind(entry.header, start);
	}

	PlausibleRoute *route = new PlausibleRoute(start, end, RTAngles());
	// Otherwise setup would replace stored angles of more than 30 degrees with guesses.
	route->useBestGuess = false;
	route->pathCounter = path_counter;
	// Also resolves each motion's parameter, which prepareTwists below reads.
	route->setMotions(motions);
	route->momentumScore = momentum_score;
	route->clashScore = clash_score;
	route->activationEnergy = activation_energy;
	route->maximumMomentumDistance = maximum_momentum_distance;
	route->maximumClashDistance = maximum_clash_distance;
	route->scoresKnown = true;
	route->setHash(hash);
	if (twists.size() == 0)
	{
		route->prepareTwists();
	}
	else
	{
		route->setTwists(twists);
	}

	// The path owns the route: the returned pointer lasts until cleanupRoute or the next toRoute.
	_route.reset(route);
	return route;
}

void Path::cleanupRoute()
{
	if (!_route)
	{
		return;
	}
	acquireSingleProperties(_route.get());
	_route.reset();
}
