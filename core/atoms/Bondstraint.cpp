#include "core/atoms/Bondstraint.h"
#include "core/atoms/AtomGroup.h"

#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

void Bondstraint::checkOwnership(Atom *atom, const char *message) const
{
	if (_owner && !_owner->hasAtom(atom))
	{
		throw std::runtime_error(message);
	}
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KELVO_PLAIN_RESTRAINT_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) \
    || __has_feature(memory_sanitizer)
#define KELVO_PLAIN_RESTRAINT_HEAP 1
#endif
#endif

#ifdef KELVO_PLAIN_RESTRAINT_HEAP

void *Bondstraint::operator new(size_t size)
{
	return ::operator new(size);
}

void Bondstraint::operator delete(void *ptr, size_t) noexcept
{
	::operator delete(ptr);
}

#else

namespace
{
/* sizes in steps of 16 bytes up to this; larger ones use the heap */
const size_t step = 16;
const size_t classes = 16;
const size_t block_bytes = 256 * 1024;

struct Chunk
{
	Chunk *next;
};

/* blocks are never returned: they stay listed here, so a leak check sees
 * them held, and chunks freed by a thread that ends wait here for reuse */
struct Shared
{
	std::mutex lock;
	std::vector<void *> blocks;
	Chunk *spare[classes] = {};
};

Shared &shared()
{
	static Shared *one = new Shared();
	return *one;
}

/* plain data, so that it may be used on its thread at any time, even by
 * a restraint freed during exit */
struct Pool
{
	Chunk *free[classes];
	char *next;
	char *end;
};

thread_local Pool pool;

/* hands a thread's freed chunks on when the thread ends */
struct Reaper
{
	~Reaper()
	{
		Shared &s = shared();
		std::lock_guard<std::mutex> hold(s.lock);
		for (size_t c = 0; c < classes; c++)
		{
			while (pool.free[c])
			{
				Chunk *chunk = pool.free[c];
				pool.free[c] = chunk->next;
				chunk->next = s.spare[c];
				s.spare[c] = chunk;
			}
		}
		/* the rest of the current block is dropped */
		pool.next = pool.end = nullptr;
	}
};

void *carve(size_t c)
{
	static thread_local Reaper reaper;
	(void)&reaper;

	const size_t bytes = (c + 1) * step;
	if (!pool.next || (size_t)(pool.end - pool.next) < bytes)
	{
		Shared &s = shared();
		std::lock_guard<std::mutex> hold(s.lock);
		if (s.spare[c])
		{
			Chunk *chunk = s.spare[c];
			s.spare[c] = chunk->next;
			return chunk;
		}
		pool.next = static_cast<char *>(::operator new(block_bytes));
		pool.end = pool.next + block_bytes;
		s.blocks.push_back(pool.next);
	}
	void *out = pool.next;
	pool.next += bytes;
	return out;
}
}

void *Bondstraint::operator new(size_t size)
{
	size_t c = (size + step - 1) / step - 1;
	if (size == 0 || c >= classes)
	{
		return ::operator new(size);
	}
	Chunk *chunk = pool.free[c];
	if (chunk)
	{
		pool.free[c] = chunk->next;
		return chunk;
	}
	return carve(c);
}

void Bondstraint::operator delete(void *ptr, size_t size) noexcept
{
	if (!ptr)
	{
		return;
	}
	size_t c = (size + step - 1) / step - 1;
	if (size == 0 || c >= classes)
	{
		::operator delete(ptr);
		return;
	}
	Chunk *chunk = static_cast<Chunk *>(ptr);
	chunk->next = pool.free[c];
	pool.free[c] = chunk;
}

#endif
