#ifndef KELVO_POINTER_INDEX_H
#define KELVO_POINTER_INDEX_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

/** Map from non-null pointers to small values in one open-addressed array
 *  (linear probing, backward-shift removal): no node per entry, so a
 *  lookup touches one cache line and a million entries cost 16 bytes each
 *  at most twice over. Not thread-safe. */
template <class Key, class Value>
class PointerIndex
{
public:
	size_t size() const { return _count; }
	bool empty() const { return _count == 0; }

	void reserve(size_t n)
	{
		size_t want = 16;
		while (want < n * 2)
		{
			want *= 2;
		}
		if (want > _slots.size())
		{
			rehash(want);
		}
	}

	const Value *find(const Key *key) const
	{
		if (_slots.empty() || !key)
		{
			return nullptr;
		}
		size_t mask = _slots.size() - 1;
		for (size_t i = slot_of(key, mask); _slots[i].first;
		     i = (i + 1) & mask)
		{
			if (_slots[i].first == key)
			{
				return &_slots[i].second;
			}
		}
		return nullptr;
	}

	Value *find(const Key *key)
	{
		return const_cast<Value *>(
		static_cast<const PointerIndex *>(this)->find(key));
	}

	bool contains(const Key *key) const { return find(key) != nullptr; }

	/** Asks for the cache line a lookup of the key starts at, so that the
	 *  lookups of a batch wait for memory together. */
	void prefetch(const Key *key) const
	{
		if (!_slots.empty() && key)
		{
			__builtin_prefetch(&_slots[slot_of(key, _slots.size() - 1)]);
		}
	}

	/** False, and nothing changed, when the key is held already. */
	bool insert(Key *key, Value value)
	{
		if (!key || find(key))
		{
			return false;
		}
		if ((_count + 1) * 2 > _slots.size())
		{
			rehash(_slots.empty() ? 16 : _slots.size() * 2);
		}
		place(key, value);
		_count++;
		return true;
	}

	bool erase(const Key *key)
	{
		if (_slots.empty() || !key)
		{
			return false;
		}
		size_t mask = _slots.size() - 1;
		size_t i = slot_of(key, mask);
		while (_slots[i].first != key)
		{
			if (!_slots[i].first)
			{
				return false;
			}
			i = (i + 1) & mask;
		}

		/* pull later members of the run back so no probe stops early */
		size_t hole = i;
		for (size_t j = (i + 1) & mask; _slots[j].first; j = (j + 1) & mask)
		{
			size_t home = slot_of(_slots[j].first, mask);
			if (((j - home) & mask) >= ((j - hole) & mask))
			{
				_slots[hole] = _slots[j];
				hole = j;
			}
		}
		_slots[hole] = Slot(nullptr, Value());
		_count--;
		return true;
	}

	void clear()
	{
		_slots.clear();
		_count = 0;
	}

private:
	typedef std::pair<Key *, Value> Slot;

	static size_t slot_of(const Key *key, size_t mask)
	{
		uint64_t h = reinterpret_cast<uintptr_t>(key);
		h = (h ^ (h >> 29)) * 0x9e3779b97f4a7c15ull;
		return (size_t)(h >> 32) & mask;
	}

	void place(Key *key, Value value)
	{
		size_t mask = _slots.size() - 1;
		size_t i = slot_of(key, mask);
		while (_slots[i].first)
		{
			i = (i + 1) & mask;
		}
		_slots[i] = Slot(key, value);
	}

	void rehash(size_t n)
	{
		std::vector<Slot> old;
		old.swap(_slots);
		_slots.assign(n, Slot(nullptr, Value()));
		for (const Slot &s : old)
		{
			if (s.first)
			{
				place(s.first, s.second);
			}
		}
	}

	std::vector<Slot> _slots;
	size_t _count = 0;
};

#endif
