#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "core/engine/Coord.h"
#include "core/engine/TaskMemory.h"

// A job's parameters, copied in one move into a task block: made on the
// submitting thread and freed on a worker, which keeps the block.
struct ParameterValues
{
	explicit ParameterValues(const std::vector<float> &v)
	: count(v.size()),
	  data(static_cast<float *>(TaskMemory::allocate(count * sizeof(float))))
	{
		if (count > 0)
		{
			std::memcpy(data, v.data(), count * sizeof(float));
		}
	}
	~ParameterValues() { TaskMemory::deallocate(data, count * sizeof(float)); }
	ParameterValues(const ParameterValues &) = delete;
	ParameterValues &operator=(const ParameterValues &) = delete;

	// Element i, 0 outside the copy.
	float at(int i) const
	{
		return (i < 0 || i >= static_cast<int>(count)) ? 0.f : data[i];
	}

	std::size_t count;
	float *data;
};

// The parameter function of the identity sample transform. A pass that
// finds it, with the identity torsion transform, behind its functions reads
// the values directly instead of calling through both for every torsion.
struct ParameterValuesGet
{
	std::shared_ptr<const ParameterValues> copy;

	float operator()(int i) const { return copy->at(i); }
};

// The identity torsion transform: the parameter itself, 0 for no torsion.
struct IdentityTorsion
{
	float operator()(const Coord::Get &p, const int &idx) const
	{
		return idx < 0 ? 0.f : p(idx);
	}
};

// The values behind `p` when `transform` is the identity, else null.
inline const ParameterValues *direct_values(const Coord::Get &p,
                                            const Coord::TorsionTransform &transform)
{
	if (transform.target<IdentityTorsion>() == nullptr)
	{
		return nullptr;
	}
	const ParameterValuesGet *get = p.target<ParameterValuesGet>();
	return get != nullptr ? get->copy.get() : nullptr;
}
