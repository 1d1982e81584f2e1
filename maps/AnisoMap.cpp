#include "maps/AnisoMap.h"
#include "maps/AtomMap.h"

AnisoMap::AnisoMap(const OriginGrid<float[2]> &source)
{
	setDimensions(source.nx(), source.ny(), source.nz(), false);
	_origin = source.minBound();
	populatePlan(_dims);
	_status = Real;
	setRecipMatrix(glm::inverse(source.frac2Real()));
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

glm::mat3 matrix_from_params(const std::vector<float> &a, const std::vector<float> &b)
{
	float s[6];
	for (int i = 0; i < 6; i++)
	{
		s[i] = a.at(i) + b.at(i);
	}
	glm::mat3 m;
	// glm is column-major; the matrix is symmetric, so rows read the same.
	m[0] = glm::vec3(s[0], s[3], s[4]);
	m[1] = glm::vec3(s[3], s[1], s[5]);
	m[2] = glm::vec3(s[4], s[5], s[2]);
	return m;
}
