/*
 * Brings a model grid to the level of a data grid with one factor per bin, the ratio of their mean
 * amplitudes. Both grids must share the same bins before averaging, so the model copies the data's
 * unless it is already binned.
 */
#include "maps/Scaler.h"
#include "core/utils/Line.h"

#include <iostream>

void scale(Diffraction *grid, const std::vector<float> &factors)
{
	for (size_t i = 0; i < grid->nn(); i++)
	{
		VoxelDiffraction &v = grid->element(i);
		if (v.bin < 0 || (size_t)v.bin >= factors.size())
		{
			continue;
		}
		float a = std::sqrt(v.re * v.re + v.im * v.im);
		if (std::isnan(a))
		{
			continue;
		}

		float scaled = a * factors[v.bin];
		float degrees = (float)(std::atan2(v.im, v.re) * 180. / M_PI);
		double rad = (double)degrees * M_PI / 180.;
		v.re = (float)(scaled * cos(rad));
		v.im = (float)(scaled * sin(rad));
	}
}

Scaler::Scaler(Diffraction *const &data, Diffraction *const &model,
               const std::vector<float> &edges)
: data(data), model(model), edges(edges)
{
	if (data->nn() != model->nn())
	{
		Line() << "Warning: mismatched n for data/model!";
	}
}

void Scaler::operator()()
{
	if (!data->binned())
	{
		data->sliceIntoBins(edges);
	}
	if (!model->binned())
	{
		model->copyBinningFrom(data);
	}

	const int n = (int)edges.size();
	// The data's mask serves both averages, so model voxels without an observation do not count
	// towards the factor.
	auto mask = Utilities::mask_from_reference(data);
	std::vector<float> d = averages_for_bins(mask, data, n);
	std::vector<float> m = averages_for_bins(mask, model, n);
	d.resize(m.size(), 0.f);

	std::vector<float> factors(m.size());
	for (size_t b = 0; b < m.size(); b++)
	{
		// A data mean of 200 over a model mean of 50 gives 4.
		factors[b] = d[b] / m[b];
	}

	scale(model, factors);
}
