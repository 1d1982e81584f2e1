/*
 * Fills an element's segment with per-frequency factors and spreads atoms onto its voxels as small
 * Gaussians. Both ways of adding an atom go through spread, which works out voxel indices and
 * shares and leaves the writing to a callback, so the segment and a separate float grid receive
 * identical values. Grids filled separately are later added in with addValues, whole or by range.
 */
#include "maps/ElementSegment.h"
#include "core/atoms/ElementLibrary.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

float ElementSegment::unblur(float frequencySquared)
{
	// At the cap of 1/9 the factor is exp(1.234), about 3.4, which is its largest value.
	const float u2 = std::min(frequencySquared, 1 / 9.f);
	return std::exp(2 * (float)(M_PI * M_PI) * kernelSigma * kernelSigma * u2);
}

void ElementSegment::setElement(std::string symbol, bool unblurred)
{
	_element = symbol;
	const ElementLibrary &lib = ElementLibrary::_library;
	const float *table = lib.getElementFactors(symbol);

	for (int z = 0; z < _nz; z++)
	{
		for (int y = 0; y < _ny; y++)
		{
			for (int x = 0; x < _nx; x++)
			{
				// Frequencies are centred on zero, and element() wraps the negative ones: with _nx
				// = 8, x = 3 gives h = -1, stored at index 7.
				int h = x - _nx / 2;
				int k = y - _ny / 2;
				int l = z - _nz / 2;
				float r = resolution(h, k, l);
				const float u = (float)h / (float)_nx;
				const float v = (float)k / (float)_ny;
				const float w = (float)l / (float)_nz;
				const float f = lib.valueForResolution(1.f / r, table);
				element(h, k, l).scale = unblurred ? f * unblur(u * u + v * v + w * w) : f;
			}
		}
	}
}

void ElementSegment::setElementFrom(const ElementSegment &other)
{
	// Only the voxel count is compared; equal dimensions and edge are up to the caller.
	if (other.nn() != _nn)
	{
		throw std::runtime_error("Element segments of different sizes cannot share factors");
	}
	_element = other._element;
	const VoxelElement *const source = &other.element(0);
	auto *const data = _data;
	for (size_t i = 0; i < _nn; i++)
	{
		data[i].scale = source[i].scale;
	}
}

template <class Add>
void ElementSegment::spread(glm::vec3 position, float weight, Add add) const
{
	constexpr int width = 5;
	glm::vec3 v = position;
	real2Voxel(v);
	const int dims[3] = {_nx, _ny, _nz};
	const float spread = 1.f / (2 * kernelSigma * kernelSigma);
	const float step = std::exp(-2 * spread);

	int index[3][width];
	float share[3][width];
	for (int a = 0; a < 3; a++)
	{
		// A NaN fails both tests below and is dropped here.
		if (!(v[a] > -1.f && v[a] < (float)dims[a] + 1.f))
		{
			return;
		}
		// Nearest voxel minus two: v = 10.3 rounds to 10, so the five voxels are 8 to 12.
		const int first = (int)std::floor(v[a] + 0.5f) - width / 2;
		// exp(-s (d + i)^2) by its ratios, which shrink by exp(-2s) a step.
		const float d = (float)first - v[a];
		// For v = 10.3, d is -2.3 and g starts at exp(-4.70); the first ratio, exp(3.2), takes it
		// to exp(-1.50), the value for d = -1.3.
		float g = std::exp(-d * d * spread);
		float ratio = std::exp(-(2 * d + 1) * spread);
		float total = 0;
		for (int i = 0; i < width; i++)
		{
			share[a][i] = g;
			total += g;
			g *= ratio;
			ratio *= step;
			const int n = first + i;
			// Periodic wrap, with the divisions skipped for indices already inside: for a
			// dimension of 8, -1 becomes 7 and 8 becomes 0.
			index[a][i] = (n >= 0 && n < dims[a]) ? n : ((n % dims[a]) + dims[a]) % dims[a];
		}
		// The shares sum to one, so the atom keeps its whole weight.
		for (int i = 0; i < width; i++)
		{
			share[a][i] /= total;
		}
	}

	for (int k = 0; k < width; k++)
	{
		for (int j = 0; j < width; j++)
		{
			const float wjk = weight * share[1][j] * share[2][k];
			// Index of the row's voxel at x = 0, in the same x-fastest order as Grid::index.
			const long row = (long)dims[0] * (index[1][j] + (long)dims[1] * index[2][k]);
			for (int i = 0; i < width; i++)
			{
				add(row + index[0][i], wjk * share[0][i]);
			}
		}
	}
}

void ElementSegment::addAtom(glm::vec3 position, float weight)
{
	// Taken once: each member access of a polymorphic object costs a
	// check of its type in instrumented builds.
	auto *const data = _data;
	spread(position, weight, [data](long i, float v) { data[i].re += v; });
}

void ElementSegment::addAtomTo(float *values, glm::vec3 position, float weight) const
{
	spread(position, weight, [values](long i, float v) { values[i] += v; });
}

void ElementSegment::addValues(const float *values)
{
	addValues(values, 0, _nn);
}

void ElementSegment::addValues(const float *values, size_t from, size_t to)
{
	auto *const data = _data;
	// An end beyond the grid is cut back, so a caller's last range may overshoot.
	to = std::min(to, _nn);
	for (size_t i = from; i < to; i++)
	{
		data[i].re += values[i];
	}
}
