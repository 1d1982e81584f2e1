#include "maps/AtomSegment.h"
#include "maps/QuickSegment.h"

AtomSegment::AtomSegment()
{
	setDimensions(1, 1, 1, true);
}

float AtomSegment::elementValue(long i) const
{
	return density((int)i, 0);
}

void AtomSegment::addQuickSegment(QuickSegment *q)
{
	if (q->nn() != _nn)
	{
		throw std::runtime_error("Trying to add element segment of different nn()");
	}
	for (size_t i = 0; i < _nn; i++)
	{
		const VoxelElement &e = q->element(i);
		// The product in single precision, truncated toward zero.
		int64_t re = (int64_t)(e.re * 1000000.f);
		int64_t im = (int64_t)(e.im * 1000000.f);
		_data[i].re.fetch_add(re, std::memory_order_relaxed);
		_data[i].im.fetch_add(im, std::memory_order_relaxed);
	}
}

void AtomSegment::clear()
{
	for (size_t i = 0; i < _nn; i++)
	{
		_data[i].re.exchange(0);
		_data[i].im.exchange(0);
	}
}
