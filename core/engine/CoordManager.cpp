#include <cmath>
#include <memory>

#include "core/engine/CoordManager.h"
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
		// Made on the submitting thread and freed on a worker: from the
		// task blocks, which the freeing thread keeps, not the general heap.
		using Values = std::vector<float, TaskAllocator<float>>;
		auto copy = std::allocate_shared<const Values>(TaskAllocator<Values>(),
		                                               params.begin(), params.end());
		return [copy](const int &) -> Coord::Get
		{
			const Values *v = copy.get();
			return [copy, v](int i) -> float
			{
				if (i < 0 || i >= static_cast<int>(v->size()))
				{
					return 0.f;
				}
				return (*v)[i];
			};
		};
	};
}

Coord::AtomTarget CoordManager::nanPosition()
{
	return [](const Coord::Get &, const int &) -> glm::vec3
	{ return glm::vec3(NAN, NAN, NAN); };
}

Coord::TorsionTransform CoordManager::identityTransformFloat()
{
	return [](const Coord::Get &p, const int &idx) -> float
	{
		if (idx < 0)
		{
			return 0.f;
		}
		return p(idx);
	};
}

void CoordManager::setAtomFetcherFromBlocks(std::vector<AtomBlock> &blocks)
{
	atomFetcher = AtomBlock::prepareTargetsAsInitial(blocks);
}
