// A grid placed in real space: the position of voxel (0, 0, 0), conversion
// between real-space points and voxel coordinates, and interpolation.
#ifndef KELVO_MAPS_ORIGINGRID_H
#define KELVO_MAPS_ORIGINGRID_H

#include "maps/Grid.h"

template <class T>
class OriginGrid : public virtual Grid<T>
{
public:
	virtual glm::vec3 minBound() const
	{
		return _origin;
	}

	virtual glm::vec3 maxBound() const = 0;
	virtual float resolution(int h, int k, int l) const = 0;
	virtual glm::vec3 reciprocal(int h, int k, int l) const = 0;
	virtual void real2Voxel(glm::vec3 &p) const = 0;
	virtual void voxel2Real(glm::vec3 &p) const = 0;
	virtual glm::vec3 real(int i, int j, int k) const = 0;
	const glm::mat3 &frac2Real() const override = 0;

	virtual float realValue(glm::vec3 p)
	{
		return interpolate(p);
	}

	virtual ~OriginGrid() {}

	const glm::vec3 &origin() const { return _origin; }
	void setOrigin(const glm::vec3 &o) { _origin = o; }

	// The voxels interpolate reads for a point and its fractions along
	// each axis: the eight corners (near or toward along x, then y, then
	// z, z fastest) and the voxel beyond the near one along each axis.
	struct Stencil
	{
		long corner[8];
		long away[3];
		float t[3];
		// Unset for a point that interpolates to `value` alone: 0 on an
		// empty grid, NaN at a NaN position.
		bool set = false;
		float value = 0;
	};

	void stencil(glm::vec3 p, Stencil &s) const
	{
		glm::vec3 c = p;
		this->real2Voxel(c);

		const int dims[3] = {this->_nx, this->_ny, this->_nz};
		int nearI[3], towI[3], awayI[3];
		s.set = false;

		for (int a = 0; a < 3; a++)
		{
			const int n = dims[a];
			if (n <= 0)
			{
				s.value = 0;
				return;
			}
			float v = std::fmod(c[a], (float)n);
			if (v != v)
			{
				s.value = NAN;
				return;
			}
			while (v < 0) v += n;
			while (v >= n) v -= n;

			float fl = std::floor(v);
			float f = v - fl;
			int b = (int)fl;
			if (f > 0.5f)
			{
				nearI[a] = b + 1; towI[a] = b; awayI[a] = b + 2;
				s.t[a] = 1 - f;
			}
			else
			{
				nearI[a] = b; towI[a] = b + 1; awayI[a] = b - 1;
				s.t[a] = f;
			}
			nearI[a] = Grid<T>::collapse(nearI[a], n);
			towI[a] = Grid<T>::collapse(towI[a], n);
			awayI[a] = Grid<T>::collapse(awayI[a], n);
		}

		auto index = [this](int x, int y, int z)
		{
			return x + (long)this->_nx * (y + (long)this->_ny * z);
		};
		const int *pick[2] = {nearI, towI};
		for (int i = 0; i < 2; i++)
		for (int j = 0; j < 2; j++)
		for (int k = 0; k < 2; k++)
		{
			s.corner[4 * i + 2 * j + k] = index(pick[i][0], pick[j][1], pick[k][2]);
		}
		s.away[0] = index(awayI[0], nearI[1], nearI[2]);
		s.away[1] = index(nearI[0], awayI[1], nearI[2]);
		s.away[2] = index(nearI[0], nearI[1], awayI[2]);
		s.set = true;
	}

	// Interpolates through a stencil of a grid of this one's shape, reading
	// voxel i as value(i).
	template <class Value>
	static float interpolate(const Stencil &s, Value value)
	{
		if (!s.set)
		{
			return s.value;
		}
		const float *t = s.t;
		float corner[8];
		float lin = 0;
		for (int i = 0; i < 2; i++)
		{
			for (int j = 0; j < 2; j++)
			{
				for (int k = 0; k < 2; k++)
				{
					float v = value(s.corner[4 * i + 2 * j + k]);
					corner[4 * i + 2 * j + k] = v;
					float w = (i ? t[0] : 1 - t[0]) * (j ? t[1] : 1 - t[1])
					        * (k ? t[2] : 1 - t[2]);
					lin += w * v;
				}
			}
		}

		const double vn = corner[0];
		const double plus[3] = {corner[4], corner[2], corner[1]};
		const double minus[3] = {value(s.away[0]), value(s.away[1]), value(s.away[2])};
		double q = 0;
		for (int a = 0; a < 3; a++)
		{
			q += (double)t[a] * (1 - (double)t[a])
			   * (vn - (plus[a] + minus[a]) / 2);
		}

		return (float)(lin + 0.4 * q);
	}

	// Trilinear interpolation from the nearest voxel plus a damped quadratic
	// correction along each axis, from eleven voxels.
	float interpolate(glm::vec3 p) const
	{
		Stencil s;
		stencil(p, s);
		return interpolate(s, [this](long i) { return this->elementValue(i); });
	}

protected:
	glm::vec3 _origin = glm::vec3(0.f);
};

#endif
