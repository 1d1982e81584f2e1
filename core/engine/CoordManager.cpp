#include <cmath>
#include <cstring>
#include <memory>

#include "core/engine/CoordManager.h"
#include "core/engine/TaskMemory.h"

CoordManager::CoordManager()
: sampleTransform(identityTransform()),
  atomFetcher(nanPosition()),
  torsionTransform(identityTransformFloat())
{
}

namespace
{
// A job's parameters, copied in one move into a task block: made on the
// submitting thread and freed on a worker, which keeps the block.
struct Values
{
	explicit Values(const std::vector<float> &v)
	: count(v.size()),
	  data(static_cast<float *>(TaskMemory::allocate(count * sizeof(float))))
	{
		if (count > 0)
		{
			std::memcpy(data, v.data(), count * sizeof(float));
		}
	}
	~Values() { TaskMemory::deallocate(data, count * sizeof(float)); }
	Values(const Values &) = delete;
	Values &operator=(const Values &) = delete;

	std::size_t count;
	float *data;
};
}

CoordManager::SampleTransform CoordManager::identityTransform()
{
	return [](const std::vector<float> &params) -> Coord::PerSample
	{
		auto copy = std::allocate_shared<const Values>(TaskAllocator<Values>(), params);
		return [copy](const int &) -> Coord::Get
		{
			const Values *v = copy.get();
			return [copy, v](int i) -> float
			{
				if (i < 0 || i >= static_cast<int>(v->count))
				{
					return 0.f;
				}
				return v->data[i];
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
