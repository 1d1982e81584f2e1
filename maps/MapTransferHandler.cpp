/*
 * Lends element segments from one pool per element and builds the chain that takes each element's
 * atom positions to transformed values added into a job's full segment. For each element, extract
 * links grabbing a segment, spreading the atoms, the transform in pieces, the sum and the release.
 * Many atoms, or several position lists, are spread in parallel onto separate float grids, which
 * the plane tasks then add to the segment. Those grids are recycled under a mutex. Segments must
 * be allocated before extract is called, and MapSumHandler::grab_map later attaches to the put and
 * sum tasks left in each GetEle.
 */
#include "maps/MapTransferHandler.h"
#include "maps/segment_tasks.h"
#include "core/engine/FailableTask.h"
#include "core/utils/edition.h"

#include <algorithm>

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
		// The queues hold the same pointers that are deleted below, so they are emptied first.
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
		// The count only decides how many parts the element's spreading is split into.
		_atomCounts[entry.first] = entry.second;
	}
}

int MapTransferHandler::spreadParts(const std::string &element) const
{
	// About as long as the transform of one segment each.
	constexpr int atomsPerPart = 10000;
	auto it = _atomCounts.find(element);
	const int atoms = (it == _atomCounts.end()) ? 0 : it->second;
	// Rounds up, then limits: 25000 atoms ask for 3 parts, subject to maxSpreadParts, and an
	// unknown element with 0 atoms still gets 1.
	return std::max(1, std::min(maxSpreadParts, (atoms + atomsPerPart - 1) / atomsPerPart));
}

std::vector<float> *MapTransferHandler::takeValues()
{
	std::vector<float> *values = nullptr;
	{
		std::lock_guard<std::mutex> lock(_valuesMutex);
		if (_freeValues.empty())
		{
			// A new grid is made only when none is free, so their number follows the most ever in
			// use at once. _values owns them, and _freeValues lists the idle ones.
			_values.emplace_back(new std::vector<float>());
			values = _values.back().get();
		}
		else
		{
			values = _freeValues.back();
			_freeValues.pop_back();
		}
	}
	// Done outside the lock, because the grid now belongs to this caller alone and zeroing it
	// takes time. It also gives a new grid its size, which needs at least one segment to exist.
	values->assign(_segments.front()->nn(), 0.f);
	return values;
}

void MapTransferHandler::giveBackValues(std::vector<float> *values)
{
	std::lock_guard<std::mutex> lock(_valuesMutex);
	_freeValues.push_back(values);
}

void MapTransferHandler::transformInPieces(Task<SegmentPosList, QuickSegment *> *put,
                                           Task<SegmentAddition, SegmentAddition> *sum,
                                           const std::string &element,
                                           std::shared_ptr<SpreadGrids> spread)
{
	// The spread parts added, then calculateMap, in pieces: the planes of
	// each slab of z, then the columns of each slab of y with their scales.
	// Each voxel takes the parts in their order, however the slabs fall.
	static_assert(std::tuple_size<SpreadGrids>::value >= maxSpreadParts,
	              "every spread part has a place among a put's grids");
	const PiecePlans *pieces = _pieces;
	std::vector<Task<QuickSegment *, QuickSegment *> *> planes;
	for (int k = 0; k < pieces->pieces; k++)
	{
		auto *plane = new Task<QuickSegment *, QuickSegment *>(
		[pieces, k, spread](QuickSegment *s) -> QuickSegment *
		{
			ElementSegment *seg = static_cast<ElementSegment *>(s);
			const size_t slab = (size_t)s->nx() * s->ny();
			for (std::vector<float> *part : *spread)
			{
				// Parts fill the array from the front, so the first null ends them; with no
				// separate parts the loop adds nothing.
				if (part == nullptr)
				{
					break;
				}
				// Each task touches only the z planes of its own slab, so the plane tasks can
				// write to one segment at once. The values must be in before these planes are
				// transformed.
				seg->addValues(part->data(), slab * pieces->from[0][k], slab * pieces->to[0][k]);
			}
			run_piece(s->planDims(), *pieces, true, 0, k, &s->element(0));
			return s;
		}, "transform " + element + " planes");
		put->follow_with(plane);
		planes.push_back(plane);
	}
	for (int k = 0; k < pieces->pieces; k++)
	{
		auto *column = new Task<QuickSegment *, QuickSegment *>(
		[this, pieces, k, spread](QuickSegment *s) -> QuickSegment *
		{
			run_piece(s->planDims(), *pieces, true, 1, k, &s->element(0));
			// The scales belong to finished reciprocal terms, so they are applied only after this
			// slab's columns are transformed.
			s->applyScale(pieces->from[1][k], pieces->to[1][k]);
			// One column task alone hands the grids back, so that none is put on the free list
			// twice.
			if (k == 0)
			{
				// Every plane piece has read the parts.
				for (std::vector<float> *&part : *spread)
				{
					if (part != nullptr)
					{
						giveBackValues(part);
						part = nullptr;
					}
				}
			}
			return s;
		}, "transform " + element + " columns");
		for (Task<QuickSegment *, QuickSegment *> *plane : planes)
		{
			// Columns cross all slabs of z, so none may start before every plane task is done.
			plane->follow_with(column);
		}
		// The sum reads the whole segment and therefore waits for all the columns.
		column->follow_with(sum);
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
		// The pool is created even with zero threads; then no segment exists, _pieces stays unset
		// and extract refuses the job.
		Handler::Pool<ElementSegment *> &pool = _pools[symbol];
		// The factors are worked out once per element and copied.
		const ElementSegment *first = nullptr;
		for (int i = 0; i < _threads; i++)
		{
			ElementSegment *seg = new ElementSegment();
			try
			{
				seg->shape(nx, ny, nz, _spacing, _min);
				if (first == nullptr)
				{
					// The factors depend on the grid's size and edge, so this has to follow shape.
					seg->setElement(symbol, unblurred);
					first = seg;
				}
				else
				{
					seg->setElementFrom(*first);
				}
			}
			catch (...)
			{
				// Not yet in _segments, so nothing else would free it.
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
				// All elements share one grid size, so the plans of the very first segment fit
				// these too.
				seg->transferPlans(_segments.front());
			}
			_segments.push_back(seg);
			pool.pushObject(seg);
		}
	}
	if (!_segments.empty())
	{
		// One set of piece plans serves every segment, whatever its element, because their
		// dimensions are equal.
		_pieces = &piece_plans(_segments.front()->planDims(), transformPieces);
	}
}

ElementSegment *MapTransferHandler::acquireSegment(std::string element)
{
	ElementSegment *seg = nullptr;
	// An element without a pool throws here, whereas acquireSegmentIfAvailable answers it with
	// null.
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
	// Cleaned before it is pushed, since another task may take it as soon as it is in the pool.
	segment->clear();
	segment->setStatus(FFT<VoxelElement>::Real);
	_pools.at(segment->elementSymbol()).pushObject(segment);
}

void MapTransferHandler::extract(std::map<std::string, GetEle> &elementTasks,
                                 const std::map<std::string, std::vector<PositionsTask *>> &more)
{
	if (_segments.empty())
	{
		throw std::runtime_error("Map transfer handler has no element segments "
		                         "to lend: set it up with at least one thread");
	}
	// All elements are checked before the first task is made, so an unknown one does not leave
	// half of the chains built.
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

		// Each part spreads either a slice of the element's one list or a
		// whole list of its own.
		std::vector<PositionsTask *> sources;
		auto extra = more.find(element);
		const bool ownLists = (extra != more.end() && !extra->second.empty());
		if (ownLists)
		{
			sources.push_back(ge.positions);
			sources.insert(sources.end(), extra->second.begin(), extra->second.end());
		}
		else
		{
			// The same positions task is repeated once per part, and each part then takes its own
			// slice of that one list.
			sources.assign(spreadParts(element), ge.positions);
		}
		const int parts = (int)sources.size();
		if (parts > maxSpreadParts)
		{
			throw std::runtime_error("Element " + element + " comes in more parts than "
			                         "its spreading takes");
		}

		auto spread = std::make_shared<SpreadGrids>();
		auto *put = new Task<SegmentPosList, QuickSegment *>(
		[parts, earlier, spread](SegmentPosList in) -> QuickSegment *
		{
			ElementSegment *seg = static_cast<ElementSegment *>(in.segment);
			// With a single part no spreading task was made, so the atoms go straight onto the
			// segment here.
			if (parts == 1 && in.parts[0] == nullptr)
			{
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
			}
			// The parts are added slab by slab by the transform's pieces.
			for (int i = 0; i < parts; i++)
			{
				(*spread)[i] = in.parts[i];
			}
			// The part tasks that read slices of this list all come before put, so it is no longer
			// in use.
			delete in.positions;
			// Transformed by the pieces that follow.
			in.segment->setStatus(FFT<VoxelElement>::Reciprocal);
			return in.segment;
		}, "put " + element + " atoms in");

		// Every segment has the same grid: the first one places the parts'
		// atoms, read only.
		const ElementSegment *shape = templateSegment();
		// A lone part gets no task of its own and needs no extra grid; put does its spreading.
		for (int i = 0; i < parts && (parts > 1 || ownLists); i++)
		{
			// The put task frees the first list; a part frees a list of its own.
			const int slices = ownLists ? 1 : parts;
			const int slice = ownLists ? 0 : i;
			const bool frees = ownLists && i > 0;
			auto *part = new Task<std::vector<glm::vec3> *, SpreadPart>(
			[this, shape, i, slice, slices, frees, earlier](std::vector<glm::vec3> *positions) -> SpreadPart
			{
				std::vector<float> *values = takeValues();
				const size_t n = positions->size();
				// Neighbouring slices share their bounds, so no atom is missed or taken twice: 10
				// atoms in 3 slices give 0 to 3, 3 to 6 and 6 to 10, with each end excluded.
				for (size_t j = n * slice / slices; j < n * (slice + 1) / slices; j++)
				{
					if (earlier)
					{
						shape->addDensityTo(values->data(), (*positions)[j], 1.f);
					}
					else
					{
						shape->addAtomTo(values->data(), (*positions)[j], 1.f);
					}
				}
				if (frees)
				{
					delete positions;
				}
				return SpreadPart{i, values};
			}, "spread part of " + element + " atoms");
			sources[i]->follow_with(part);
			part->follow_with(put);
		}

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

		// Holds back the borrowing until the positions are ready, so a segment does not sit idle
		// during the calculation.
		ge.positions->must_complete_before(grab);
		grab->follow_with(put);
		grab->follow_with(sum);
		ge.positions->follow_with(put);
		transformInPieces(put, sum, element, spread);
		// Releasing clears the segment, so it must come after its values have been added to the
		// full one.
		sum->follow_with(release);

		ge.grab = grab;
		ge.put = put;
		ge.sum = sum;
		ge.release = release;
	}
}
