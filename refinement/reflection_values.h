// Amplitude and phase of reflection voxels, with phases carried in
// degrees as floats the way every grid of the map update stores them.
#ifndef KELVO_REFINEMENT_REFLECTION_VALUES_H
#define KELVO_REFINEMENT_REFLECTION_VALUES_H

#include "maps/voxels.h"

#include <cmath>

namespace Refine
{
inline float amplitude(const VoxelDiffraction &v)
{
	return std::sqrt(v.re * v.re + v.im * v.im);
}

inline float phase_degrees(const VoxelDiffraction &v)
{
	return (float)(std::atan2(v.im, v.re) * 180. / M_PI);
}

// Sets the voxel to the amplitude at the phase in degrees.
inline void set_polar(VoxelDiffraction &v, float amp, float degrees)
{
	const double rad = (double)degrees * M_PI / 180.;
	v.re = (float)(amp * std::cos(rad));
	v.im = (float)(amp * std::sin(rad));
}
}

#endif
