// Spreads the atoms of each element of a job onto a borrowed element
// segment, transforms it, and adds it into the job's full segment: one
// pool of segments per element, threads segments each. Set up on one
// thread before any job; the pools are then used by the worker tasks.
// Owns its segments and frees them when destroyed (after the task pool
// that used them has stopped). In the earlier edition the atoms go onto
// their nearest voxels (addDensity) and the segments are summed with an
// atomic addition per voxel (AtomSegment::addElementSegment).
#ifndef KELVO_MAPS_MAPTRANSFERHANDLER_H
#define KELVO_MAPS_MAPTRANSFERHANDLER_H

#include "core/engine/Handler.h"
#include "core/engine/MapServices.h"
#include "maps/ElementSegment.h"
#include "maps/TransferHandler.h"

#include <map>
#include <string>
#include <vector>

class MapTransferHandler : public TransferHandler
{
public:
	MapTransferHandler(const std::map<std::string, int> &elements, int threads);
	~MapTransferHandler();
	MapTransferHandler(const MapTransferHandler &) = delete;
	MapTransferHandler &operator=(const MapTransferHandler &) = delete;

	void supplyElementList(std::map<std::string, int> elements);
	void setup() { allocateSegments(); }
	void allocateSegments();

	ElementSegment *acquireSegment(std::string element);
	ElementSegment *acquireSegmentIfAvailable(std::string element);
	void returnSegment(ElementSegment *segment);

	// Adds the element chains of one job to the positions tasks of the map.
	// Refuses, before linking anything, an element without a pool and a
	// handler without segments: their grab tasks could never succeed.
	void extract(std::map<std::string, GetEle> &elementTasks);

	const std::vector<QuickSegment *> &segments() const { return _segments; }
	const std::vector<std::string> &elements() const { return _elements; }
	// The first segment, whose grid the full segments copy; null before setup.
	const ElementSegment *templateSegment() const;

private:
	void freeSegments();

	std::vector<QuickSegment *> _segments;
	std::vector<std::string> _elements;
	std::map<std::string, Handler::Pool<ElementSegment *>> _pools;
};

#endif
