/*
 * Builds the solvent as a copy of the calculated reflections, scales it to a damped negative, then
 * adds the protein back. The three steps must run in that order: the scaling takes its phases from
 * the copy, and the sum needs the scaled values.
 */
#include "refinement/Babinet.h"

#include "maps/Diffraction.h"
#include "refinement/reflection_values.h"

#include <cmath>

Babinet::Babinet(Diffraction *calculated) : _calculated(calculated)
{
}

void Babinet::prepareSolvent()
{
	_solvent = new Diffraction(_calculated);
}

void Babinet::applyKB(float k, float B)
{
	_solvent->forEachIndex([&](int h, int kk, int l)
	{
		float f = 1;
		// The origin has no finite resolution, so it goes undamped. Elsewhere, F = 100 at d = 10
		// with the default k and B gives exp(-0.3) = 0.74, a solvent of -37 and a sum of 63.
		if (h != 0 || kk != 0 || l != 0)
		{
			const float d = _solvent->resolution(h, kk, l);
			f = std::exp(-B / (4 * d * d));
		}
		const float a = Refine::amplitude(_calculated->reflection(h, kk, l));
		VoxelDiffraction &s = _solvent->reflection(h, kk, l);
		const float phi = Refine::phase_degrees(s);
		Refine::set_polar(s, -k * f * a, phi);
	});
}

void Babinet::addProtein()
{
	for (size_t i = 0; i < _solvent->nn(); i++)
	{
		const VoxelDiffraction &c = _calculated->element(i);
		VoxelDiffraction &s = _solvent->element(i);
		s.re += c.re;
		s.im += c.im;
	}
}

Diffraction *Babinet::operator()()
{
	prepareSolvent();
	applyKB(k, B);
	addProtein();
	Diffraction *out = _solvent;
	// Lets go of the grid, which now belongs to the caller.
	_solvent = nullptr;
	return out;
}
