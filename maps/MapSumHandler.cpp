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
	for (int i = 0; i < _threads + 1; i++)
	{
		AtomSegment *seg = new AtomSegment();
		_segments.push_back(seg);
		seg->getDimensionsFrom(*_elementTemplate);
		seg->setStatus(FFT<Density>::Reciprocal);
		if (i == 0)
		{
			_template = new AtomMap(*seg);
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
	segment->clear();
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

	AtomMap *tmpl = _template;
	auto *convert = new Task<SegmentAddition, AtomMap *>(
	[tmpl, damping](SegmentAddition in) -> AtomMap *
	{
		AtomMap *map = new AtomMap(*tmpl);
		map->copyData(*in.full);
		const bool damped = damping.size() >= 6;
		if (damped)
		{
			damp_reciprocal(*map, damping);
		}
		map->fft();
		if (damped)
		{
			for (size_t i = 0; i < map->nn(); i++)
			{
				map->element(i)[1] = 0;
			}
		}
		return map;
	}, "convert full atoms to map");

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
			ge.put->or_follow_with(grabFull);
		}
		first = false;
		grabFull->follow_with(ge.sum);
		ge.sum->follow_with(convert);
	}

	auto *release = new Task<SegmentAddition, void *>(
	[this](SegmentAddition in) -> void *
	{
		returnSegment(in.full);
		return nullptr;
	}, "let atom segment go");

	grabFull->follow_with(release);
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
