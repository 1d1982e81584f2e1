/*
 * Turns the spread of the mapped molecules along each axis into a diagonal matrix and sends points
 * through it to get Kelvo-space offsets. The constructor builds the matrix from minMaxComponents,
 * so a data set without mapped points or without the reference fails there. After that,
 * pointsForScore shrinks points on a sphere by the scales and maps them with transformCoordinates.
 */
#include "motion/Target.h"

#include <algorithm>
#include <cfloat>
#include <stdexcept>

#include "core/data/TorsionData.h"
#include "core/entities/Instance.h"
#include "core/utils/ClusterSVD.h"
#include "core/utils/Hypersphere.h"
#include "core/utils/Line.h"

namespace
{
constexpr int ScorePointCount = 50;

std::vector<float> cut_to(std::vector<float> v, size_t n)
{
	v.resize(n, 0.f);
	return v;
}
}

Target::Target(int dimensions, TorsionData *data, ClusterSVD *cluster, Instance *instance)
: _dimensions(dimensions), _instance(instance), _data(data), _cluster(cluster)
{
	_scales.assign(std::max(dimensions, 0), 0.5f);
	transformMatrix();
}

Target::~Target()
{
	PCA::freeMatrix(&_transform);
}

void Target::minMaxComponents(unsigned long n, std::vector<float> &min, std::vector<float> &max)
{
	min.assign(n, FLT_MAX);
	max.assign(n, -FLT_MAX);
	const size_t count = _data ? _data->vectorCount() : 0;
	if (count == 0 || _cluster == nullptr || (size_t)_cluster->mapped.rows < count)
	{
		throw std::runtime_error("A warp needs molecules laid out in a Kelvo space");
	}
	for (size_t i = 0; i < count; i++)
	{
		std::vector<float> c = cut_to(_cluster->mappedVector((int)i), n);
		for (size_t k = 0; k < n; k++)
		{
			min[k] = std::min(min[k], c[k]);
			max[k] = std::max(max[k], c[k]);
		}
	}

	const std::vector<HasMetadata *> &objects = _data->objects();
	auto it = std::find(objects.begin(), objects.end(), static_cast<HasMetadata *>(_instance));
	if (it == objects.end() || (size_t)(it - objects.begin()) >= count)
	{
		throw std::runtime_error("The reference molecule is not among the warp's molecules");
	}
	// The reference's own point was counted in the loop above, so after the subtraction min is at
	// most 0 and max at least 0.
	std::vector<float> r = cut_to(_cluster->mappedVector((int)(it - objects.begin())), n);
	for (size_t k = 0; k < n; k++)
	{
		min[k] -= r[k];
		max[k] -= r[k];
		Line() << min[k] << " to " << max[k];
	}
}

void Target::transformMatrix()
{
	std::vector<float> min, max;
	minMaxComponents(_dimensions, min, max);
	PCA::freeMatrix(&_transform);
	PCA::setupMatrix(&_transform, _dimensions + 1, _dimensions + 1);
	PCA::zeroMatrix(&_transform);
	_transform.ptrs[_dimensions][_dimensions] = 1;
	for (int k = 0; k < _dimensions; k++)
	{
		// An eighth of the spread: an axis running from -2 to 6 gives 1. An axis the mapped
		// vectors lack was padded with 0 and gives 0.
		_transform.ptrs[k][k] = (max[k] - min[k]) * 0.125;
	}
	PCA::printMatrix(&_transform);
}

const std::vector<std::vector<float> > &Target::pointsForScore()
{
	// Callers get a reference to this member, so another call replaces the points they hold.
	_points.clear();
	Hypersphere sphere(_dimensions, ScorePointCount);
	sphere.prepareFibonacci();
	for (size_t i = 0; i < sphere.pointCount(); i++)
	{
		std::vector<float> v = sphere.point((int)i);
		for (size_t k = 0; k < v.size() && k < _scales.size(); k++)
		{
			v[k] *= _scales[k];
		}
		transformCoordinates(v);
		_points.push_back(v);
	}
	return _points;
}

void Target::transformCoordinates(std::vector<float> &v) const
{
	// The appended 1 matches the matrix's last row and column and is dropped before returning.
	// With diagonal entries 1 and 0.5, {1, 1} becomes {1, 0.5}.
	v.resize(_dimensions, 0.f);
	v.push_back(1.f);
	std::vector<float> r(v.size(), 0.f);
	for (size_t i = 0; i < v.size(); i++)
	{
		float sum = 0;
		for (size_t j = 0; j < v.size(); j++)
		{
			sum += v[j] * (float)_transform.ptrs[i][j];
		}
		r[i] = sum;
	}
	r.pop_back();
	v = r;
}
