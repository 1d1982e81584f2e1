#include "core/atoms/AtomStorage.h"
#include "core/atoms/Atom.h"

#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KELVO_PLAIN_ATOM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) \
    || __has_feature(memory_sanitizer)
#define KELVO_PLAIN_ATOM_HEAP 1
#endif
#endif

#ifdef KELVO_PLAIN_ATOM_HEAP

void *atom_storage::take(size_t bytes)
{
	return ::operator new(bytes);
}

void atom_storage::give(void *ptr, size_t) noexcept
{
	::operator delete(ptr);
}

#else

namespace atom_storage
{
namespace
{
/* as aligned as the heap's own chunks */
const size_t chunk_bytes = (sizeof(Atom) + 15) & ~size_t(15);
const size_t block_bytes = 256 * 1024;
/* a thread keeps no more free chunks than this before handing them on */
const size_t hand_on = 4096;

struct Chunk
{
	Chunk *next;
};

struct List
{
	Chunk *first;
	Chunk *last;
	size_t count;
};

struct Shared
{
	std::mutex lock;
	std::vector<void *> blocks;
	std::vector<List> spare;
};

Shared &shared()
{
	static Shared *one = new Shared();
	return *one;
}

/* plain data, so that it may be used on its thread at any time, even by
 * an atom freed during exit */
struct Pool
{
	List free;
	char *next;
	char *end;
};

thread_local Pool pool;

void push(Chunk *chunk)
{
	chunk->next = pool.free.first;
	if (!pool.free.first)
	{
		pool.free.last = chunk;
	}
	pool.free.first = chunk;
	pool.free.count++;
}

/* puts the thread's free list on the shared one */
void hand_on_list()
{
	if (!pool.free.first)
	{
		return;
	}
	Shared &s = shared();
	std::lock_guard<std::mutex> hold(s.lock);
	s.spare.push_back(pool.free);
	pool.free = List{nullptr, nullptr, 0};
}

/* hands on what a thread holds, the rest of its block too, when it ends */
struct Reaper
{
	~Reaper()
	{
		while (pool.next && (size_t)(pool.end - pool.next) >= chunk_bytes)
		{
			push(reinterpret_cast<Chunk *>(pool.next));
			pool.next += chunk_bytes;
		}
		pool.next = pool.end = nullptr;
		hand_on_list();
	}
};

void watch_thread()
{
	static thread_local Reaper reaper;
	(void)&reaper;
}

void *refill()
{
	watch_thread();
	if (!pool.next || (size_t)(pool.end - pool.next) < chunk_bytes)
	{
		Shared &s = shared();
		std::lock_guard<std::mutex> hold(s.lock);
		if (!s.spare.empty())
		{
			/* take one list handed on, keep all but one chunk of it */
			List list = s.spare.back();
			s.spare.pop_back();
			pool.free = List{list.first->next, list.last, list.count - 1};
			return list.first;
		}
		pool.next = static_cast<char *>(::operator new(block_bytes));
		pool.end = pool.next + block_bytes;
		s.blocks.push_back(pool.next);
	}
	void *out = pool.next;
	pool.next += chunk_bytes;
	return out;
}
}

void *take(size_t bytes)
{
	if (bytes > chunk_bytes)
	{
		return ::operator new(bytes);
	}
	Chunk *chunk = pool.free.first;
	if (chunk)
	{
		pool.free.first = chunk->next;
		pool.free.count--;
		return chunk;
	}
	return refill();
}

void give(void *ptr, size_t bytes) noexcept
{
	if (!ptr)
	{
		return;
	}
	if (bytes > chunk_bytes)
	{
		::operator delete(ptr);
		return;
	}
	if (!pool.free.first)
	{
		watch_thread();
	}
	push(static_cast<Chunk *>(ptr));
	if (pool.free.count > hand_on)
	{
		hand_on_list();
	}
}
}

#endif
