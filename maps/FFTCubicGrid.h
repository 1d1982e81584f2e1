// A cubic grid that can be transformed.
#ifndef KELVO_MAPS_FFTCUBICGRID_H
#define KELVO_MAPS_FFTCUBICGRID_H

#include "maps/CubicGrid.h"
#include "maps/FFT.h"

template <class T>
class FFTCubicGrid : public virtual CubicGrid<T>, public virtual FFT<T>
{
public:
	virtual ~FFTCubicGrid() {}
};

#endif
