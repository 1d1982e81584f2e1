// The voxel array of every map: three dimensions chosen to suit the Fourier
// transform, periodic indexing (each grid is one period of an infinite
// lattice) and simple statistics. Abstract; one thread changes a grid at a
// time, several may read it meanwhile.
#ifndef KELVO_MAPS_GRID_H
#define KELVO_MAPS_GRID_H

#include "maps/voxels.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <fftw3.h>
#include <glm/glm.hpp>

// Number of divisors d of g with 3 <= d < g / 2.
inline int transform_divisor_count(int g)
{
	int count = 0;
	for (int d = 3; d < g / 2; d++)
	{
		if (g % d == 0)
		{
			count++;
		}
	}
	return count;
}

// The size of at most 10% more than n with the most small divisors.
inline int transform_friendly_size(int n)
{
	int best = transform_divisor_count(n);
	int limit = (int)(n * 1.1);
	int chosen = n;
	int start = (n % 2 == 0) ? n : n + 1;
	for (int g = start; g < limit; g += 2)
	{
		int c = transform_divisor_count(g);
		if (c > best)
		{
			chosen = g;
			best = c;
		}
	}
	return chosen;
}

template <class T>
class Grid
{
public:
	Grid() {}

	Grid(int nx, int ny, int nz)
	{
		if (nx != 0 || ny != 0 || nz != 0)
		{
			setDimensions(nx, ny, nz, true);
		}
	}

	Grid(const Grid &) = delete;
	Grid &operator=(const Grid &) = delete;

	virtual ~Grid()
	{
		release();
	}

	virtual const glm::mat3 &frac2Real() const = 0;

	virtual float sum()
	{
		float total = 0;
		for (size_t i = 0; i < _nn; i++)
		{
			float v = elementValue(i);
			if (v == v)
			{
				total += v;
			}
		}
		return total;
	}

	virtual float mean()
	{
		return sum() / (float)_nn;
	}

	// The divisor is every voxel, NaN ones included.
	virtual float sigma()
	{
		float s = 0;
		float ss = 0;
		for (size_t i = 0; i < _nn; i++)
		{
			float v = elementValue(i);
			if (v == v)
			{
				s += v;
				ss += v * v;
			}
		}
		float n = (float)_nn;
		float m = s / n;
		return std::sqrt(ss / n - m * m);
	}

	virtual float elementValue(long i) const
	{
		return voxel_value(_data[i]);
	}

	virtual void multiply(float f)
	{
		for (size_t i = 0; i < _nn; i++)
		{
			voxel_multiply(_data[i], f);
		}
	}

	// Zero-filled array of nn() voxels, aligned for FFTW.
	virtual void prepareData()
	{
		release();
		if (_nn == 0)
		{
			return;
		}
		void *mem = fftwf_malloc(_elementSize * _nn);
		if (mem == nullptr)
		{
			throw std::runtime_error("could not allocate grid data");
		}
		memset(mem, 0, _elementSize * _nn);
		_data = static_cast<T *>(mem);
	}

	// Negative dimensions are refused before anything changes, so a failed
	// call leaves the grid as it was.
	void setDimensions(int nx, int ny, int nz, bool adjust)
	{
		if (nx < 0 || ny < 0 || nz < 0)
		{
			throw std::runtime_error("specified invalid negative grid "
			                         "dimensions");
		}

		_nx = nx;
		_ny = ny;
		_nz = nz;

		if (adjust)
		{
			int *dims[3] = {&_nx, &_ny, &_nz};
			for (int *d : dims)
			{
				if (*d % 2 == 1) (*d)++;
				if (*d == 0) *d = 1;
			}
			adjustNs();
		}

		_nn = (size_t)_nx * (size_t)_ny * (size_t)_nz;
		_elementSize = sizeof(T);
		prepareData();
	}

	void adjustNs()
	{
		_nx = transform_friendly_size(_nx);
		_ny = transform_friendly_size(_ny);
		_nz = transform_friendly_size(_nz);
	}

	size_t nn() const { return _nn; }
	int nx() const { return _nx; }
	int ny() const { return _ny; }
	int nz() const { return _nz; }

	// Reduces an index periodically into [0, n).
	static int collapse(int i, int n)
	{
		if (n <= 0)
		{
			return 0;
		}
		i %= n;
		if (i < 0)
		{
			i += n;
		}
		return i;
	}

	long index(int x, int y, int z) const
	{
		x = collapse(x, _nx);
		y = collapse(y, _ny);
		z = collapse(z, _nz);
		return x + (long)_nx * (y + (long)_ny * z);
	}

	T &element(long i) { return _data[i]; }
	const T &element(long i) const { return _data[i]; }
	T &element(int x, int y, int z) { return _data[index(x, y, z)]; }
	const T &element(int x, int y, int z) const
	{
		return _data[index(x, y, z)];
	}

	T *data() { return _data; }
	const T *data() const { return _data; }

protected:
	void release()
	{
		if (_data != nullptr)
		{
			fftwf_free(_data);
			_data = nullptr;
		}
	}

	T *_data = nullptr;
	int _nx = 0;
	int _ny = 0;
	int _nz = 0;
	size_t _elementSize = sizeof(T);
	size_t _nn = 0;
};

#endif
