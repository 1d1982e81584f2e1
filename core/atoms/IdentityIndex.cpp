#include "core/atoms/IdentityIndex.h"
#include "core/atoms/Atom.h"

uint64_t IdentityIndex::hash_of(const std::string &text)
{
	/* FNV-1a, then mixed so the low bits pick the slot */
	uint64_t h = 0xcbf29ce484222325ull;
	for (unsigned char c : text)
	{
		h = (h ^ c) * 0x100000001b3ull;
	}
	h ^= h >> 31;
	h *= 0x9e3779b97f4a7c15ull;
	return h ^ (h >> 29);
}

Atom *IdentityIndex::find(const std::string &identity) const
{
	if (_slots.empty())
	{
		return nullptr;
	}

	uint64_t h = hash_of(identity);
	size_t mask = _slots.size() - 1;
	for (size_t i = h & mask; _slots[i].second; i = (i + 1) & mask)
	{
		if (_slots[i].first == h && _slots[i].second->identity() == identity)
		{
			return _slots[i].second;
		}
	}
	return nullptr;
}

void IdentityIndex::insert(Atom *atom, const std::string &identity)
{
	if (!atom)
	{
		return;
	}
	if ((_count + 1) * 2 > _slots.size())
	{
		rehash(_slots.empty() ? 16 : _slots.size() * 2);
	}
	place(Slot(hash_of(identity), atom));
	_count++;
}

void IdentityIndex::erase(Atom *atom, const std::string &identity)
{
	if (_slots.empty())
	{
		return;
	}

	uint64_t h = hash_of(identity);
	size_t mask = _slots.size() - 1;
	size_t i = h & mask;
	while (!(_slots[i].first == h && _slots[i].second == atom))
	{
		if (!_slots[i].second)
		{
			return;
		}
		i = (i + 1) & mask;
	}

	/* pull later members of the run back so no probe stops early */
	size_t hole = i;
	for (size_t j = (i + 1) & mask; _slots[j].second; j = (j + 1) & mask)
	{
		size_t home = _slots[j].first & mask;
		if (((j - home) & mask) >= ((j - hole) & mask))
		{
			_slots[hole] = _slots[j];
			hole = j;
		}
	}
	_slots[hole] = Slot(0, nullptr);
	_count--;
}

void IdentityIndex::place(const Slot &slot)
{
	size_t mask = _slots.size() - 1;
	size_t i = slot.first & mask;
	while (_slots[i].second)
	{
		i = (i + 1) & mask;
	}
	_slots[i] = slot;
}

void IdentityIndex::rehash(size_t n)
{
	std::vector<Slot> old;
	old.swap(_slots);
	_slots.assign(n, Slot(0, nullptr));
	for (const Slot &s : old)
	{
		if (s.second)
		{
			place(s);
		}
	}
}
