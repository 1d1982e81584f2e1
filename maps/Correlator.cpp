#include "maps/Correlator.h"
#include "maps/AtomMap.h"

Correlator::Correlator(OriginGrid<float[2]> *observed, const AtomMap *calculatedTemplate)
: _observed(observed), _template(calculatedTemplate)
{
}

void Correlator::prepareList()
{
	_points.clear();
	const glm::vec3 lo = _template->minBound();
	const glm::vec3 hi = _template->maxBound();
	OriginGrid<float[2]> &obs = *_observed;
	const float dims[3] = {(float)obs.nx(), (float)obs.ny(), (float)obs.nz()};

	for (int k = 0; k < obs.nz(); k++)
	{
		for (int j = 0; j < obs.ny(); j++)
		{
			for (int i = 0; i < obs.nx(); i++)
			{
				glm::vec3 p = obs.real(i, j, k);
				glm::vec3 d = p - lo;
				obs.real2Voxel(d);
				for (int a = 0; a < 3; a++)
				{
					float f = d[a] / dims[a];
					while (f < 0) f += 1;
					while (f >= 1) f -= 1;
					d[a] = f * dims[a];
				}
				obs.voxel2Real(d);
				glm::vec3 q = d + lo;
				float value = obs.realValue(p);
				if (q.x > hi.x || q.y > hi.y || q.z > hi.z)
				{
					continue;
				}
				_points.push_back({q, value});
			}
		}
	}
}

double Correlator::correlation(AtomMap *map) const
{
	double S = 0, Sx = 0, Sxx = 0, Sy = 0, Syy = 0, Sxy = 0;
	for (const CorrelPoint &pt : _points)
	{
		float c = map->interpolate(pt.position);
		float o = pt.value;
		if (c != c || o != o)
		{
			continue;
		}
		S += c;
		Sx += c * c;
		Sxx += c * c * c;
		Sy += c * o;
		Syy += c * o * o;
		Sxy += c * c * o;
	}
	double r = (S * Sxy - Sx * Sy) / std::sqrt((S * Sxx - Sx * Sx) * (S * Syy - Sy * Sy));
	return (r != r) ? 0 : r;
}
