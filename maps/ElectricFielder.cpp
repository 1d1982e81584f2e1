/*
 * Chains the tasks that carry one job from its bond sequence to a charge map: atoms are listed,
 * added to a borrowed Coulomb segment with their charges as weights, transformed, and copied into
 * an AtomMap for the result task. The segments belong to _segments, while _pool only lends the
 * same pointers. Segments must be allocated before a chain is built, and each goes back to the
 * pool cleared.
 */
#include "maps/ElectricFielder.h"
#include "maps/AtomMap.h"
#include "core/atoms/Atom.h"
#include "core/engine/BondSequence.h"
#include "core/engine/FailableTask.h"

ElectricFielder::ElectricFielder(int threads) : TransferHandler(threads)
{
}

ElectricFielder::~ElectricFielder()
{
	// The pool holds the same pointers as _segments, so it is emptied before they are deleted.
	_pool.clearQueue();
	for (QuickSegment *s : _segments)
	{
		delete s;
	}
}

void ElectricFielder::setup()
{
	_spacing = 0.5f;
	allocateSegments();
}

void ElectricFielder::allocateSegments()
{
	int nx = 0, ny = 0, nz = 0;
	CubicGrid<VoxelElement>::findDimensions(nx, ny, nz, _min, _max, _spacing);
	for (int i = 0; i < _threads; i++)
	{
		CoulombSegment *seg = new CoulombSegment();
		try
		{
			seg->shape(nx, ny, nz, _spacing, _min);
		}
		catch (...)
		{
			// The segment is not yet in _segments, so the destructor would not free it.
			delete seg;
			throw;
		}
		seg->setStatus(FFT<VoxelElement>::Real);
		seg->prepare();
		if (i == 0)
		{
			seg->makePlans();
		}
		else
		{
			// Relies on segment 0 having been stored in _segments by the previous pass, with its
			// plans made.
			seg->transferPlans(_segments.front());
		}
		_segments.push_back(seg);
		_pool.pushObject(seg);
	}
}

CoulombSegment *ElectricFielder::acquireSegment()
{
	CoulombSegment *seg = nullptr;
	_pool.acquireObjectIfAvailable(seg);
	return seg;
}

void ElectricFielder::returnSegment(CoulombSegment *segment)
{
	// Densities are added onto what the segment holds, so leftovers would leak into the next job's
	// map.
	segment->clear();
	segment->setStatus(FFT<VoxelElement>::Real);
	_pool.pushObject(segment);
}

void ElectricFielder::positionsToElectricField(Task<BondSequence *, BondSequence *> *calculate,
                                               Task<Result, void *> *result,
                                               Task<BondSequence *, void *> *releaseSequence)
{
	if (result == nullptr)
	{
		throw std::runtime_error("Electric field asked for a job without a result task");
	}
	if (_segments.empty())
	{
		throw std::runtime_error("Electric fielder has no segments to lend: set "
		                         "it up with at least one thread");
	}

	auto *grab = new FailableTask<void *, CoulombSegment *>(
	[this](void *, bool *ok) -> CoulombSegment *
	{
		CoulombSegment *seg = acquireSegment();
		*ok = (seg != nullptr);
		return seg;
	}, "grab quick segment");
	calculate->must_complete_before(grab);

	typedef std::vector<AtomWithPos> *ListPtr;
	auto *positions = new Task<BondSequence *, ListPtr>([](BondSequence *seq) -> ListPtr
	{
		ListPtr list = new std::vector<AtomWithPos>();
		seq->extractVector(*list, {});
		return list;
	}, "");
	calculate->follow_with(positions);
	// The list is read out of the sequence, which must not be released before that.
	positions->must_complete_before(releaseSequence);

	auto *put = new Task<SegmentPosList, QuickSegment *>([](SegmentPosList in) -> QuickSegment *
	{
		for (const AtomWithPos &entry : *in.atoms)
		{
			in.segment->addDensity(entry.wp.target, entry.atom->charge());
		}
		delete in.atoms;
		in.segment->calculateMap();
		return in.segment;
	}, "");

	auto *convert = new Task<QuickSegment *, AtomMap *>([](QuickSegment *seg) -> AtomMap *
	{
		return static_cast<CoulombSegment *>(seg)->convertToMap();
	}, "");

	positions->follow_with(put);
	grab->follow_with(put);
	put->follow_with(convert);
	convert->follow_with(result);

	auto *release = new Task<SegmentAddition, void *>([this](SegmentAddition in) -> void *
	{
		returnSegment(static_cast<CoulombSegment *>(in.segment));
		return nullptr;
	}, "");
	put->follow_with(release);
	// The release gets its segment from put, but convert still reads it; without this wait it
	// could be cleared in mid-copy.
	convert->must_complete_before(release);
}
