#include "maps/MapTransferHandler.h"
#include "maps/segment_tasks.h"
#include "core/engine/FailableTask.h"
#include "core/utils/edition.h"

MapTransferHandler::MapTransferHandler(const std::map<std::string, int> &elements,
                                       int threads)
: TransferHandler(threads)
{
	supplyElementList(elements);
}

MapTransferHandler::~MapTransferHandler()
{
	freeSegments();
}

void MapTransferHandler::freeSegments()
{
	for (auto &entry : _pools)
	{
		entry.second.clearQueue();
	}
	for (QuickSegment *s : _segments)
	{
		delete s;
	}
	_segments.clear();
}

void MapTransferHandler::supplyElementList(std::map<std::string, int> elements)
{
	for (const auto &entry : elements)
	{
		_elements.push_back(entry.first);
	}
}

const ElementSegment *MapTransferHandler::templateSegment() const
{
	if (_segments.empty())
	{
		return nullptr;
	}
	return static_cast<const ElementSegment *>(_segments.front());
}

void MapTransferHandler::allocateSegments()
{
	int nx = 0, ny = 0, nz = 0;
	ElementSegment::findDimensions(nx, ny, nz, _min, _max, _spacing);
	// The earlier edition spreads atoms onto the nearest voxels, which it
	// leaves uncorrected, so its factors are not unblurred either.
	const bool unblurred = !earlier_edition();
	if (_elements.empty())
	{
		return;
	}

	for (const std::string &symbol : _elements)
	{
		Handler::Pool<ElementSegment *> &pool = _pools[symbol];
		for (int i = 0; i < _threads; i++)
		{
			ElementSegment *seg = new ElementSegment();
			try
			{
				seg->shape(nx, ny, nz, _spacing, _min);
				seg->setElement(symbol, unblurred);
			}
			catch (...)
			{
				delete seg;
				throw;
			}
			seg->setStatus(FFT<VoxelElement>::Real);
			if (i == 0)
			{
				seg->makePlans();
			}
			else
			{
				seg->transferPlans(_segments.front());
			}
			_segments.push_back(seg);
			pool.pushObject(seg);
		}
	}
}

ElementSegment *MapTransferHandler::acquireSegment(std::string element)
{
	ElementSegment *seg = nullptr;
	_pools.at(element).acquireObject(seg);
	return seg;
}

ElementSegment *MapTransferHandler::acquireSegmentIfAvailable(std::string element)
{
	ElementSegment *seg = nullptr;
	auto it = _pools.find(element);
	if (it != _pools.end())
	{
		it->second.acquireObjectIfAvailable(seg);
	}
	return seg;
}

void MapTransferHandler::returnSegment(ElementSegment *segment)
{
	segment->clear();
	segment->setStatus(FFT<VoxelElement>::Real);
	_pools.at(segment->elementSymbol()).pushObject(segment);
}

void MapTransferHandler::extract(std::map<std::string, GetEle> &elementTasks)
{
	if (_segments.empty())
	{
		throw std::runtime_error("Map transfer handler has no element segments "
		                         "to lend: set it up with at least one thread");
	}
	for (const auto &entry : elementTasks)
	{
		if (entry.second.positions != nullptr && _pools.count(entry.first) == 0)
		{
			throw std::runtime_error("Map transfer handler has no segments for "
			                         "element " + entry.first);
		}
	}

	const bool earlier = earlier_edition();
	for (auto &entry : elementTasks)
	{
		const std::string element = entry.first;
		GetEle &ge = entry.second;
		if (ge.positions == nullptr)
		{
			continue;
		}

		auto *grab = new FailableTask<void *, ElementSegment *>(
		[this, element](void *, bool *ok) -> ElementSegment *
		{
			ElementSegment *seg = acquireSegmentIfAvailable(element);
			*ok = (seg != nullptr);
			return seg;
		}, "grab element segment");

		auto *put = new Task<SegmentPosList, QuickSegment *>(
		[earlier](SegmentPosList in) -> QuickSegment *
		{
			ElementSegment *seg = static_cast<ElementSegment *>(in.segment);
			for (const glm::vec3 &p : *in.positions)
			{
				if (earlier)
				{
					seg->addDensity(p, 1.f);
				}
				else
				{
					seg->addAtom(p, 1.f);
				}
			}
			delete in.positions;
			in.segment->calculateMap();
			return in.segment;
		}, "put " + element + " atoms in");

		auto *sum = new Task<SegmentAddition, SegmentAddition>(
		[earlier](SegmentAddition in) -> SegmentAddition
		{
			if (earlier)
			{
				in.full->addElementSegment(static_cast<ElementSegment *>(in.segment));
			}
			else
			{
				in.full->addQuickSegment(in.segment);
			}
			return in;
		}, "sum " + element + " to full map ");

		auto *release = new Task<SegmentAddition, void *>(
		[this](SegmentAddition in) -> void *
		{
			returnSegment(static_cast<ElementSegment *>(in.segment));
			return nullptr;
		}, "");

		ge.positions->must_complete_before(grab);
		grab->follow_with(put);
		grab->follow_with(sum);
		ge.positions->follow_with(put);
		put->must_complete_before(sum);
		sum->follow_with(release);

		ge.grab = grab;
		ge.put = put;
		ge.sum = sum;
		ge.release = release;
	}
}
