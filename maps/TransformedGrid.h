// A grid whose axes follow the edges of a unit cell of any skew.
// The dimensions must be set before the cell.
#ifndef KELVO_MAPS_TRANSFORMEDGRID_H
#define KELVO_MAPS_TRANSFORMEDGRID_H

#include "maps/OriginGrid.h"

/** Whether a voxel position lies within a grid of these dimensions, the
 *  far faces included. */
inline bool within_voxel_bounds(const glm::vec3 &v, const int dims[3])
{
	for (int a = 0; a < 3; a++)
	{
		int t = (int)v[a];
		if (t < 0 || t > dims[a])
		{
			return false;
		}
	}
	return true;
}

template <class T>
class TransformedGrid : public OriginGrid<T>
{
public:
	glm::vec3 maxBound() const override
	{
		glm::vec3 n(this->_nx, this->_ny, this->_nz);
		return this->_origin + _toReal * n;
	}

	float resolution(int h, int k, int l) const override
	{
		return 1.f / glm::length(reciprocal(h, k, l));
	}

	glm::vec3 reciprocal(int h, int k, int l) const override
	{
		return glm::transpose(_recipMatrix) * glm::vec3(h, k, l);
	}

	void real2Voxel(glm::vec3 &p) const override
	{
		p = _toVoxel * (p - this->_origin);
	}

	void voxel2Real(glm::vec3 &p) const override
	{
		p = _toReal * p + this->_origin;
	}

	// Unlike voxel2Real, the origin is not added.
	glm::vec3 real(int i, int j, int k) const override
	{
		return _toReal * glm::vec3(i, j, k);
	}

	const glm::mat3 &frac2Real() const override
	{
		return _frac2Real;
	}

	virtual ~TransformedGrid() {}

	const glm::mat3 &recipMatrix() const { return _recipMatrix; }

	// m: the real-to-fractional matrix of the cell.
	void setRecipMatrix(glm::mat3 m)
	{
		_recipMatrix = m;
		_frac2Real = glm::inverse(m);
		_toReal = _frac2Real;
		_toReal[0] /= (float)this->_nx;
		_toReal[1] /= (float)this->_ny;
		_toReal[2] /= (float)this->_nz;
		_toVoxel = m;
		for (int c = 0; c < 3; c++)
		{
			_toVoxel[c][0] *= (float)this->_nx;
			_toVoxel[c][1] *= (float)this->_ny;
			_toVoxel[c][2] *= (float)this->_nz;
		}
	}

	// Adds the real-space values of a smaller map into this cell, folding
	// parts beyond the cell faces back in at their lattice equivalents.
	// Visits only the other map's box plus one voxel on each side.
	void addFromOther(const OriginGrid<T> &other)
	{
		glm::vec3 lo = other.minBound() - this->_origin;
		glm::vec3 hi = other.maxBound() - this->_origin;
		this->real2Voxel(lo);
		this->real2Voxel(hi);
		// real2Voxel subtracts the origin again; undo that part.
		glm::vec3 shift = _toVoxel * this->_origin;
		lo += shift;
		hi += shift;

		int start[3], end[3];
		for (int a = 0; a < 3; a++)
		{
			start[a] = (int)std::nearbyint(lo[a] - 1);
			end[a] = (int)std::nearbyint(hi[a] + 1);
			if (end[a] < start[a])
			{
				return;
			}
		}

		const int odims[3] = {other.nx(), other.ny(), other.nz()};
		for (int z = start[2]; z <= end[2]; z++)
		{
			for (int y = start[1]; y <= end[1]; y++)
			{
				for (int x = start[0]; x <= end[0]; x++)
				{
					glm::vec3 r = real(x, y, z);
					glm::vec3 v = r;
					other.real2Voxel(v);
					if (!within_voxel_bounds(v, odims))
					{
						continue;
					}
					float value = other.interpolate(r);
					voxel_add_real(this->element(x, y, z), value);
				}
			}
		}
	}

protected:
	glm::mat3 _frac2Real = glm::mat3(1.f);
	glm::mat3 _recipMatrix = glm::mat3(1.f);
	glm::mat3 _toReal = glm::mat3(1.f);
	glm::mat3 _toVoxel = glm::mat3(1.f);
};

#endif
