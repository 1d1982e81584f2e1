// A grid of cubic voxels of one edge length, placed at an origin: the box
// of calculated density around an atom group. Set the dimensions first,
// then the edge.
#ifndef KELVO_MAPS_CUBICGRID_H
#define KELVO_MAPS_CUBICGRID_H

#include "maps/OriginGrid.h"

template <class T>
class CubicGrid : public virtual OriginGrid<T>
{
public:
	glm::vec3 maxBound() const override
	{
		return this->minBound() + glm::vec3(this->_nx, this->_ny, this->_nz)
		                          * _realDim;
	}

	const glm::mat3 &frac2Real() const override
	{
		return _box;
	}

	// Twice the spacing of the index in the box.
	float resolution(int h, int k, int l) const override
	{
		return 1.f / glm::length(reciprocal(h, k, l));
	}

	void real2Voxel(glm::vec3 &p) const override
	{
		p = (p - this->_origin) * _recipDim;
	}

	void voxel2Real(glm::vec3 &p) const override
	{
		p = p * _realDim + this->_origin;
	}

	// Half the reciprocal-lattice vector of the box.
	glm::vec3 reciprocal(int h, int k, int l) const override
	{
		return 0.5f * glm::vec3(h * _recipStep.x, k * _recipStep.y,
		                        l * _recipStep.z);
	}

	glm::vec3 real(int i, int j, int k) const override
	{
		return glm::vec3(i, j, k) * _realDim + this->_origin;
	}

	virtual ~CubicGrid() {}

	float realDim() const { return _realDim; }

	void setRealDim(float d)
	{
		if (!(d > 0))
		{
			throw std::runtime_error("illogical dimension requested for "
			                         "cubic grid");
		}
		_realDim = d;
		_recipDim = 1.f / d;
		_recipStep = glm::vec3((1.f / this->_nx) * (1.f / d),
		                       (1.f / this->_ny) * (1.f / d),
		                       (1.f / this->_nz) * (1.f / d));
		_box = glm::mat3(1.f);
		_box[0][0] = this->_nx * d;
		_box[1][1] = this->_ny * d;
		_box[2][2] = this->_nz * d;
	}

	// Dimensions of a grid that covers the box from min to max at the given
	// voxel spacing.
	static void findDimensions(int &nx, int &ny, int &nz, glm::vec3 min,
	                           glm::vec3 max, float &spacing)
	{
		int *dims[3] = {&nx, &ny, &nz};
		for (int a = 0; a < 3; a++)
		{
			float n = std::nearbyint((max[a] - min[a]) / spacing) + 1;
			*dims[a] = transform_friendly_size((int)n);
		}
	}

protected:
	float _realDim = 1;
	float _recipDim = 1;
	glm::vec3 _recipStep = glm::vec3(1.f);
	glm::mat3 _box = glm::mat3(1.f);
};

#endif
