// The inputs of the calculated-map pipeline's tasks, and how each takes
// the outputs its predecessors hand on.
#ifndef KELVO_MAPS_SEGMENT_TASKS_H
#define KELVO_MAPS_SEGMENT_TASKS_H

#include "core/engine/AtomBlock.h"
#include "core/engine/Task.h"
#include "maps/AtomSegment.h"
#include "maps/ElementSegment.h"

#include <vector>

// An element with many atoms is spread by this many tasks at most, each
// onto a grid of its own; the grids are added in their order, so a job
// sums alike however many workers run it.
constexpr int maxSpreadParts = 4;

// Transforms of a job's grids run in this many pieces at once (see
// PiecePlans), whatever the number of workers.
constexpr int transformPieces = 4;

// One spreading task's grid of real values and its place in that order.
struct SpreadPart
{
	int index = 0;
	std::vector<float> *values = nullptr;
};

// The segment of one element chain with the positions to spread on it
// (or, for the charge map, the atoms with their positions), or the parts
// already spread from them.
struct SegmentPosList
{
	QuickSegment *segment = nullptr;
	std::vector<glm::vec3> *positions = nullptr;
	std::vector<AtomWithPos> *atoms = nullptr;
	std::vector<float> *parts[maxSpreadParts] = {};
};

class AtomMap;

// An element segment and the full segment of its job that it is added to;
// later the calculated map being filled from that full segment.
struct SegmentAddition
{
	QuickSegment *segment = nullptr;
	AtomSegment *full = nullptr;
	AtomMap *map = nullptr;
};

// Two producers may hand their parts in at the same moment.
struct SegmentRule
{
	static constexpr bool serialised = true;
};

template <>
struct TaskInputRule<SegmentPosList, QuickSegment *> : SegmentRule
{
	static void store(SegmentPosList &in, QuickSegment *const &s) { in.segment = s; }
};

template <>
struct TaskInputRule<SegmentPosList, ElementSegment *> : SegmentRule
{
	static void store(SegmentPosList &in, ElementSegment *const &s) { in.segment = s; }
};

template <>
struct TaskInputRule<SegmentPosList, std::vector<glm::vec3> *> : SegmentRule
{
	static void store(SegmentPosList &in, std::vector<glm::vec3> *const &p)
	{
		in.positions = p;
	}
};

template <>
struct TaskInputRule<SegmentPosList, std::vector<AtomWithPos> *> : SegmentRule
{
	static void store(SegmentPosList &in, std::vector<AtomWithPos> *const &a)
	{
		in.atoms = a;
	}
};

template <>
struct TaskInputRule<SegmentPosList, SpreadPart> : SegmentRule
{
	static void store(SegmentPosList &in, const SpreadPart &p) { in.parts[p.index] = p.values; }
};

template <>
struct TaskInputRule<SegmentAddition, QuickSegment *> : SegmentRule
{
	static void store(SegmentAddition &in, QuickSegment *const &s) { in.segment = s; }
};

template <>
struct TaskInputRule<SegmentAddition, ElementSegment *> : SegmentRule
{
	static void store(SegmentAddition &in, ElementSegment *const &s) { in.segment = s; }
};

template <>
struct TaskInputRule<SegmentAddition, AtomSegment *> : SegmentRule
{
	static void store(SegmentAddition &in, AtomSegment *const &s) { in.full = s; }
};

// Several element sums hand the same full segment on to one conversion,
// and the pieces of the conversion the same map on to its end.
template <>
struct TaskInputRule<SegmentAddition, SegmentAddition> : SegmentRule
{
	static void store(SegmentAddition &in, const SegmentAddition &s)
	{
		if (s.segment != nullptr) in.segment = s.segment;
		if (s.full != nullptr) in.full = s.full;
		if (s.map != nullptr) in.map = s.map;
	}
};

#endif
