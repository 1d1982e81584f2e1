/*
 * Spreads weighted points onto a periodic grid, transforms it in place and multiplies the result
 * by each voxel's scale. The grid is shaped first, then given plans, its own or another segment's,
 * as these depend on its dimensions. Density goes in through re, and the transform comes out in re
 * and im, so a segment is cleared before it is filled again, while scale carries over from one
 * round to the next.
 */
#include "maps/QuickSegment.h"
#include "core/utils/Line.h"

#include <iostream>

QuickSegment::QuickSegment()
{
	setDimensions(1, 1, 1, true);
	_realDim = 1;
	_recipDim = 1;
}

void QuickSegment::shape(int nx, int ny, int nz, float spacing, glm::vec3 origin)
{
	setDimensions(nx, ny, nz, false);
	setRealDim(spacing);
	_origin = origin;
}

void QuickSegment::populatePlan(PlanDims &dims)
{
	// The planner sees the voxels as bare floats, so the transform depends on the member layout of
	// VoxelElement.
	dims = three_float_plans(reinterpret_cast<float *>(_data), _nx, _ny, _nz);
	_fftData = _data;
}

void QuickSegment::transferPlans(QuickSegment *other)
{
	takePlansFrom(*other);
}

void QuickSegment::calculateMap()
{
	fft();
	for (size_t i = 0; i < _nn; i++)
	{
		_data[i].re *= _data[i].scale;
		_data[i].im *= _data[i].scale;
	}
}

// Calls for separate row ranges share no voxel: with 10 rows, 0 to 5 and 5 to 10 cover the grid
// once. A row scaled twice would get scale squared.
void QuickSegment::applyScale(int fromY, int toY)
{
	auto *const data = _data;
	for (int z = 0; z < _nz; z++)
	{
		for (int y = fromY; y < toY; y++)
		{
			VoxelElement *row = data + (size_t)_nx * (y + (size_t)_ny * z);
			for (int x = 0; x < _nx; x++)
			{
				row[x].re *= row[x].scale;
				row[x].im *= row[x].scale;
			}
		}
	}
}

float QuickSegment::sum()
{
	float total = 0;
	for (size_t i = 0; i < _nn; i++)
	{
		total += _data[i].re + _data[i].im;
	}
	return total;
}

void QuickSegment::multiply(float f)
{
	for (size_t i = 0; i < _nn; i++)
	{
		_data[i].re *= f;
		_data[i].im *= f;
	}
}

float QuickSegment::elementValue(long i) const
{
	return _data[i].re;
}

void QuickSegment::clear()
{
	auto *const data = _data;
	const size_t n = _nn;
	for (size_t i = 0; i < n; i++)
	{
		data[i].re = 0;
		data[i].im = 0;
	}
}

namespace
{
// Needs n above 0, or the loops do not end.
int wrap(int i, int n)
{
	while (i < 0) i += n;
	while (i >= n) i -= n;
	return i;
}

// The order of the loops matters: a tiny negative v plus n can round to exactly n, which the
// second loop then takes to 0.
float wrapf(float v, int n)
{
	while (v < 0) v += n;
	while (v >= n) v -= n;
	return v;
}
}

namespace
{
// Trilinear weights of a point over the grid, wrapped; add(index, value)
// takes each of the eight.
template <class Grid, class Add>
void spread_trilinear(const Grid &grid, int nx, int ny, int nz, glm::vec3 position,
                      float weight, Add add)
{
	glm::vec3 v = position;
	grid.real2Voxel(v);
	const int dims[3] = {nx, ny, nz};
	for (int a = 0; a < 3; a++)
	{
		// A NaN fails both tests below and is dropped here.
		if (!(v[a] > -1.f && v[a] < (float)dims[a] + 1.f))
		{
			return;
		}
		v[a] = wrapf(v[a], dims[a]);
	}

	int lo[3], hi[3];
	float wl[3], wh[3];
	for (int a = 0; a < 3; a++)
	{
		float f = std::floor(v[a]);
		// With 10 voxels and v = 9.25, lo is 9 and hi wraps to 0, with weights 0.75 and 0.25.
		lo[a] = wrap((int)f, dims[a]);
		hi[a] = wrap((int)f + 1, dims[a]);
		wl[a] = std::max(0.f, f + 1 - v[a]);
		wh[a] = std::max(0.f, v[a] - f);
	}

	for (int k = 0; k < 2; k++)
	{
		for (int j = 0; j < 2; j++)
		{
			for (int i = 0; i < 2; i++)
			{
				// The weights of the two neighbours on an axis add up to 1, so the eight products
				// do too and the point's whole weight lands on the grid, up to rounding.
				float w = (i ? wh[0] : wl[0]) * (j ? wh[1] : wl[1])
				        * (k ? wh[2] : wl[2]);
				long idx = (i ? hi[0] : lo[0])
				         + (long)nx * ((j ? hi[1] : lo[1])
				                       + (long)ny * (k ? hi[2] : lo[2]));
				add(idx, weight * w);
			}
		}
	}
}
}

void QuickSegment::addDensity(glm::vec3 position, float weight)
{
	VoxelElement *const data = _data;
	spread_trilinear(*this, _nx, _ny, _nz, position, weight,
	                 [data](long i, float v) { data[i].re += v; });
}

// Reads only this segment's size and placement, so tasks can spread at once through one segment if
// each brings its own array.
void QuickSegment::addDensityTo(float *values, glm::vec3 position, float weight) const
{
	spread_trilinear(*this, _nx, _ny, _nz, position, weight,
	                 [values](long i, float v) { values[i] += v; });
}

void QuickSegment::printMap() const
{
	float total = 0;
	for (int x = 0; x < _nx; x++)
	{
		Line line;
		for (int y = 0; y < _ny; y++)
		{
			float mean = 0;
			for (int z = 0; z < _nz; z++)
			{
				const VoxelElement &e = element(x, y, z);
				mean += std::sqrt(e.re * e.re + e.im * e.im);
			}
			mean /= (float)_nz;
			total += mean;
			// The thresholds rise, so the last one passed decides: a mean of 50 passes 10, 20 and
			// 40 and prints a double quote.
			const char *c = " ";
			if (mean > 10) c = ".";
			if (mean > 20) c = ":";
			if (mean > 40) c = "\"";
			if (mean > 80) c = "*";
			if (mean > 160) c = "x";
			if (mean > 320) c = "H";
			if (mean > 640) c = "#";
			if (mean > 1000) c = "@";
			line << c;
		}
	}
	Line() << "Ave: " << total / (float)(_nx * _ny);
}
