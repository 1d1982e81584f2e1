// In-place three-dimensional Fourier transform of a grid's array through
// FFTW in single precision, with a status saying which space the array is
// in. The concrete grid makes or takes over the plans once its array
// exists and before any value is written (planning overwrites the array).
#ifndef KELVO_MAPS_FFT_H
#define KELVO_MAPS_FFT_H

#include "maps/Grid.h"
#include "maps/fft_plans.h"

template <class T>
class FFT : public virtual Grid<T>
{
public:
	enum Status
	{
		Empty = 0,
		Real = 1,
		Reciprocal = 2,
	};

	// Real space to reciprocal space or back; the way back divides by nn().
	virtual void fft()
	{
		if (_status == Empty)
		{
			throw std::runtime_error("FFT status is Empty but asked to "
			                         "transform");
		}
		if (_dims.realToRecip == nullptr || _dims.recipToReal == nullptr
		    || _dims.nx != this->_nx || _dims.ny != this->_ny
		    || _dims.nz != this->_nz)
		{
			throw std::runtime_error("FFT plans do not match the grid's "
			                         "dimensions");
		}
		_fftData = this->_data;

		if (_status == Real)
		{
			run_plan(_dims, _dims.realToRecip, _fftData);
			_status = Reciprocal;
		}
		else
		{
			run_plan(_dims, _dims.recipToReal, _fftData);
			this->multiply(1.f / (float)this->_nn);
			_status = Real;
		}
	}

	virtual void populatePlan(PlanDims &dims) {}

	virtual ~FFT() {}

	Status status() const { return _status; }
	void setStatus(Status s) { _status = s; }

	const PlanDims &planDims() const { return _dims; }

	// Takes over the plans of a grid of the same dimensions and voxel type.
	void takePlansFrom(const FFT<T> &other)
	{
		_dims = other._dims;
		_fftData = this->_data;
	}

protected:
	T *_fftData = nullptr;
	PlanDims _dims;
	Status _status = Empty;
};

#endif
