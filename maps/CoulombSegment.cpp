/*
 * Smooths what is spread on the grid by a Gaussian factor in reciprocal space and copies the
 * result into a map.
 */
#include "maps/CoulombSegment.h"
#include "maps/AtomMap.h"

void CoulombSegment::prepare()
{
	for (int z = 0; z < _nz; z++)
	{
		for (int y = 0; y < _ny; y++)
		{
			for (int x = 0; x < _nx; x++)
			{
				int h = x - _nx / 2, k = y - _ny / 2, l = z - _nz / 2;
				float u = 1.f / resolution(h, k, l);
				float a = (float)((double)u / 0.55);
				// At u = 0.55 the factor is exp(-1), about 0.37; it falls towards 0 as u grows.
				element(h, k, l).scale = expf(-a * a);
			}
		}
	}
}

void CoulombSegment::calculateMap()
{
	QuickSegment::calculateMap();
	fft();
}

AtomMap *CoulombSegment::convertToMap() const
{
	AtomMap *map = new AtomMap();
	map->setDimensions(_nx, _ny, _nz, false);
	map->setOrigin(_origin);
	map->setRealDim(_realDim);
	for (size_t i = 0; i < _nn; i++)
	{
		map->element(i)[0] = _data[i].re;
	}
	return map;
}
