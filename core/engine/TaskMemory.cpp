#include <mutex>
#include <new>
#include <vector>

#include "core/engine/TaskMemory.h"

#if defined(__SANITIZE_ADDRESS__)
#define KELVO_TASK_MEMORY_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVO_TASK_MEMORY_HEAP 1
#endif
#endif

#ifdef KELVO_TASK_MEMORY_HEAP

void *TaskMemory::allocate(std::size_t size)
{
	return ::operator new(size);
}

void TaskMemory::deallocate(void *p, std::size_t) noexcept
{
	::operator delete(p);
}

#else

namespace
{
constexpr std::size_t granule = 16;
constexpr std::size_t classCount = 32;
constexpr int batchSize = 32;

// Where free blocks wait between threads, one per block size. Blocks are
// held as pointers, not linked through themselves, so that taking one does
// not read memory last written on another core.
struct Depot
{
	std::mutex mutex;
	std::vector<void *> blocks;
	// Every slab ever carved, so that the blocks stay reachable.
	std::vector<void *> slabs;
};

Depot *depots()
{
	// Never destroyed: threads may still free blocks while the program ends.
	static Depot *d = new Depot[classCount];
	return d;
}

// Moves up to `n` free blocks of class `c` into `out`, carving a new slab
// when the depot has none; answers how many.
int fetch(std::size_t c, void **out, int n)
{
	Depot &d = depots()[c];
	std::lock_guard<std::mutex> lock(d.mutex);
	if (d.blocks.empty())
	{
		const std::size_t size = (c + 1) * granule;
		char *slab = static_cast<char *>(::operator new(size * batchSize));
		d.slabs.push_back(slab);
		for (int i = batchSize - 1; i >= 0; i--)
		{
			d.blocks.push_back(slab + i * size);
		}
	}
	int k = 0;
	while (k < n && !d.blocks.empty())
	{
		out[k++] = d.blocks.back();
		d.blocks.pop_back();
	}
	return k;
}

void giveBack(std::size_t c, void *const *blocks, int n)
{
	Depot &d = depots()[c];
	std::lock_guard<std::mutex> lock(d.mutex);
	d.blocks.insert(d.blocks.end(), blocks, blocks + n);
}

thread_local bool t_cacheGone = false;

struct Cache
{
	struct List
	{
		void *blocks[2 * batchSize];
		int count = 0;
	};
	List lists[classCount];

	~Cache()
	{
		for (std::size_t c = 0; c < classCount; c++)
		{
			if (lists[c].count > 0)
			{
				giveBack(c, lists[c].blocks, lists[c].count);
			}
		}
		t_cacheGone = true;
	}
};

thread_local Cache t_cache;
}

void *TaskMemory::allocate(std::size_t size)
{
	const std::size_t c = size == 0 ? 0 : (size - 1) / granule;
	if (c >= classCount)
	{
		return ::operator new(size);
	}
	if (t_cacheGone)
	{
		// The thread is ending: straight from the depot.
		void *block = nullptr;
		fetch(c, &block, 1);
		return block;
	}
	Cache::List &list = t_cache.lists[c];
	if (list.count == 0)
	{
		list.count = fetch(c, list.blocks, batchSize);
	}
	return list.blocks[--list.count];
}

void TaskMemory::deallocate(void *p, std::size_t size) noexcept
{
	const std::size_t c = size == 0 ? 0 : (size - 1) / granule;
	if (c >= classCount)
	{
		::operator delete(p);
		return;
	}
	if (t_cacheGone)
	{
		giveBack(c, &p, 1);
		return;
	}
	Cache::List &list = t_cache.lists[c];
	if (list.count == 2 * batchSize)
	{
		// The older half goes to the depot, for the thread that makes tasks.
		giveBack(c, list.blocks, batchSize);
		for (int i = 0; i < batchSize; i++)
		{
			list.blocks[i] = list.blocks[i + batchSize];
		}
		list.count = batchSize;
	}
	list.blocks[list.count++] = p;
}

#endif
