#pragma once

#include <map>

class Atom;
class PlausibleRoute;

// Whether a route is sound: does it end on the end instance, how smoothly
// do the main-chain atoms move along it, how many breaks has the end
// instance. On the route's controlling thread, while no run is under way.
class RouteValidator
{
public:
	explicit RouteValidator(PlausibleRoute &route) : _route(route) {}

	// The main-chain RMSD (A) below which a route counts as valid.
	static constexpr float ValidResidual = 0.5f;

	/** The route at fraction 1 against the end instance superposed on it:
	 *  true when the main-chain RMSD (kept as residual()) is below 0.5 A. */
	bool validate();
	/** Mean over the route of how straight and even each main-chain atom
	 *  moves, from 0 (reversing) to 1 (straight at its expected pace). */
	float linearityRatio();
	int endInstanceGaps();

	void populateDistances();
	float dotLastTwoVectors();
	void savePreviousPositions();

	/** -1 until validate has run. */
	float residual() const { return _residual; }

private:
	PlausibleRoute &_route;
	std::map<Atom *, float> _expectedSteps;
	float _softening = 0.02f;
	float _residual = -1;
	int _steps = 32;
};
