#include "maps/AtomSegment.h"
#include "maps/ElementSegment.h"
#include "maps/QuickSegment.h"

#include <algorithm>

AtomSegment::AtomSegment()
{
	setDimensions(1, 1, 1, true);
}

float AtomSegment::elementValue(long i) const
{
	return density((int)i, 0);
}

void AtomSegment::addStripe(const QuickSegment *q, int stripe)
{
	const size_t per = (_nn + stripeCount - 1) / stripeCount;
	const size_t begin = per * (size_t)stripe;
	const size_t end = std::min(_nn, begin + per);
	if (begin >= end)
	{
		return;
	}
	// Taken once: each member access of a polymorphic object costs a
	// check of its type in instrumented builds.
	const VoxelElement *const source = &q->element(0);
	auto *const data = _data;
	for (size_t i = begin; i < end; i++)
	{
		const VoxelElement &e = source[i];
		// The product in single precision, truncated toward zero.
		int64_t re = (int64_t)(e.re * 1000000.f);
		int64_t im = (int64_t)(e.im * 1000000.f);
		Density &d = data[i];
		d.re.store(d.re.load(std::memory_order_relaxed) + re,
		           std::memory_order_relaxed);
		d.im.store(d.im.load(std::memory_order_relaxed) + im,
		           std::memory_order_relaxed);
	}
}

void AtomSegment::addQuickSegment(QuickSegment *q)
{
	if (q->nn() != _nn)
	{
		throw std::runtime_error("Trying to add element segment of different nn()");
	}

	// Integer sums do not depend on the order, so stripes can be added in
	// whatever order their locks come free.
	const int start = (_adders.fetch_add(1, std::memory_order_relaxed) * 37)
	                  % stripeCount;
	bool done[stripeCount] = {};
	int left = stripeCount;
	while (left > 0)
	{
		bool progress = false;
		for (int n = 0; n < stripeCount; n++)
		{
			const int s = (start + n) % stripeCount;
			if (done[s] || !_stripes[s].try_lock())
			{
				continue;
			}
			addStripe(q, s);
			_stripes[s].unlock();
			done[s] = true;
			left--;
			progress = true;
		}
		if (!progress)
		{
			// Every remaining stripe is busy: wait for one.
			for (int s = 0; s < stripeCount; s++)
			{
				if (!done[s])
				{
					std::lock_guard<std::mutex> lock(_stripes[s]);
					addStripe(q, s);
					done[s] = true;
					left--;
					break;
				}
			}
		}
	}
}

void AtomSegment::addElementSegment(ElementSegment *segment)
{
	if (segment->nn() != _nn)
	{
		throw std::runtime_error("Trying to add element segment of different nn()");
	}
	const VoxelElement *const source = &segment->element(0);
	auto *const data = _data;
	for (size_t i = 0; i < _nn; i++)
	{
		const VoxelElement &e = source[i];
		data[i].re.fetch_add((int64_t)(e.re * 1000000.f), std::memory_order_relaxed);
		data[i].im.fetch_add((int64_t)(e.im * 1000000.f), std::memory_order_relaxed);
	}
}

void AtomSegment::clear()
{
	for (size_t i = 0; i < _nn; i++)
	{
		_data[i].re.store(0, std::memory_order_relaxed);
		_data[i].im.store(0, std::memory_order_relaxed);
	}
}
