// Turns the atoms of one engine job into a smooth map of their partial
// charges: each atom spread at its target position with its charge as
// weight, low-pass filtered by a Gaussian. One pool of Coulomb segments;
// set up on one thread before any job; owns its segments.
#ifndef KELVO_MAPS_ELECTRICFIELDER_H
#define KELVO_MAPS_ELECTRICFIELDER_H

#include "core/engine/Handler.h"
#include "core/engine/Result.h"
#include "maps/CoulombSegment.h"
#include "maps/TransferHandler.h"

#include <vector>

class BondSequence;

class ElectricFielder : public TransferHandler
{
public:
	explicit ElectricFielder(int threads);
	~ElectricFielder();
	ElectricFielder(const ElectricFielder &) = delete;
	ElectricFielder &operator=(const ElectricFielder &) = delete;

	// Spacing 0.5 A, then the segments.
	void setup();
	void allocateSegments();

	CoulombSegment *acquireSegment();
	void returnSegment(CoulombSegment *segment);

	// The charge-map chain of one job, between the engine's calculation
	// and its release of the bond sequence. Refuses a null result task and
	// a handler without segments.
	void positionsToElectricField(Task<BondSequence *, BondSequence *> *calculate,
	                              Task<Result, void *> *result,
	                              Task<BondSequence *, void *> *releaseSequence);

	const std::vector<QuickSegment *> &segments() const { return _segments; }

private:
	Handler::Pool<CoulombSegment *> _pool;
	std::vector<QuickSegment *> _segments;
};

#endif
