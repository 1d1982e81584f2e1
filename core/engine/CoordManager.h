#pragma once

#include <vector>

#include "core/engine/AtomBlock.h"
#include "core/engine/Coord.h"

// The three replaceable hooks through which a job's parameter vector
// becomes per-sample parameter functions, torsion offsets and targets.
// Read by worker threads during jobs; change it only between jobs.
class CoordManager
{
public:
	using SampleTransform = std::function<Coord::PerSample(const std::vector<float> &)>;

	CoordManager();
	CoordManager(const CoordManager &other) = default;

	static SampleTransform identityTransform();
	static Coord::AtomTarget nanPosition();
	static Coord::TorsionTransform identityTransformFloat();

	void setAtomFetcherFromBlocks(std::vector<AtomBlock> &blocks);

	SampleTransform sampleTransform;
	Coord::AtomTarget atomFetcher;
	Coord::TorsionTransform torsionTransform;
};
