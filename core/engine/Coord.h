#pragma once

#include <functional>
#include <vector>

#include <glm/glm.hpp>

// The function types through which a job's parameters reach the engine.
namespace Coord
{
// Parameter index → value, for one sample.
using Get = std::function<float(int)>;
// Sample index → that sample's parameter function.
using PerSample = std::function<Get(const int &)>;
// (parameter function, torsion index) → torsion offset in degrees.
using TorsionTransform = std::function<float(const Get &, const int &)>;
// (parameter function, block index over all samples) → target position.
using AtomTarget = std::function<glm::vec3(const Get &, const int &)>;

// Element i of its own copy of the vector; callers stay inside it.
template <class T>
Get fromVector(std::vector<T> v)
{
	return [v](int i) -> float { return static_cast<float>(v[i]); };
}
}

namespace Index
{
inline std::function<int(const int &)> identity()
{
	return [](const int &i) { return i; };
}
}
