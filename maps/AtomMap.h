// The calculated density of an atom group: complex voxels on a cubic box
// with an in-place transform. A map made from a summed segment is the
// template of its handler (Empty, with its own plans); copies of it take
// over those plans, so they can be made, filled and transformed inside
// worker tasks. Each map is used by one task at a time.
#ifndef KELVO_MAPS_ATOMMAP_H
#define KELVO_MAPS_ATOMMAP_H

#include "maps/FFTCubicGrid.h"

class ArbitraryMap;
class AtomSegment;

class AtomMap : public FFTCubicGrid<float[2]>
{
public:
	AtomMap();
	// The template: the conjugate of the segment's values; status Empty.
	AtomMap(AtomSegment &segment);
	// A zeroed map of other's shape on other's plans; status Reciprocal.
	AtomMap(AtomMap &other);
	~AtomMap() override;

	void multiply(float f) override;
	void populatePlan(PlanDims &dims) override;
	float elementValue(long i) const override;

	// The conjugate of the segment's values; throws when the segment has
	// fewer voxels than the map.
	void copyData(AtomSegment &segment);
	// The same for voxels from up to to only.
	void copyData(AtomSegment &segment, size_t from, size_t to);

	// A new unit-cell map of the same voxels, cell = this box; the caller
	// owns it. Plans, so only outside the worker pools.
	ArbitraryMap *operator()();

	// The real parts, refreshed on every call.
	float *arrayPtr();

private:
	void copyShape(int nx, int ny, int nz, glm::vec3 origin, float edge);

	float *_array = nullptr;
};

#endif
