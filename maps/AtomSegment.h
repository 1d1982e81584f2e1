// The full sum of a job's element segments, still in reciprocal space, in
// fixed point (millionths) so that several threads add into it at once and
// any order of addition gives the same bits. Never transformed itself.
#ifndef KELVO_MAPS_ATOMSEGMENT_H
#define KELVO_MAPS_ATOMSEGMENT_H

#include "maps/FFTCubicGrid.h"

#include <atomic>
#include <mutex>

class ElementSegment;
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

	// Adds every voxel of q; throws before adding anything when the voxel
	// counts differ. The voxels are split into stripes, each added under
	// its own lock with plain integer additions; a thread takes the free
	// stripes first, so concurrent adders rarely wait on one another.
	void addQuickSegment(QuickSegment *q);

	// The earlier edition's sum: the same fixed-point values, each voxel's
	// two components added with an atomic addition of their own, no lock.
	// Throws before adding anything when the voxel counts differ.
	void addElementSegment(ElementSegment *segment);

	// Both components of every voxel to 0. Only while nobody adds.
	void clear();

	float density(int i, int j) const
	{
		const Density &d = _data[i];
		int64_t v = (j == 0 ? d.re : d.im).load(std::memory_order_relaxed);
		return (float)((double)v / 1000000.0);
	}

private:
	static constexpr int stripeCount = 128;

	void addStripe(const QuickSegment *q, int stripe);

	std::mutex _stripes[stripeCount];
	// Spreads the starting stripes of successive adders.
	std::atomic<int> _adders{0};
};

#endif
