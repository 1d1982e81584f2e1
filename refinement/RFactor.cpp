/*
 * Adds up, in one pass over paired grid elements, the differences between observed and calculated
 * amplitudes and the observed amplitudes themselves, then answers with their quotient per bin or
 * overall.
 */
#include "refinement/RFactor.h"

#include "maps/Diffraction.h"
#include "refinement/reflection_values.h"

#include <cmath>
#include <iostream>
#include <limits>

RFactor::RFactor(Diffraction *data, Diffraction *model, int binCount)
: _data(data), _model(model)
{
	if (data->nn() != model->nn())
	{
		std::cout << "Warning: mismatched n for data/model!" << std::endl;
	}
	if (binCount >= 0)
	{
		_bins.resize(binCount);
	}
}

void RFactor::calculate()
{
	for (size_t i = 0; i < _data->nn(); i++)
	{
		const VoxelDiffraction &d = _data->element(i);
		const float fo = Refine::amplitude(d);
		if (std::isnan(fo) || d.bin < 0)
		{
			continue;
		}
		// With bins set, a reflection past the last bin is left out of the overall sums too.
		if (!_bins.empty() && d.bin >= (int)_bins.size())
		{
			continue;
		}
		const float fc = i < _model->nn() ? Refine::amplitude(_model->element(i)) : NAN;
		const float diff = std::fabs(fo - fc);
		if (d.bin < (int)_bins.size())
		{
			_bins[d.bin].diff += diff;
			_bins[d.bin].sum += std::fabs(fo);
			_bins[d.bin].count++;
		}
		_diff += diff;
		_sum += std::fabs(fo);
		_count++;
	}

	for (size_t b = 0; b < _bins.size(); b++)
	{
		std::cout << "bin " << b << ": " << _bins[b].count << " -> "
		          << _bins[b].diff / _bins[b].sum * 100 << "%" << std::endl;
	}
	_calculated = true;
}

float RFactor::operator()(int bin)
{
	if (!_calculated)
	{
		calculate();
	}
	// Differences of 10 and 10 over amplitudes of 100 and 50 give 20 / 150, a fraction of about
	// 0.133, where calculate prints percent.
	if (bin < 0)
	{
		return _diff / _sum;
	}
	if (bin >= (int)_bins.size())
	{
		return std::numeric_limits<float>::quiet_NaN();
	}
	return _bins[bin].diff / _bins[bin].sum;
}
