// Spreads the atoms of each element of a job onto a borrowed element
// segment, transforms it (in pieces that run at once), and adds it into
// the job's full segment: one pool of segments per element, threads
// segments each. An element with many atoms is spread in parts by several
// tasks at once. Set up on one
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

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct PiecePlans;
struct SegmentAddition;
struct SegmentPosList;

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

	typedef Task<BondSequence *, std::vector<glm::vec3> *> PositionsTask;

	// Adds the element chains of one job to the positions tasks of the map.
	// Refuses, before linking anything, an element without a pool and a
	// handler without segments: their grab tasks could never succeed. An
	// element may have more lists of positions (of other samples of the
	// job) in more: each is spread by a task of its own, in that order after
	// the first.
	void extract(std::map<std::string, GetEle> &elementTasks,
	             const std::map<std::string, std::vector<PositionsTask *>> &more = {});

	const std::vector<QuickSegment *> &segments() const { return _segments; }
	const std::vector<std::string> &elements() const { return _elements; }
	// The first segment, whose grid the full segments copy; null before setup.
	const ElementSegment *templateSegment() const;

	// How many tasks spread an element's atoms: fixed by the atom count,
	// whatever the number of workers.
	int spreadParts(const std::string &element) const;

private:
	void freeSegments();
	// Links the transform of a put's segment, in pieces, between the put
	// and the sum.
	// The grids of a put's spread parts, in their order, null after the last.
	typedef std::array<std::vector<float> *, 8> SpreadGrids;
	void transformInPieces(Task<SegmentPosList, QuickSegment *> *put,
	                       Task<SegmentAddition, SegmentAddition> *sum,
	                       const std::string &element, std::shared_ptr<SpreadGrids> spread);
	// Zeroed grids of real values for spreading parts; made when none is
	// free, so a task never waits for one. Any thread.
	std::vector<float> *takeValues();
	void giveBackValues(std::vector<float> *values);

	std::vector<QuickSegment *> _segments;
	// The segments' transform in pieces; null before setup.
	const PiecePlans *_pieces = nullptr;
	std::vector<std::string> _elements;
	std::map<std::string, Handler::Pool<ElementSegment *>> _pools;
	std::map<std::string, int> _atomCounts;

	std::mutex _valuesMutex;
	std::vector<std::unique_ptr<std::vector<float>>> _values;
	std::vector<std::vector<float> *> _freeValues;
};

#endif
