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
// Blocks up to 512 bytes come in whole cache lines; larger ones, such as a
// job's copy of its parameters, in powers of two up to 8 KB, fewer at a
// time. No two blocks share a line: neighbouring blocks are mostly in use on
// different workers at once, and a line that two cores write in turn would
// travel between them at every write.
constexpr std::size_t granule = 64;
constexpr std::size_t smallClasses = 8;
constexpr std::size_t classCount = smallClasses + 4;
constexpr std::size_t largest = 8192;
constexpr int batchSize = 32;
constexpr int largeBatch = 8;

// The class of a block of `size` bytes; classCount when the general heap
// serves it.
std::size_t class_of(std::size_t size)
{
	if (size <= smallClasses * granule)
	{
		return size == 0 ? 0 : (size - 1) / granule;
	}
	if (size > largest)
	{
		return classCount;
	}
	std::size_t c = smallClasses;
	for (std::size_t s = 1024; s < size; s *= 2)
	{
		c++;
	}
	return c;
}

std::size_t block_size(std::size_t c)
{
	return c < smallClasses ? (c + 1) * granule : std::size_t(1024) << (c - smallClasses);
}

int batch_of(std::size_t c)
{
	return c < smallClasses ? batchSize : largeBatch;
}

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
		const std::size_t size = block_size(c);
		const int count = batch_of(c);
		char *slab = static_cast<char *>(::operator new(size * count, std::align_val_t(granule)));
		d.slabs.push_back(slab);
		for (int i = count - 1; i >= 0; i--)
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
	const std::size_t c = class_of(size);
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
		list.count = fetch(c, list.blocks, batch_of(c));
	}
	return list.blocks[--list.count];
}

void TaskMemory::deallocate(void *p, std::size_t size) noexcept
{
	const std::size_t c = class_of(size);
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
	const int batch = batch_of(c);
	if (list.count == 2 * batch)
	{
		// The older half goes to the depot, for the thread that makes tasks.
		giveBack(c, list.blocks, batch);
		for (int i = 0; i < batch; i++)
		{
			list.blocks[i] = list.blocks[i + batch];
		}
		list.count = batch;
	}
	list.blocks[list.count++] = p;
}

#endif
