// A segment whose factor is a Gaussian low-pass filter: charges spread on
// it come back smoothed, in real space.
#ifndef KELVO_MAPS_COULOMBSEGMENT_H
#define KELVO_MAPS_COULOMBSEGMENT_H

#include "maps/QuickSegment.h"
#include "maps/segment_tasks.h"

class AtomMap;

class CoulombSegment : public QuickSegment
{
public:
	CoulombSegment() {}

	// The Gaussian into every scale; size, edge and origin must be final.
	void prepare();
	// Forward, times the Gaussian, and back: ends Real.
	void calculateMap() override;
	// A new real-space map of the real parts; the caller owns it.
	AtomMap *convertToMap() const;
};

template <>
struct TaskInputRule<SegmentPosList, CoulombSegment *> : SegmentRule
{
	static void store(SegmentPosList &in, CoulombSegment *const &s) { in.segment = s; }
};

#endif
