// An overall anisotropic damping of a calculated map: one real scale per
// reciprocal-space voxel from six values, applied to the transform of the
// map before it is transformed back. Used by one task at a time.
#ifndef KELVO_MAPS_ANISOMAP_H
#define KELVO_MAPS_ANISOMAP_H

#include "maps/FFT.h"
#include "maps/TransformedGrid.h"

#include <vector>

class AtomMap;

class AnisoMap : public virtual TransformedGrid<AnisouElement>,
                 public virtual FFT<AnisouElement>
{
public:
	// Plans, so only outside the worker pools.
	AnisoMap(const OriginGrid<float[2]> &source);
	~AnisoMap() override {}

	void multiply(float f) override;
	void populatePlan(PlanDims &dims) override;
	float elementValue(long i) const override;

	// Six values in the order (1,1), (2,2), (3,3), (1,2), (1,3), (2,3);
	// fewer change nothing.
	void setBs(const std::vector<float> &b);
	// The map's real parts damped in place; imaginary parts end 0.
	void applyToMap(AtomMap *map);
	void calculateMap();
};

// The damping of AnisoMap::setBs with these values, applied to a calculated
// map still in reciprocal space: the scale is even in (h, k, l), so this
// equals damping the real parts after the transform. Fewer than six values
// change nothing. Only the planes z from fromZ up to toZ (-1: the last).
void damp_reciprocal(AtomMap &map, const std::vector<float> &b, int fromZ = 0, int toZ = -1);

glm::mat3 matrix_from_params(const std::vector<float> &a, const std::vector<float> &b);

#endif
