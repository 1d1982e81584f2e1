/*
 * Collects the transformed element segments of a job in one full segment and turns the sum into a
 * new AtomMap. The work is a task graph: the element sums feed begin, which makes the map, then
 * plane tasks and column tasks transform it back piece by piece, and convert marks it as real.
 * createSegments must come first, because grab_map copies the template map and uses its piece
 * plans. Full segments circulate through _pool and stay owned by _segments.
 */
#include "maps/MapSumHandler.h"
#include "maps/AnisoMap.h"
#include "maps/AtomMap.h"
#include "maps/segment_tasks.h"
#include "core/engine/FailableTask.h"

MapSumHandler::MapSumHandler(int threads, const ElementSegment *elementTemplate)
: _elementTemplate(elementTemplate), _threads(threads)
{
}

MapSumHandler::~MapSumHandler()
{
	delete _template;
	// Empties the pool before the segments it points to are deleted.
	finish();
	for (AtomSegment *s : _segments)
	{
		delete s;
	}
}

void MapSumHandler::finish()
{
	_pool.clearQueue();
}

void MapSumHandler::createSegments()
{
	if (_threads < 0 || _elementTemplate == nullptr)
	{
		return;
	}
	// One segment more than there are threads, so a handler with zero threads still has one to
	// lend; a negative count makes none.
	for (int i = 0; i < _threads + 1; i++)
	{
		AtomSegment *seg = new AtomSegment();
		_segments.push_back(seg);
		seg->getDimensionsFrom(*_elementTemplate);
		seg->setStatus(FFT<Density>::Reciprocal);
		if (i == 0)
		{
			// Built from the first segment only, since all segments share the same dimensions; the
			// piece plans are derived from its plans.
			_template = new AtomMap(*seg);
			_pieces = &piece_plans(_template->planDims(), transformPieces);
		}
		_pool.pushObject(seg);
	}
}

AtomSegment *MapSumHandler::acquireAtomSegmentIfAvailable()
{
	AtomSegment *seg = nullptr;
	_pool.acquireObjectIfAvailable(seg);
	return seg;
}

void MapSumHandler::returnSegment(AtomSegment *segment)
{
	// Sums add onto the segment, so it must be empty before another job can take it from the pool.
	segment->clear();
	// Element segments are added after their forward transform, so a full segment holds reciprocal
	// values from the start.
	segment->setStatus(FFT<Density>::Reciprocal);
	_pool.pushObject(segment);
}

void MapSumHandler::grab_map(std::map<std::string, GetEle> &elementTasks,
                             Task<Result, void *> *result,
                             Task<SegmentAddition, AtomMap *> **convertTask,
                             const std::vector<float> &damping)
{
	if (_template == nullptr)
	{
		throw std::runtime_error("Map sum handler has no full segments: set it "
		                         "up with at least zero threads");
	}
	bool any = false;
	// Checked before any task is made, so a refused call leaves the element chains untouched.
	for (const auto &entry : elementTasks)
	{
		any |= (entry.second.put != nullptr && entry.second.sum != nullptr);
	}
	if (!any)
	{
		throw std::runtime_error("Map sum asked for a job without element chains");
	}

	auto *grabFull = new FailableTask<void *, AtomSegment *>(
	[this](void *, bool *ok) -> AtomSegment *
	{
		AtomSegment *seg = acquireAtomSegmentIfAvailable();
		*ok = (seg != nullptr);
		return seg;
	}, "grab full atom segment");

	// The copy into the map, its damping and its transform back run in
	// pieces at once: slabs of z are copied, damped and transformed plane
	// by plane, then slabs of y column by column.
	AtomMap *tmpl = _template;
	const PiecePlans *pieces = _pieces;
	const bool damped = damping.size() >= 6;
	auto *begin = new Task<SegmentAddition, SegmentAddition>(
	[tmpl](SegmentAddition in) -> SegmentAddition
	{
		// Each job gets a map of its own, which convert hands on to the result task; the template
		// is only read.
		in.map = new AtomMap(*tmpl);
		return in;
	}, "make calculated map");

	std::vector<Task<SegmentAddition, SegmentAddition> *> planes;
	for (int k = 0; k < pieces->pieces; k++)
	{
		auto *plane = new Task<SegmentAddition, SegmentAddition>(
		[pieces, k, damped, damping](SegmentAddition in) -> SegmentAddition
		{
			AtomMap &map = *in.map;
			const size_t slab = (size_t)map.nx() * map.ny();
			const int from = pieces->from[0][k], to = pieces->to[0][k];
			// The range covers whole z planes: with 10 x 8 voxels a plane, planes 2 to 4 are
			// voxels 160 up to 320.
			map.copyData(*in.full, slab * from, slab * to);
			if (damped)
			{
				// Damping applies to reciprocal terms, so it must come before this slab's planes
				// are transformed.
				damp_reciprocal(map, damping, from, to);
			}
			run_piece(map.planDims(), *pieces, false, 0, k, &map.element(0));
			return in;
		}, "copy and transform map planes");
		begin->follow_with(plane);
		planes.push_back(plane);
	}

	auto *convert = new Task<SegmentAddition, AtomMap *>(
	[](SegmentAddition in) -> AtomMap *
	{
		// The pieces bypass fft(), which would otherwise change the status, so it is set here once
		// all columns are done.
		in.map->setStatus(FFT<float[2]>::Real);
		return in.map;
	}, "convert full atoms to map");

	for (int k = 0; k < pieces->pieces; k++)
	{
		auto *column = new Task<SegmentAddition, SegmentAddition>(
		[pieces, k, damped](SegmentAddition in) -> SegmentAddition
		{
			AtomMap &map = *in.map;
			run_piece(map.planDims(), *pieces, false, 1, k, &map.element(0));
			// The way back divides by the voxel count, as fft() does; a
			// damped map keeps no imaginary part, as AnisoMap leaves it.
			const float f = 1.f / (float)map.nn();
			for (int z = 0; z < map.nz(); z++)
			{
				for (int y = pieces->from[1][k]; y < pieces->to[1][k]; y++)
				{
					float(*row)[2] = &map.element(0, y, z);
					for (int x = 0; x < map.nx(); x++)
					{
						row[x][0] *= f;
						row[x][1] = damped ? 0.f : row[x][1] * f;
					}
				}
			}
			return in;
		}, "transform map columns");
		for (Task<SegmentAddition, SegmentAddition> *plane : planes)
		{
			// A column runs through every slab of z, so each column task must wait for all the
			// plane tasks.
			plane->follow_with(column);
		}
		column->follow_with(convert);
	}

	bool first = true;
	for (auto &entry : elementTasks)
	{
		GetEle &ge = entry.second;
		if (ge.put == nullptr || ge.sum == nullptr)
		{
			continue;
		}
		if (first)
		{
			ge.put->follow_with(grabFull);
		}
		else
		{
			// Later puts are added as alternatives to the first, so that a full segment can be
			// fetched without waiting for every element.
			ge.put->or_follow_with(grabFull);
		}
		first = false;
		grabFull->follow_with(ge.sum);
		// The map is made only after every element has been added, since all the sums write to the
		// same full segment.
		ge.sum->follow_with(begin);
	}

	auto *release = new Task<SegmentAddition, void *>(
	[this](SegmentAddition in) -> void *
	{
		returnSegment(in.full);
		return nullptr;
	}, "let atom segment go");

	grabFull->follow_with(release);
	// The release receives the segment straight from grabFull, yet the plane tasks still copy from
	// it; waiting for convert keeps it from being cleared too early.
	convert->must_complete_before(release);

	if (convertTask != nullptr)
	{
		*convertTask = convert;
	}
	if (result != nullptr)
	{
		convert->follow_with(result);
	}
}
