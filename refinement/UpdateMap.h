// One map update after a refinement cycle: scales the corrected
// calculated reflections to the data in 20 resolution bins, prints the R
// factor per bin and overall, writes the map and difference coefficients
// with the data as "recombined.mtz" in the working folder, and hands back
// the map coefficients. Short-lived, on its caller's thread; the caller
// keeps both pointer variables alive meanwhile.
#ifndef KELVO_REFINEMENT_UPDATEMAP_H
#define KELVO_REFINEMENT_UPDATEMAP_H

#include "core/files/MtzFile.h"

#include <vector>

class Diffraction;

class UpdateMap
{
public:
	UpdateMap(Diffraction *const &data, Diffraction *const &model);

	// The map coefficients, on a new grid the caller owns.
	Diffraction *operator()();

	std::vector<WriteColumn> writeAutoOpeningMtz(Diffraction *const &map,
	                                             Diffraction *const &difference);

	// The overall R factor of the last call, as a fraction.
	float lastR() const { return _r; }

private:
	Diffraction *const &_data;
	Diffraction *const &_model;
	float _r = 0;
};

#endif
