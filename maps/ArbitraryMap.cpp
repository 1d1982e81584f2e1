/*
 * Fills a unit-cell map from reflections, combines it with other maps and symmetrises it.
 * setupFromDiffraction loads the coefficients and transforms them to real space; the copying
 * constructors take only a shape through copyShape. The four arithmetic operators differ just in
 * the operation they hand to combine, which samples the other map at matching places. _status
 * records which space the voxels are in, and applySymmetry relies on it to pick its transforms.
 */
#include "maps/ArbitraryMap.h"
#include "maps/Diffraction.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include <gemmi/symmetry.hpp>

ArbitraryMap::ArbitraryMap()
{
}

ArbitraryMap::ArbitraryMap(Diffraction &d)
{
	_diffraction = &d;
}

// Default-initialised bases: zeroing a base that has virtual bases is
// instrumented by the thread checker as a write of the base's whole-object
// size, past the end of this map.
ArbitraryMap::ArbitraryMap(ArbitraryMap const &other)
{
	copyShape(other);
}

ArbitraryMap::ArbitraryMap(OriginGrid<float[2]> &grid)
{
	copyShape(grid);
}

ArbitraryMap::~ArbitraryMap()
{
}

// Neither the reflection grid nor the space group name is taken over, so applySymmetry with an
// empty name throws on such a map until setSpaceGroup is called.
void ArbitraryMap::copyShape(const OriginGrid<float[2]> &source)
{
	setDimensions(source.nx(), source.ny(), source.nz(), false);
	populatePlan(_dims);
	// Planning a new shape overwrites the array.
	if (_data != nullptr)
	{
		memset(_data, 0, _elementSize * _nn);
	}
	_origin = source.minBound();
	_status = Real;
	setRecipMatrix(glm::inverse(source.frac2Real()));
}

void ArbitraryMap::populatePlan(PlanDims &dims)
{
	dims = complex_pair_plans(reinterpret_cast<fftwf_complex *>(_data),
	                          _nx, _ny, _nz);
	_fftData = _data;
}

float ArbitraryMap::realValue(glm::vec3 p)
{
	return interpolate(p);
}

float ArbitraryMap::elementValue(long i) const
{
	return _data[i][0];
}

void ArbitraryMap::multiply(float f)
{
	for (size_t i = 0; i < _nn; i++)
	{
		_data[i][0] *= f;
		_data[i][1] *= f;
	}
}

void ArbitraryMap::setupFromDiffraction()
{
	if (_diffraction == nullptr)
	{
		return;
	}

	Diffraction &d = *_diffraction;
	setDimensions(d.nx(), d.ny(), d.nz(), false);
	// Planning overwrites the array, so it comes before the values.
	populatePlan(_dims);

	for (size_t i = 0; i < _nn; i++)
	{
		const VoxelDiffraction &v = d.element(i);
		// A single NaN coefficient would spread through the transform to every voxel, so
		// non-finite ones are not copied.
		if (std::isfinite(v.re) && std::isfinite(v.im))
		{
			_data[i][0] = v.re;
			_data[i][1] = v.im;
		}
	}

	// Set before fft(), so that the transform starts from coefficients and ends in real space.
	_status = Reciprocal;
	fft();
	setRecipMatrix(glm::inverse(d.frac2Real()));
	_spaceGroup = d.spaceGroupName();
}

template <typename Op>
void ArbitraryMap::combine(ArbitraryMap const &other, Op op)
{
	const glm::vec3 o = other.minBound();
	const glm::vec3 dims(_nx, _ny, _nz);
	const int odims[3] = {other.nx(), other.ny(), other.nz()};

	for (int k = 0; k < _nz; k++)
	{
		for (int j = 0; j < _ny; j++)
		{
			for (int i = 0; i < _nx; i++)
			{
				// Move the voxel by whole cell vectors into the cell that
				// starts at the other map's origin.
				glm::vec3 p = real(i, j, k) - o;
				real2Voxel(p);
				// As fractions of the cell, whole cell vectors are whole numbers: voxel position
				// -10 of 40 becomes -0.25, wraps to 0.75 and returns as 30.
				p /= dims;
				for (int a = 0; a < 3; a++)
				{
					while (p[a] < 0) p[a] += 1;
					while (p[a] >= 1) p[a] -= 1;
				}
				p *= dims;
				voxel2Real(p);
				p += o;

				glm::vec3 v = p;
				other.real2Voxel(v);
				if (!within_voxel_bounds(v, odims))
				{
					// Where the other map has no value the voxel stays as it was, so multiplying
					// by a smaller map does not zero the rest.
					continue;
				}

				float value = other.interpolate(p);
				float &re = element(i, j, k)[0];
				re = op(re, value);
			}
		}
	}
}

ArbitraryMap &ArbitraryMap::operator+=(ArbitraryMap const &other)
{
	combine(other, [](float a, float b) { return a + b; });
	return *this;
}

ArbitraryMap &ArbitraryMap::operator-=(ArbitraryMap const &other)
{
	combine(other, [](float a, float b) { return a - b; });
	return *this;
}

ArbitraryMap &ArbitraryMap::operator*=(ArbitraryMap const &other)
{
	combine(other, [](float a, float b) { return a * b; });
	return *this;
}

ArbitraryMap &ArbitraryMap::operator/=(ArbitraryMap const &other)
{
	combine(other, [](float a, float b) { return a / b; });
	return *this;
}

void ArbitraryMap::applySymmetry(std::string const &name)
{
	// Both failures are found before the map is touched.
	std::string group = name.empty() ? _spaceGroup : name;
	if (group.empty())
	{
		throw std::runtime_error("I don't have a space group to work with");
	}
	if (gemmi::find_spacegroup_by_name(group, 0, 0) == nullptr)
	{
		throw std::runtime_error("Missing space group");
	}

	if (_status == Real)
	{
		fft();
	}

	// Built only after the transform above, because the symmetry is applied to coefficients and
	// not to real-space values.
	Diffraction d(this);
	d.setResolutionLimit(-1);
	d.applySymmetry(group);

	for (size_t i = 0; i < _nn; i++)
	{
		_data[i][0] = d.element(i).re;
		_data[i][1] = d.element(i).im;
	}

	// A map that came in as Real is Reciprocal by now, so it is transformed back just like one
	// that was Reciprocal from the start; an Empty map takes neither transform.
	if (_status == Reciprocal)
	{
		fft();
	}
}
