#include "core/atoms/IdentityIndex.h"
#include "core/atoms/Atom.h"

#include <charconv>
#include <cstring>

namespace
{
struct Fnv
{
	uint64_t h = 0xcbf29ce484222325ull;

	void add(const char *text, size_t n)
	{
		for (size_t i = 0; i < n; i++)
		{
			h = (h ^ (unsigned char)text[i]) * 0x100000001b3ull;
		}
	}
	void add(const std::string &text) { add(text.data(), text.size()); }
	void add(char c) { add(&c, 1); }

	uint64_t mixed() const
	{
		uint64_t m = h ^ (h >> 31);
		m *= 0x9e3779b97f4a7c15ull;
		return m ^ (m >> 29);
	}
};

/* the residue's part gives the upper 48 bits, which pick the slot; the
 * rest of the text only the lower 16, which tell a residue's atoms apart */
uint64_t combined(const Fnv &residue, const Fnv &rest)
{
	return (residue.mixed() & ~0xffffull) | (rest.mixed() & 0xffffull);
}

bool has_colon(const std::string &text)
{
	return memchr(text.data(), ':', text.size()) != nullptr;
}
}

/* the residue's part ends at the first ':' */
uint64_t IdentityIndex::hash_of(const std::string &text)
{
	size_t colon = text.find(':');
	size_t split = (colon == std::string::npos) ? text.size() : colon;
	Fnv residue, rest;
	residue.add(text.data(), split);
	rest.add(text.data() + split, text.size() - split);
	return combined(residue, rest);
}

namespace
{
/* The residue part of the last atom's hash on this thread: a residue's
 * atoms come one after another, and their chain and code are the same
 * stored copies (one per text), so the pointers tell the texts apart. */
struct LastResidue
{
	const std::string *chain = nullptr;
	const std::string *code = nullptr;
	int num = 0;
	std::string insert;
	bool colon = false;
	Fnv hash;
};

/* The reader's adds and the lookups it asks for ahead of them each keep
 * their own, so the two never undo each other's residue. */
thread_local LastResidue last_residue;
thread_local LastResidue ahead_residue;

/* the pieces of Atom::identity(), fed in its order; the residue's part
 * comes from `last` when the atom shares its residue */
uint64_t hash_pieces(const Atom *atom, LastResidue &last)
{
	const std::string &chain = atom->chain();
	const std::string &code = atom->code();
	const ResidueId &id = atom->residueId();
	if (last.chain != &chain || last.code != &code || last.num != id.num
	    || last.insert != id.insert)
	{
		const std::string &insert = id.insert;
		bool blankInsert = (insert == " ");
		last.chain = &chain;
		last.code = &code;
		last.num = id.num;
		last.insert = insert;
		last.colon = has_colon(chain) || has_colon(code)
		             || (!blankInsert && has_colon(insert));

		char num[16];
		char *end = std::to_chars(num, num + sizeof(num), id.num).ptr;
		Fnv residue;
		if (!chain.empty())
		{
			residue.add(chain);
			residue.add('-');
		}
		residue.add(code);
		residue.add(num, end - num);
		if (!blankInsert)
		{
			residue.add(insert);
		}
		last.hash = residue;
	}
	if (last.colon)
	{
		/* the text's first ':' would not be the one before the name */
		return 0;
	}

	const Fnv &residue = last.hash;
	Fnv rest;
	rest.add(':');
	rest.add(atom->atomName());
	const std::string &op = atom->symmetryOp();
	if (!op.empty())
	{
		rest.add(' ');
		rest.add(op);
	}
	return combined(residue, rest);
}
}

uint64_t IdentityIndex::hash_of(const Atom *atom)
{
	uint64_t h = hash_pieces(atom, last_residue);
	return last_residue.colon ? hash_of(atom->identity()) : h;
}

Atom *IdentityIndex::find(const std::string &identity) const
{
	if (_slots.empty())
	{
		return nullptr;
	}

	uint64_t h = hash_of(identity);
	size_t mask = _slots.size() - 1;
	for (size_t i = home_of(h, mask); _slots[i].second; i = (i + 1) & mask)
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
	grow();
	place(Slot(hash_of(identity), atom));
	_count++;
}

Atom *IdentityIndex::findOrInsert(Atom *atom)
{
	if (!atom)
	{
		return nullptr;
	}
	grow();

	uint64_t h = hash_of(atom);
	std::string identity;
	size_t mask = _slots.size() - 1;
	size_t i = home_of(h, mask);
	for (; _slots[i].second; i = (i + 1) & mask)
	{
		if (_slots[i].first != h)
		{
			continue;
		}
		if (identity.empty())
		{
			identity = atom->identity();
		}
		if (_slots[i].second->identity() == identity)
		{
			return _slots[i].second;
		}
	}
	_slots[i] = Slot(h, atom);
	_count++;
	return nullptr;
}

void IdentityIndex::prefetch(const Atom *atom) const
{
	if (!_slots.empty() && atom)
	{
		uint64_t h = hash_pieces(atom, ahead_residue);
		if (ahead_residue.colon)
		{
			h = hash_of(atom->identity());
		}
		size_t home = home_of(h, _slots.size() - 1);
		__builtin_prefetch(&_slots[home]);
	}
}

void IdentityIndex::reserve(size_t n)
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

void IdentityIndex::erase(Atom *atom, const std::string &identity)
{
	if (_slots.empty())
	{
		return;
	}

	uint64_t h = hash_of(identity);
	size_t mask = _slots.size() - 1;
	size_t i = home_of(h, mask);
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
		size_t home = home_of(_slots[j].first, mask);
		if (((j - home) & mask) >= ((j - hole) & mask))
		{
			_slots[hole] = _slots[j];
			hole = j;
		}
	}
	_slots[hole] = Slot(0, nullptr);
	_count--;
}

void IdentityIndex::grow()
{
	if ((_count + 1) * 2 > _slots.size())
	{
		rehash(_slots.empty() ? 16 : _slots.size() * 2);
	}
}

void IdentityIndex::place(const Slot &slot)
{
	size_t mask = _slots.size() - 1;
	size_t i = home_of(slot.first, mask);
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
