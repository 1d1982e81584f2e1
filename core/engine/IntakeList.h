#ifndef KELVO_INTAKE_LIST_H
#define KELVO_INTAKE_LIST_H

#include <atomic>

/** Takes everything pushed onto a lock-free list (newest first, linked
 *  through each item's `link`) and hands it to `each` oldest first, each
 *  item unlinked. Returns how many were taken. */
template <typename T, typename Each>
int take_oldest_first(std::atomic<T *> &head, T *T::*link, Each each)
{
	T *list = head.exchange(nullptr, std::memory_order_acquire);
	T *ordered = nullptr;
	int n = 0;
	while (list != nullptr)
	{
		T *next = list->*link;
		list->*link = ordered;
		ordered = list;
		list = next;
		n++;
	}
	while (ordered != nullptr)
	{
		T *next = ordered->*link;
		ordered->*link = nullptr;
		each(ordered);
		ordered = next;
	}
	return n;
}

#endif
