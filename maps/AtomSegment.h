// The full sum of a job's element segments, still in reciprocal space, in
// fixed point (millionths) so that several threads add into it at once
// without a lock and any order of addition gives the same bits. Never
// transformed itself.
#ifndef KELVO_MAPS_ATOMSEGMENT_H
#define KELVO_MAPS_ATOMSEGMENT_H

#include "maps/FFTCubicGrid.h"

class QuickSegment;

class AtomSegment : public FFTCubicGrid<Density>
{
public:
	AtomSegment();
	virtual ~AtomSegment() {}

	float elementValue(long i) const override;

	// Takes other's dimensions exactly, its origin and voxel edge.
	template <class V>
	void getDimensionsFrom(const FFTCubicGrid<V> &other)
	{
		setDimensions(other.nx(), other.ny(), other.nz(), false);
		_origin = other.origin();
		setRealDim(other.realDim());
	}

	// Atomic adds of every voxel of q; throws before adding anything when
	// the voxel counts differ.
	void addQuickSegment(QuickSegment *q);

	// Both components of every voxel to 0, atomically.
	void clear();

	float density(int i, int j) const
	{
		const Density &d = _data[i];
		int64_t v = (j == 0 ? d.re : d.im).load(std::memory_order_relaxed);
		return (float)((double)v / 1000000.0);
	}
};

#endif
