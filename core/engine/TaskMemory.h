#pragma once

#include <cstddef>

// Blocks of up to 8 KB for the task system, cached per thread. Tasks and
// their jobs' data are made on one thread and freed on another; through the
// general heap every such free goes back under a lock of the maker's arena,
// which the maker needs for its next task. Here a freeing thread keeps the block, and full
// batches travel between threads under one lock per batch. Blocks are never
// given back to the system. Under AddressSanitizer the general heap is used,
// so that misuse of a freed task is still caught.
namespace TaskMemory
{
void *allocate(std::size_t size);
void deallocate(void *p, std::size_t size) noexcept;
}

template <class T>
struct TaskAllocator
{
	using value_type = T;

	TaskAllocator() = default;
	template <class U>
	TaskAllocator(const TaskAllocator<U> &) {}

	T *allocate(std::size_t n)
	{
		static_assert(alignof(T) <= 16, "task blocks are aligned to 16 bytes");
		return static_cast<T *>(TaskMemory::allocate(n * sizeof(T)));
	}

	void deallocate(T *p, std::size_t n) noexcept
	{
		TaskMemory::deallocate(p, n * sizeof(T));
	}

	template <class U>
	bool operator==(const TaskAllocator<U> &) const { return true; }
	template <class U>
	bool operator!=(const TaskAllocator<U> &) const { return false; }
};
