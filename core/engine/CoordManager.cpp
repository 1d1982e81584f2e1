/*
 * Supplies the hooks a job starts with: parameters that are the same for every sample, and NaN
 * targets until setAtomFetcherFromBlocks() puts ones made from the blocks in their place.
 */
#include <cmath>
#include <cstring>
#include <memory>

#include "core/engine/CoordManager.h"
#include "core/engine/ParameterValues.h"
#include "core/engine/TaskMemory.h"

CoordManager::CoordManager()
: sampleTransform(identityTransform()),
  atomFetcher(nanPosition()),
  torsionTransform(identityTransformFloat())
{
}

CoordManager::SampleTransform CoordManager::identityTransform()
{
	return [](const std::vector<float> &params) -> Coord::PerSample
	{
		auto copy = std::allocate_shared<const ParameterValues>(TaskAllocator<ParameterValues>(), params);
		// The sample index is ignored; the shared pointer keeps the one set of values alive.
		return [copy](const int &) -> Coord::Get { return ParameterValuesGet{copy}; };
	};
}

Coord::AtomTarget CoordManager::nanPosition()
{
	// NaN spreads through distances, which lets CompareDistances skip such pairs.
	return [](const Coord::Get &, const int &) -> glm::vec3
	{ return glm::vec3(NAN, NAN, NAN); };
}

Coord::TorsionTransform CoordManager::identityTransformFloat()
{
	return IdentityTorsion{};
}

void CoordManager::setAtomFetcherFromBlocks(std::vector<AtomBlock> &blocks)
{
	atomFetcher = AtomBlock::prepareTargetsAsInitial(blocks);
}
