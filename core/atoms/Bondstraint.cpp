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
/* a thread that frees more than this of one size than it takes again
 * (restraints made on one thread, freed on another) hands them on */
const size_t hand_on = 8192;

struct Chunk
{
	Chunk *next;
};

/* blocks are never returned: they stay listed here, so a leak check sees
 * them held; chunks handed on wait here for any thread to take */
struct Shared
{
	std::mutex lock;
	std::vector<void *> blocks;
	Chunk *spare[classes] = {};
	Chunk *spareLast[classes] = {};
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
	/* the last of each free list, so that it is handed on whole at once */
	Chunk *last[classes];
	size_t freed[classes];
	char *next;
	char *end;
};

thread_local Pool pool;

/* puts the thread's free chunks of one size on the shared list */
void hand_on_chunks(size_t c)
{
	Chunk *first = pool.free[c];
	if (!first)
	{
		return;
	}
	Shared &s = shared();
	std::lock_guard<std::mutex> hold(s.lock);
	pool.last[c]->next = s.spare[c];
	if (!s.spare[c])
	{
		s.spareLast[c] = pool.last[c];
	}
	s.spare[c] = first;
	pool.free[c] = nullptr;
	pool.freed[c] = 0;
}

/* hands a thread's free chunks on when the thread ends */
struct Reaper
{
	~Reaper()
	{
		for (size_t c = 0; c < classes; c++)
		{
			hand_on_chunks(c);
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
			/* take every chunk handed on, keep one */
			Chunk *chunk = s.spare[c];
			s.spare[c] = nullptr;
			pool.free[c] = chunk->next;
			pool.last[c] = s.spareLast[c];
			pool.freed[c] = 0;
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
		if (pool.freed[c] > 0)
		{
			pool.freed[c]--;
		}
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
	if (!pool.free[c])
	{
		pool.last[c] = chunk;
	}
	chunk->next = pool.free[c];
	pool.free[c] = chunk;
	if (++pool.freed[c] > hand_on)
	{
		hand_on_chunks(c);
	}
}

#endif
