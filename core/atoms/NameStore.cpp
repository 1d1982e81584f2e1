/*
 * Turns equal texts into the same lasting pointer, trying a per-thread cache slot first and then a
 * set under a mutex.
 */
#include "core/atoms/NameStore.h"

#include <cstdint>
#include <mutex>
#include <unordered_set>

namespace
{
struct Store
{
	std::mutex mutex;
	std::unordered_set<std::string> names;
};

/* never destroyed: atoms of static objects may still point in here */
Store &store()
{
	static Store *s = new Store();
	return *s;
}

uint64_t hash_of(std::string_view text)
{
	uint64_t h = 1469598103934665603ull;
	for (unsigned char c : text)
	{
		h = (h ^ c) * 1099511628211ull;
	}
	return h;
}
}

const std::string *empty_name()
{
	static const std::string *empty = stored_name("");
	return empty;
}

const std::string *stored_name(std::string_view text)
{
	constexpr size_t slots = 256;
	thread_local const std::string *cache[slots] = {};

	const std::string **slot = &cache[hash_of(text) % slots];
	// Texts whose hashes share a slot displace each other, so the text itself is compared.
	if (*slot && **slot == text)
	{
		return *slot;
	}

	Store &s = store();
	std::lock_guard<std::mutex> lock(s.mutex);
	// Rehashing the set does not move its strings and nothing erases them, so the address stays
	// good after the lock is released.
	const std::string &kept = *s.names.emplace(text).first;
	*slot = &kept;
	return &kept;
}
