/*
 * Holds what a layout needs however it was computed: reading points on the three shown axes, the
 * strength of an axis and the choice of axes to show. A subclass fills two tables, result with
 * each point's shares and mapped with its coordinates, and the methods here read one or the other.
 * The storage of mapped is released by the destructor.
 */
#include "core/utils/Cluster.h"
#include "core/utils/Data.h"

#include <algorithm>
#include <cmath>

Cluster::Cluster(Data *const &data) : data(data)
{
}

Cluster::~Cluster()
{
	PCA::freeMatrix(&mapped);
}

glm::vec3 Cluster::point(int i) const
{
	glm::vec3 p(0.f);
	if (i < 0 || i >= result.rows())
	{
		return p;
	}
	for (int k = 0; k < 3; k++)
	{
		if ((Eigen::Index)axes[k] < result.cols())
		{
			p[k] = result(i, axes[k]);
		}
	}
	return p;
}

glm::vec3 Cluster::point(std::vector<float> &v) const
{
	glm::vec3 p(0.f);
	for (int k = 0; k < 3; k++)
	{
		if (axes[k] < v.size())
		{
			p[k] = v[axes[k]];
		}
	}
	return p;
}

size_t Cluster::pointCount() const
{
	return mapped.rows;
}

size_t Cluster::rows() const
{
	return result.rows();
}

// The root of the summed squares of a mapped column, with the scale taken out: a column of 3 and 4
// with a scaleFactor of 0.5 gives 5 / 0.5 = 10.
float Cluster::weight(int axis) const
{
	float sum = 0;
	if (axis >= 0 && axis < mapped.cols)
	{
		for (int i = 0; i < mapped.rows; i++)
		{
			float v = mapped.ptrs[i][axis];
			sum += v * v;
		}
	}
	return std::sqrt(sum) / scaleFactor;
}

float Cluster::weight(int i, int axis) const
{
	return result(i, axis);
}

size_t const &Cluster::axis(int k) const
{
	return axes[k];
}

// The oldest axis drops out: with 0, 1, 2 shown, axis 5 gives 1, 2, 5. An axis already on display
// changes nothing, the counter included.
void Cluster::changeLastAxis(int a)
{
	for (size_t shown : axes)
	{
		if (shown == (size_t)a)
		{
			return;
		}
	}
	axes[0] = axes[1];
	axes[1] = axes[2];
	axes[2] = a;
	changes++;
}

std::vector<float> Cluster::weights(int axis)
{
	std::vector<float> w(pointCount());
	for (size_t i = 0; i < w.size(); i++)
	{
		w[i] = weight(i, axis) * scaleFactor;
	}
	return w;
}

std::vector<float> Cluster::rawComparable(int axis)
{
	return data->weightedComparable(weights(axis));
}

std::vector<float> Cluster::mappedVector(int i) const
{
	std::vector<float> v(mapped.cols);
	for (int j = 0; j < mapped.cols; j++)
	{
		v[j] = mapped.ptrs[i][j];
	}
	return v;
}

namespace
{

struct AxisScore
{
	size_t axis;
	double score;
};

// Pairs with a value that is not finite are skipped, and n counts only those kept. With no usable
// pair this is 0 / 0, which bestAxisFit() scores as 0.
double pearson(std::vector<float> const &values, PCA::Matrix const &m, int a)
{
	float n = 0, sx = 0, sy = 0, sxy = 0, sxx = 0, syy = 0;
	size_t count = std::min(values.size(), (size_t)m.rows);
	for (size_t i = 0; i < count; i++)
	{
		float x = values[i];
		float y = m.ptrs[i][a];
		if (!std::isfinite(x) || !std::isfinite(y))
		{
			continue;
		}
		n += 1;
		sx += x;
		sy += y;
		sxy += x * y;
		sxx += x * x;
		syy += y * y;
	}
	float top = n * sxy - sx * sy;
	float fx = n * sxx - sx * sx;
	float fy = n * syy - sy * sy;
	return (double)top / std::sqrt((double)fx * (double)fy);
}

} // namespace

void Cluster::bestAxisFit(std::vector<float> &values)
{
	std::vector<AxisScore> scores;
	for (int a = 0; a < mapped.cols; a++)
	{
		double r = pearson(values, mapped, a);
		// The sign is dropped so that a strong negative correlation ranks as high as a positive
		// one. NaN must not reach the sort, whose comparison needs a consistent order.
		double score = std::isfinite(r) ? std::fabs(r) : 0;
		scores.push_back(AxisScore{(size_t)a, score});
	}
	std::sort(scores.begin(), scores.end(),
	          [](AxisScore const &a, AxisScore const &b)
	          { return a.score > b.score; });

	// A layout of fewer than three axes keeps the rest as they were.
	for (size_t k = 0; k < 3 && k < scores.size(); k++)
	{
		axes[k] = scores[k].axis;
	}
}

void Cluster::normaliseResults(float length)
{
	float sum = 0;
	size_t count = (size_t)mapped.rows * mapped.cols;
	for (size_t i = 0; i < count; i++)
	{
		sum += mapped.vals[i] * mapped.vals[i];
	}
	// One factor for the whole table makes the root of its summed squares equal length: 3 and 4
	// with a length of 10 become 6 and 8.
	float scale = length / std::sqrt(sum);
	for (size_t i = 0; i < count; i++)
	{
		mapped.vals[i] *= scale;
	}
}
