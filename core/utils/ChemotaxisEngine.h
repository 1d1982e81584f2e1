// Run-and-tumble optimiser: from the best point so far it sends a whole
// shell of trial points in quasi-uniform directions at the current step
// size as one batch, moves to the best of them when it improves, and halves
// the step when none does. Runs on the caller's thread.
#ifndef KELVO_CORE_UTILS_CHEMOTAXISENGINE_H
#define KELVO_CORE_UTILS_CHEMOTAXISENGINE_H

#include "core/utils/Engine.h"

#include <cstddef>
#include <memory>
#include <vector>

class Hypersphere;

class ChemotaxisEngine : public Engine
{
public:
	ChemotaxisEngine(RunsEngine *client);
	virtual ~ChemotaxisEngine();

	void run() override;

	// One shell of trial points; true when the best score strictly fell.
	bool tumble();
	// Tumbles with step halving; false once the step fell below 0.01.
	bool cycle();
	// Ten points along the last successful direction.
	bool runner();

	// Trial directions per tumble.
	size_t directionCount() const
	{
		return _directions.size();
	}

protected:
	float cycleStep = 1;
	std::unique_ptr<Hypersphere> sphere;
	std::vector<float> direction;

private:
	// Returns whether the cycle ended on a success.
	bool tumbleUntilSuccessOrFloor();
	void prepareDirections();

	std::vector<std::vector<float> > _directions;
};

#endif
