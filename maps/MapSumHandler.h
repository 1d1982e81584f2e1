// The full segments that a job's element chains add into, and the turning
// of a finished sum into a calculated map in real space, in pieces that
// run at once. Holds the template map that every calculated map of the
// handler copies. Set up on one thread before any job; owns its full
// segments and its template map.
#ifndef KELVO_MAPS_MAPSUMHANDLER_H
#define KELVO_MAPS_MAPSUMHANDLER_H

#include "core/engine/Handler.h"
#include "core/engine/MapServices.h"
#include "core/engine/Result.h"

#include <map>
#include <string>
#include <vector>

class AtomSegment;
struct PiecePlans;

class MapSumHandler
{
public:
	MapSumHandler(int threads, const ElementSegment *elementTemplate);
	~MapSumHandler();
	MapSumHandler(const MapSumHandler &) = delete;
	MapSumHandler &operator=(const MapSumHandler &) = delete;

	void setup() { createSegments(); }
	void createSegments();

	AtomSegment *acquireAtomSegmentIfAvailable();
	void returnSegment(AtomSegment *segment);

	// Adds the sum chain of one job to an element map filled by
	// MapTransferHandler::extract. Refuses a handler without a template
	// map (threads -1, or not set up) and a map without element chains.
	// Six damping values damp the map anisotropically, as AnisoMap does,
	// before it is transformed back (its imaginary parts then end 0);
	// fewer leave it undamped.
	void grab_map(std::map<std::string, GetEle> &elementTasks,
	              Task<Result, void *> *result,
	              Task<SegmentAddition, AtomMap *> **convertTask = nullptr,
	              const std::vector<float> &damping = {});

	void finish();

	AtomMap *templateMap() const { return _template; }
	size_t segmentCount() const { return _segments.size(); }

private:
	Handler::Pool<AtomSegment *> _pool;
	const ElementSegment *_elementTemplate = nullptr;
	AtomMap *_template = nullptr;
	// The template's transform in pieces; null before setup.
	const PiecePlans *_pieces = nullptr;
	int _threads = 0;
	std::vector<AtomSegment *> _segments;
};

#endif
