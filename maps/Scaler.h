// Puts calculated reflections on the scale of the observed ones, shell by
// shell: only the model's amplitudes change, its phases stay. Short-lived;
// runs on the thread of its caller, which keeps both pointer variables
// alive while the scaler is used.
#ifndef KELVO_MAPS_SCALER_H
#define KELVO_MAPS_SCALER_H

#include "maps/Diffraction.h"

#include <cmath>
#include <vector>

namespace Utilities
{
// True for voxel indices at which the reference holds a reflection.
inline auto mask_from_reference(Diffraction *reference)
{
	return [reference](long i)
	{
		if (i < 0 || (size_t)i >= reference->nn())
		{
			return false;
		}
		return !std::isnan(reference->elementValue(i));
	};
}
}

// Mean amplitude per bin of the voxels that pass the mask; NaN for a bin
// without voxels.
template <typename Mask>
std::vector<float> averages_for_bins(Mask mask, Diffraction *grid, int n)
{
	std::vector<float> sums(n, 0.f);
	std::vector<float> counts(n, 0.f);

	for (size_t i = 0; i < grid->nn(); i++)
	{
		if (!mask(i))
		{
			continue;
		}
		const VoxelDiffraction &v = grid->element(i);
		if (v.bin < 0 || v.bin >= n)
		{
			continue;
		}
		float a = std::sqrt(v.re * v.re + v.im * v.im);
		if (std::isnan(a))
		{
			continue;
		}
		sums[v.bin] += a;
		counts[v.bin] += 1;
	}

	std::vector<float> result(n);
	for (int b = 0; b < n; b++)
	{
		result[b] = sums[b] / counts[b];
	}
	return result;
}

// Multiplies every present voxel's amplitude by the factor of its bin.
void scale(Diffraction *grid, const std::vector<float> &factors);

class Scaler
{
public:
	Scaler(Diffraction *const &data, Diffraction *const &model,
	       const std::vector<float> &edges);

	void operator()();

private:
	Diffraction *const &data;
	Diffraction *const &model;
	std::vector<float> edges;
};

#endif
