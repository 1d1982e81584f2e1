/*
 * Damps a map by one real scale per reciprocal-space voxel, in either of two ways. applyToMap
 * copies the map's real parts into this grid, and calculateMap transforms them, multiplies by the
 * scales and transforms back. damp_reciprocal multiplies the same factors straight into a map that
 * is still in reciprocal space and needs no AnisoMap. The scales set by setBs stay in the grid and
 * serve each later map until they are set again.
 */
#include "maps/AnisoMap.h"
#include "maps/AtomMap.h"

#include <cmath>

AnisoMap::AnisoMap(const OriginGrid<float[2]> &source)
{
	setDimensions(source.nx(), source.ny(), source.nz(), false);
	_origin = source.minBound();
	populatePlan(_dims);
	_status = Real;
	setRecipMatrix(glm::inverse(source.frac2Real()));
	// Six zeros make every scale exp(0) = 1, so a new map damps nothing. This follows the
	// planning, which may overwrite the array.
	setBs(std::vector<float>(6, 0.f));
}

void AnisoMap::populatePlan(PlanDims &dims)
{
	dims = three_float_plans(reinterpret_cast<float *>(_data), _nx, _ny, _nz);
	_fftData = _data;
}

void AnisoMap::multiply(float f)
{
	for (size_t i = 0; i < _nn; i++)
	{
		_data[i].re *= f;
		_data[i].im *= f;
	}
}

float AnisoMap::elementValue(long i) const
{
	return _data[i].re;
}

void AnisoMap::setBs(const std::vector<float> &b)
{
	if (b.size() < 6)
	{
		return;
	}
	for (int z = 0; z < _nz; z++)
	{
		for (int y = 0; y < _ny; y++)
		{
			for (int x = 0; x < _nx; x++)
			{
				// Indices are centred: 8 voxels give h from -4 to 3 and u from -0.5 to 0.375. With
				// b[0] = 4 and the rest 0, h = -4 gives q = 1 and a scale of about 0.37.
				int h = x - _nx / 2, k = y - _ny / 2, l = z - _nz / 2;
				float u = (float)h / (float)_nx;
				float v = (float)k / (float)_ny;
				float w = (float)l / (float)_nz;
				float q = b[0] * u * u + b[1] * v * v + b[2] * w * w
				        + 2 * b[3] * u * v + 2 * b[4] * u * w + 2 * b[5] * v * w;
				element(h, k, l).scale = std::exp(-q);
			}
		}
	}
}

void AnisoMap::calculateMap()
{
	fft();
	for (size_t i = 0; i < _nn; i++)
	{
		_data[i].re *= _data[i].scale;
		_data[i].im *= _data[i].scale;
	}
	fft();
}

void AnisoMap::applyToMap(AtomMap *map)
{
	if (map->nn() != _nn)
	{
		throw std::runtime_error("Anisotropic map and calculated map differ "
		                         "in size");
	}
	for (size_t i = 0; i < _nn; i++)
	{
		_data[i].re = map->elementValue((long)i);
		_data[i].im = 0;
	}
	calculateMap();
	for (size_t i = 0; i < _nn; i++)
	{
		map->element(i)[0] = _data[i].re;
		map->element(i)[1] = 0;
	}
}

namespace
{
// The frequency along an axis of n voxels at array position i, as setBs
// reads it: h from -n/2 up, wrapped.
std::vector<float> axis_frequencies(int n)
{
	std::vector<float> f(n);
	for (int h = -n / 2; h < n - n / 2; h++)
	{
		// The double modulo puts negative h at the upper end: for n = 5, h = -2 goes to position 3
		// and the list reads 0, 0.2, 0.4, -0.4, -0.2.
		f[((h % n) + n) % n] = (float)h / (float)n;
	}
	return f;
}
}

void damp_reciprocal(AtomMap &map, const std::vector<float> &b, int fromZ, int toZ)
{
	if (b.size() < 6)
	{
		return;
	}
	const int nx = map.nx(), ny = map.ny(), nz = map.nz();
	if (toZ < 0 || toZ > nz)
	{
		toZ = nz;
	}
	const std::vector<float> u = axis_frequencies(nx);
	const std::vector<float> v = axis_frequencies(ny);
	const std::vector<float> w = axis_frequencies(nz);
	// exp(-q) as the product of three planes of exponentials, one per pair
	// of axes, so a voxel costs two products instead of an exponential.
	std::vector<float> xy((size_t)nx * ny), xz((size_t)nx * nz), yz((size_t)ny * nz);
	for (int y = 0; y < ny; y++)
	for (int x = 0; x < nx; x++)
	{
		xy[x + (size_t)nx * y] = std::exp(-(b[0] * u[x] * u[x] + b[1] * v[y] * v[y]
		                                   + 2 * b[3] * u[x] * v[y]));
	}
	for (int z = fromZ; z < toZ; z++)
	for (int x = 0; x < nx; x++)
	{
		// The w squared term belongs to this plane alone; in yz as well it would be counted twice.
		xz[x + (size_t)nx * z] = std::exp(-(b[2] * w[z] * w[z] + 2 * b[4] * u[x] * w[z]));
	}
	for (int z = fromZ; z < toZ; z++)
	for (int y = 0; y < ny; y++)
	{
		yz[y + (size_t)ny * z] = std::exp(-2 * b[5] * v[y] * w[z]);
	}
	for (int z = fromZ; z < toZ; z++)
	{
		for (int y = 0; y < ny; y++)
		{
			const float *row = &xy[(size_t)nx * y];
			const float *col = &xz[(size_t)nx * z];
			const float s = yz[y + (size_t)ny * z];
			float(*out)[2] = &map.element(0, y, z);
			for (int x = 0; x < nx; x++)
			{
				const float d = row[x] * col[x] * s;
				out[x][0] *= d;
				out[x][1] *= d;
			}
		}
	}
}

glm::mat3 matrix_from_params(const std::vector<float> &a, const std::vector<float> &b)
{
	float s[6];
	for (int i = 0; i < 6; i++)
	{
		// at() throws std::out_of_range when either list has fewer than six values.
		s[i] = a.at(i) + b.at(i);
	}
	glm::mat3 m;
	// glm is column-major; the matrix is symmetric, so rows read the same.
	m[0] = glm::vec3(s[0], s[3], s[4]);
	m[1] = glm::vec3(s[3], s[1], s[5]);
	m[2] = glm::vec3(s[4], s[5], s[2]);
	return m;
}
