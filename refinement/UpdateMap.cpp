/*
 * Scales the model to the data, measures the R factor, recombines the two into a map and a
 * difference grid and writes them out. Scaling comes first because the later steps work on the
 * scaled values. The columns are functions that read the grids when called, so the grids have to
 * live until the file is written.
 */
#include "refinement/UpdateMap.h"

#include "core/utils/statistics.h"
#include "maps/Diffraction.h"
#include "maps/Scaler.h"
#include "refinement/RFactor.h"
#include "refinement/Recombine.h"
#include "refinement/reflection_values.h"

#include <iostream>
#include <memory>

UpdateMap::UpdateMap(Diffraction *const &data, Diffraction *const &model)
: _data(data), _model(model)
{
	// A mismatch is only reported; the update still goes ahead.
	if (data->nn() != model->nn())
	{
		std::cout << "Warning: mismatched n for data/model!" << std::endl;
	}
}

std::vector<WriteColumn> UpdateMap::writeAutoOpeningMtz(Diffraction *const &map,
                                                        Diffraction *const &difference)
{
	Diffraction *data = _data;
	Diffraction *model = _model;
	auto amplitude_of = [](Diffraction *grid)
	{
		// The pointer is captured by value, because the parameter grid is gone by the time the
		// column is read.
		return [grid](int h, int k, int l)
		{
			return Refine::amplitude(grid->reflection(h, k, l));
		};
	};
	auto phase_of = [](Diffraction *grid)
	{
		return [grid](int h, int k, int l)
		{
			return Refine::phase_degrees(grid->reflection(h, k, l));
		};
	};

	std::vector<WriteColumn> columns = {
	    {"FP", "F", amplitude_of(data)},
	    {"FC_ALL", "F", amplitude_of(model)},
	    {"FWT", "F", amplitude_of(map)},
	    {"PHWT", "P", phase_of(model)},
	};
	if (difference != nullptr)
	{
		columns.push_back({"DELFWT", "F", amplitude_of(difference)});
		columns.push_back({"PHDELWT", "P", phase_of(difference)});
	}
	return columns;
}

Diffraction *UpdateMap::operator()()
{
	const float r = _data->resolutionLimit();
	std::vector<float> edges;
	generateResolutionBins(0, r, 20, edges);

	Scaler(_data, _model, edges)();

	RFactor rfactor(_data, _model, 20);
	_r = rfactor(-1);
	std::cout << "Overall R factor: " << _r * 100 << "%" << std::endl;

	std::unique_ptr<Diffraction> map(Recombine(_data, _model, Recombine::Weighted)());
	std::unique_ptr<Diffraction> difference(Recombine(_data, _model, Recombine::Difference)());

	std::vector<WriteColumn> columns = writeAutoOpeningMtz(map.get(), difference.get());
	MtzFile file(map.get());
	file.write_to_file("recombined.mtz", r, columns);
	// The map passes to the caller only here; if an earlier step throws, the unique_ptr frees it.
	return map.release();
}
