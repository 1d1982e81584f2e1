/*
 * Turns the observed map into a list of points inside the calculated box, then scores calculated
 * maps by a weighted correlation over that list. prepareList comes first and is the one method
 * that changes the object. sums covers a range of points and the static correlation turns sums
 * into the coefficient, so ranges can be summed apart and added in between. Points and stencils
 * run in parallel: entry i of both belongs to the same point.
 */
#include "maps/Correlator.h"
#include "maps/AtomMap.h"

#include <algorithm>

Correlator::Correlator(OriginGrid<float[2]> *observed, const AtomMap *calculatedTemplate)
: _observed(observed), _template(calculatedTemplate)
{
}

namespace
{
// Whole-cell translations tried in turn, no translation first.
std::vector<glm::vec3> cell_shifts()
{
	std::vector<glm::vec3> shifts{glm::vec3(0.f)};
	for (int a = -1; a <= 1; a++)
	for (int b = -1; b <= 1; b++)
	for (int c = -1; c <= 1; c++)
	{
		if (a != 0 || b != 0 || c != 0) shifts.push_back(glm::vec3(a, b, c));
	}
	return shifts;
}
}

const std::vector<glm::vec3> Correlator::_shifts = cell_shifts();

void Correlator::prepareList()
{
	_points.clear();
	const glm::vec3 lo = _template->minBound();
	const glm::vec3 hi = _template->maxBound();
	OriginGrid<float[2]> &obs = *_observed;
	const float dims[3] = {(float)obs.nx(), (float)obs.ny(), (float)obs.nz()};
	const glm::mat3 cell = obs.frac2Real();

	for (int k = 0; k < obs.nz(); k++)
	{
		for (int j = 0; j < obs.ny(); j++)
		{
			for (int i = 0; i < obs.nx(); i++)
			{
				glm::vec3 p = obs.real(i, j, k);
				// Taken relative to the box's lower corner, which is added back after the wrap, so
				// the whole-cell shift is chosen with respect to the box.
				glm::vec3 d = p - lo;
				obs.real2Voxel(d);
				for (int a = 0; a < 3; a++)
				{
					// Wraps the fraction to at least 0 and below 1: on an axis of 40 voxels, -10
					// gives -0.25, then 0.75, then voxel 30.
					float f = d[a] / dims[a];
					while (f < 0) f += 1;
					while (f >= 1) f -= 1;
					d[a] = f * dims[a];
				}
				obs.voxel2Real(d);
				const glm::vec3 q0 = d + lo;
				float value = obs.realValue(p);
				// In a skewed cell the wrap alone can leave a point below
				// the box's lower corner, where the box's periodic image
				// would be sampled; a neighbouring lattice translation may
				// bring it in instead.
				for (const glm::vec3 &t : _shifts)
				{
					glm::vec3 q = q0 + cell * t;
					if (q.x >= lo.x && q.y >= lo.y && q.z >= lo.z
					    && q.x <= hi.x && q.y <= hi.y && q.z <= hi.z)
					{
						_points.push_back({q, value});
						// The first translation that fits wins, so an observed voxel enters the
						// list once at most; one that fits under none is left out.
						break;
					}
				}
			}
		}
	}

	// Every calculated map of the template's grid is read at the same
	// voxels with the same fractions: found once here.
	auto stencils = std::make_shared<std::vector<OriginGrid<float[2]>::Stencil>>(_points.size());
	for (size_t i = 0; i < _points.size(); i++)
	{
		_template->stencil(_points[i].position, (*stencils)[i]);
	}
	_stencils = stencils;
}

bool Correlator::sharesTemplateGrid(const AtomMap &map) const
{
	// Compared exactly: a map that differs in any of these is interpolated point by point instead.
	return _stencils && map.nx() == _template->nx() && map.ny() == _template->ny()
	       && map.nz() == _template->nz() && map.origin() == _template->origin()
	       && map.realDim() == _template->realDim();
}

double Correlator::correlation(AtomMap *map) const
{
	return correlation(sums(map, 0, _points.size()));
}

CorrelationSums Correlator::sums(AtomMap *map, size_t from, size_t to) const
{
	double S = 0, Sx = 0, Sxx = 0, Sy = 0, Syy = 0, Sxy = 0;
	to = std::min(to, _points.size());
	const bool stencilled = map->nn() > 0 && sharesTemplateGrid(*map);
	const float(*values)[2] = stencilled ? &map->element(0) : nullptr;
	auto real = [values](long i) { return values[i][0]; };
	for (size_t i = from; i < to; i++)
	{
		const CorrelPoint &pt = _points[i];
		float c = stencilled ? OriginGrid<float[2]>::interpolate((*_stencils)[i], real)
		                     : map->interpolate(pt.position);
		float o = pt.value;
		// Only NaN differs from itself. One such point would turn all the sums into NaN, so it is
		// skipped.
		if (c != c || o != o)
		{
			continue;
		}
		// The weight is c itself: c = 2 and o = 3 add 2, 4, 8, 6, 18 and 12 to the six sums, in
		// the order of these lines.
		S += c;
		Sx += c * c;
		Sxx += c * c * c;
		Sy += c * o;
		Syy += c * o * o;
		Sxy += c * c * o;
	}
	CorrelationSums out;
	out.S = S; out.Sx = Sx; out.Sxx = Sxx; out.Sy = Sy; out.Syy = Syy; out.Sxy = Sxy;
	return out;
}

double Correlator::correlation(const CorrelationSums &s)
{
	double r = (s.S * s.Sxy - s.Sx * s.Sy)
	         / std::sqrt((s.S * s.Sxx - s.Sx * s.Sx) * (s.S * s.Syy - s.Sy * s.Sy));
	// No points, or values without spread, give 0 / 0 and so NaN, reported as 0.
	return (r != r) ? 0 : r;
}
