/*
 * Keeps the lists of bond lengths, angles, torsions, chiralities and hyper values held by one atom
 * or by a group, and refuses duplicates. An atom packs its pointers into one array cut up by end
 * offsets, while a group has a vector per kind plus a combined list, a parameter index by residue
 * and hash sets of keys. The addBondstraint methods ask admit() first, then list the pointer. The
 * holder that owns the restraints also lets a newly added torsion spread rigidity, a search that
 * reads the atoms' own lists, so those must be filled beforehand.
 */
#include "core/atoms/HasBondstraints.h"
#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/BondAngle.h"
#include "core/atoms/BondLength.h"
#include "core/atoms/BondTorsion.h"
#include "core/atoms/Chirality.h"
#include "core/atoms/HyperValue.h"
#include "core/atoms/residue_compare.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <set>
#include <stdexcept>
#include <unordered_set>
#include <vector>

// The copy is shallow: it points at the same restraints as the source and takes over no ownership
// flag from it.
HasBondstraints::HasBondstraints(const HasBondstraints &o) : _atom(o._atom)
{
	if (o._groupLists)
	{
		_groupLists = new GroupLists();
		for (int k = 0; k < KindCount; k++)
		{
			_groupLists->kinds[k] = o._groupLists->kinds[k];
		}
		_groupLists->all = o._groupLists->all;
		_groupLists->parameters = o._groupLists->parameters;
		_groupLists->residueParameters = o._groupLists->residueParameters;
		// Key sets are not copied. `from` marks how many entries the copy started with, and
		// completeSet() makes keys just for those after it, so duplicate checks on the copied
		// group compare against additions made since the copy.
		_groupLists->keys.lengths.from = count(Lengths);
		_groupLists->keys.angles.from = count(Angles);
		_groupLists->keys.torsions.from = count(Torsions);
		_groupLists->keys.chiralities.from = count(Chiralities);
	}
	else if (o._items)
	{
		makeRoom(o._ends[KindCount - 1]);
		std::copy(o._items, o._items + o._ends[KindCount - 1], _items);
		std::copy(o._ends, o._ends + KindCount, _ends);
	}
}

HasBondstraints::~HasBondstraints()
{
	// Frees the lists alone. The restraints they point to are deleted by deleteBondstraints(),
	// which has to run earlier if this holder owns them.
	delete _groupLists;
	if (_items)
	{
		Bondstraint::operator delete(_items, _room * sizeof(void *));
	}
}

// Sets the atom's array to hold at least `room` pointers in total, not `room` more. Growing moves
// the array, so addresses into the old one do not survive the call.
void HasBondstraints::makeRoom(size_t room)
{
	if (room <= _room)
	{
		return;
	}
	if (room > UINT32_MAX)
	{
		throw std::length_error("Too many restraints on one atom");
	}
	/* carved beside the restraints, without a heap header, in whole
	 * steps of the carving so none of the chunk is left over */
	if (room < UINT32_MAX)
	{
		// Rounds up to an even count, so 5 becomes 6. UINT32_MAX is left odd, because one more
		// would wrap to 0 when stored in the 32-bit _room.
		room = (room + 1) & ~size_t(1);
	}
	// Allocated before the old array is released, so a throw here leaves the holder unchanged.
	void **grown = static_cast<void **>(
	Bondstraint::operator new(room * sizeof(void *)));
	if (_items)
	{
		std::copy(_items, _items + _ends[KindCount - 1], grown);
		// The size passed must be the one allocated, which is why _room keeps the rounded figure.
		Bondstraint::operator delete(_items, _room * sizeof(void *));
	}
	_items = grown;
	_room = (uint32_t)room;
}

// Puts b at the end of its kind's stretch of the atom's array. With 2 lengths and 1 angle the
// first ends are 2 and 3; a new length moves the angle from index 2 to 3, goes in at 2, and the
// ends become 3 and 4.
inline void HasBondstraints::append(Kind kind, void *b)
{
	if (!isAtom())
	{
		groupLists()->kinds[kind].push_back(b);
		return;
	}

	size_t size = _ends[KindCount - 1];
	// Without a reservation the room runs 0, 4, 6, 10, 16, since makeRoom() rounds 9 and 15 up to
	// even.
	if (size == _room)
	{
		/* unreserved: grow by half, as most atoms stop at a handful */
		makeRoom(size + (size < 4 ? 4 : size / 2));
	}
	size_t at = _ends[kind];
	if (at < size)
	{
		// The ranges overlap and move right, so copying must start from the back or entries would
		// be overwritten before they are moved.
		std::copy_backward(_items + at, _items + size, _items + size + 1);
	}
	_items[at] = b;
	/* every kind from this one on ends one later */
	static_assert(Chiralities == KindCount - 1, "the last kind ends all");
	// Falling through raises the end of this kind and of those stored after it: a new hyper value
	// moves the ends of Hypers, Torsions and Chiralities and leaves the three before them. The
	// case order must therefore follow the order of the enum.
	switch (kind)
	{
	case Lengths:
		_ends[Lengths]++;
		/* fall through */
	case Angles:
		_ends[Angles]++;
		/* fall through */
	case Centred:
		_ends[Centred]++;
		/* fall through */
	case Hypers:
		_ends[Hypers]++;
		/* fall through */
	case Torsions:
		_ends[Torsions]++;
		/* fall through */
	default:
		_ends[Chiralities]++;
	}
}

HasBondstraints::GroupLists *HasBondstraints::groupLists()
{
	if (!_groupLists)
	{
		_groupLists = new GroupLists();
	}
	return _groupLists;
}

std::vector<Parameter *> &
HasBondstraints::GroupLists::parametersOf(const ResidueId &id)
{
	// Restraints tend to arrive residue by residue, so the last map entry is remembered to save a
	// lookup. The pointer stays good while the map grows, because std::map does not move its
	// nodes; erasing that entry would break it.
	if (!lastResidue || !same_residue_key(lastResidue->first, id))
	{
		lastResidue = &*residueParameters.emplace(id,
		                                          std::vector<Parameter *>())
		                .first;
	}
	return lastResidue->second;
}

// `all` records a group's restraints of every kind in order of addition. It serves the index of
// bondstraint() and is the list deleteBondstraints() works from, so a restraint missing from it
// would not be freed.
void HasBondstraints::listForGroup(Bondstraint *b)
{
	if (!isAtom())
	{
		groupLists()->all.push_back(b);
	}
}

size_t HasBondstraints::bondstraintCount() const
{
	if (_groupLists)
	{
		return _groupLists->all.size();
	}
	if (!isAtom())
	{
		return 0;
	}
	// Centred is left out because its angles are already counted under Angles.
	return count(Lengths) + count(Angles) + count(Torsions)
	       + count(Chiralities) + count(Hypers);
}

// For a group the index follows order of addition and must be below bondstraintCount(). For an
// atom it runs through lengths, angles, torsions, chiralities and hyper values, which is not the
// storage order: with 2 lengths and 3 angles, index 4 gives angle 2. Past the end an atom gives
// nullptr.
Bondstraint *HasBondstraints::bondstraint(int i) const
{
	if (_groupLists)
	{
		return _groupLists->all[i];
	}

	size_t k = i;
	if (k < bondLengthCount()) return bondLength(k);
	k -= bondLengthCount();
	if (k < bondAngleCount()) return bondAngle(k);
	k -= bondAngleCount();
	if (k < torsionCount()) return bondTorsion(k);
	k -= torsionCount();
	if (k < chiralityCount()) return chirality(k);
	k -= chiralityCount();
	if (k < hyperValueCount()) return hyperValue(k);
	return nullptr;
}

namespace
{
Atom *self_of(const HasBondstraints *h)
{
	return const_cast<HasBondstraints *>(h)->atomIdentity();
}

// A null self, meaning the holder has no atom identity, matches nothing in this test or the two
// torsion tests below.
bool terminal_angle(Atom *self, BondAngle *a)
{
	return self && self != a->centre() && (self == a->atom(0)
	                                       || self == a->atom(2));
}

bool central_torsion(Atom *self, BondTorsion *t)
{
	return self && t->atomIsCentral(self);
}

bool terminal_torsion(Atom *self, BondTorsion *t)
{
	return self && !t->atomIsCentral(self) && (self == t->atom(0)
	                                           || self == t->atom(3));
}

template <class T, class Test>
size_t count_of(BondstraintSpan<T> list, Atom *self, Test test)
{
	size_t n = 0;
	for (T *t : list)
	{
		n += test(self, t) ? 1 : 0;
	}
	return n;
}

template <class T, class Test>
T *nth_of(BondstraintSpan<T> list, Atom *self, Test test, int i)
{
	for (T *t : list)
	{
		// The index drops only when the test passes, so i counts matching entries and not
		// positions in the list.
		if (test(self, t) && i-- == 0)
		{
			return t;
		}
	}
	return nullptr;
}
}

size_t HasBondstraints::terminalAngleCount() const
{
	return count_of(bondAngles(), self_of(this), terminal_angle);
}

BondAngle *HasBondstraints::terminalAngle(int i) const
{
	return nth_of(bondAngles(), self_of(this), terminal_angle, i);
}

size_t HasBondstraints::terminalTorsionCount() const
{
	return count_of(bondTorsions(), self_of(this), terminal_torsion);
}

BondTorsion *HasBondstraints::terminalTorsion(int i) const
{
	return nth_of(bondTorsions(), self_of(this), terminal_torsion, i);
}

size_t HasBondstraints::centralTorsionCount() const
{
	return count_of(bondTorsions(), self_of(this), central_torsion);
}

BondTorsion *HasBondstraints::centralTorsion(int i) const
{
	return nth_of(bondTorsions(), self_of(this), central_torsion, i);
}

// An atom gets the shared empty list even when it holds torsions; its parameters are reached
// through findParameter().
const std::vector<Parameter *> &HasBondstraints::parameters() const
{
	static const std::vector<Parameter *> none;
	return _groupLists ? _groupLists->parameters : none;
}

const std::map<ResidueId, std::vector<Parameter *>> &
HasBondstraints::residueParameters() const
{
	static const std::map<ResidueId, std::vector<Parameter *>> none;
	return _groupLists ? _groupLists->residueParameters : none;
}

namespace
{
// The smallest of a restraint's equivalent atom orders stands for them all, so A-B-C and C-B-A
// give one key. KeySet uses this virtual form on stored pointers and callers use the typed forms
// below, so both must yield the same key for a restraint.
Bondstraint::Key least_key(const Bondstraint *b)
{
	Bondstraint::Key least = b->key(0);
	for (int i = 1; i < b->keyCount(); i++)
	{
		Bondstraint::Key k = b->key(i);
		if (k < least)
		{
			least = k;
		}
	}
	return least;
}

/* least_key for each kind, from the atoms in the orders its key(i) gives,
 * without a virtual call per order */
typedef Bondstraint::Key Key;

Key least_of(const Key *keys, int n)
{
	Key least = keys[0];
	for (int i = 1; i < n; i++)
	{
		if (keys[i] < least)
		{
			least = keys[i];
		}
	}
	return least;
}

Key least_key(const BondLength *b)
{
	Atom *p = b->atom(0), *q = b->atom(1);
	const Key keys[] = {Key(p, q), Key(q, p)};
	return least_of(keys, 2);
}

Key least_key(const BondAngle *b)
{
	Atom *p = b->atom(0), *q = b->atom(1), *r = b->atom(2);
	const Key keys[] = {Key(p, q, r), Key(r, q, p)};
	return least_of(keys, 2);
}

Key least_key(const BondTorsion *b)
{
	Atom *p = b->atom(0), *q = b->atom(1), *r = b->atom(2), *s = b->atom(3);
	const Key keys[] = {Key(p, q, r, s), Key(s, r, q, p)};
	return least_of(keys, 2);
}

Key least_key(const Chirality *b)
{
	Atom *o = b->centre();
	Atom *p = b->atom(0), *q = b->atom(1), *r = b->atom(2);
	// The centre stays first while the other three take all six orders, so two chiralities
	// differing only in the order of their neighbours share a key.
	const Key keys[] = {Key(o, p, q, r), Key(o, r, p, q), Key(o, q, r, p),
	                    Key(o, q, p, r), Key(o, p, r, q), Key(o, r, q, p)};
	return least_of(keys, 6);
}

size_t hash_of(const Bondstraint::Key &k)
{
	size_t h = 0;
	for (Atom *a : k._atoms)
	{
		h = (h ^ (reinterpret_cast<uintptr_t>(a) >> 3)) * 0x9e3779b97f4a7c15ull;
	}
	// Slots are chosen by the low bits, so the better mixed high bits are folded down into them.
	return h ^ (h >> 29);
}

template <class T>
bool listed(BondstraintSpan<T> list, T *b)
{
	for (T *held : list)
	{
		if (*held == *b)
		{
			return true;
		}
	}
	return false;
}
}

namespace
{
const int tag_shift = 48;
// A tagged slot keeps the pointer in its low 48 bits and the top 16 bits of the hash above it.
const uintptr_t address_bits = (uintptr_t(1) << tag_shift) - 1;

uintptr_t tag_of(size_t hash)
{
	return uintptr_t(hash >> 48) << tag_shift;
}
}

Bondstraint *HasBondstraints::KeySet::find(const Bondstraint::Key &least) const
{
	if (_slots.empty())
	{
		return nullptr;
	}

	size_t hash = hash_of(least);
	uintptr_t tag = _tagged ? tag_of(hash) : 0;
	uintptr_t address = _tagged ? address_bits : ~uintptr_t(0);
	size_t mask = _slots.size() - 1;
	// Linear probing: the size is a power of two, so the mask wraps slot 15 of 16 back to 0. An
	// empty slot ends the search, and insert() keeps at least half of them empty, so the loop
	// stops.
	for (size_t i = hash & mask; _slots[i]; i = (i + 1) & mask)
	{
		uintptr_t slot = _slots[i];
		// A different tag rules the slot out without touching the restraint's memory. In an
		// untagged set both sides are 0, so every occupied slot on the path gets the full
		// comparison.
		if ((slot & ~address) != tag)
		{
			continue;
		}
		Bondstraint *held = reinterpret_cast<Bondstraint *>(slot & address);
		if (least_key(held) == least)
		{
			return held;
		}
	}
	return nullptr;
}

// Does not look for an equal key; the count has to match the list entry for entry, even if a list
// holds equal restraints.
void HasBondstraints::KeySet::insert(Bondstraint *b,
                                     const Bondstraint::Key &least)
{
	// A pointer that uses the high bits leaves no room for a tag, so the whole set changes to
	// plain pointers first.
	if (_tagged && (reinterpret_cast<uintptr_t>(b) & ~address_bits))
	{
		rebuild(_slots.size(), false);
	}
	// Doubles before the set is more than half full: with 16 slots the ninth entry gives 18 > 16
	// and the size becomes 32.
	if ((_count + 1) * 2 > _slots.size())
	{
		rebuild(_slots.empty() ? 16 : _slots.size() * 2, _tagged);
	}
	place(b, hash_of(least));
	_count++;
}

void HasBondstraints::KeySet::place(Bondstraint *b, size_t hash)
{
	size_t mask = _slots.size() - 1;
	size_t i = hash & mask;
	while (_slots[i])
	{
		i = (i + 1) & mask;
	}
	uintptr_t p = reinterpret_cast<uintptr_t>(b);
	_slots[i] = _tagged ? (p | tag_of(hash)) : p;
}

void HasBondstraints::KeySet::rebuild(size_t size, bool tagged)
{
	std::vector<uintptr_t> old;
	old.swap(_slots);
	// Taken from the old _tagged before it is replaced, because the old slots must be decoded the
	// way they were written.
	uintptr_t address = _tagged ? address_bits : ~uintptr_t(0);
	_tagged = tagged;
	_slots.assign(size, 0);
	for (uintptr_t slot : old)
	{
		if (slot)
		{
			Bondstraint *b = reinterpret_cast<Bondstraint *>(slot & address);
			// Hashes are worked out again from the atoms, so the restraints in the set must still
			// be alive.
			place(b, hash_of(least_key(b)));
		}
	}
}

template <class T>
HasBondstraints::KeySet &
HasBondstraints::completeSet(KeySet KeySets::*kind,
                             BondstraintSpan<T> list) const
{
	GroupLists *lists = const_cast<HasBondstraints *>(this)->groupLists();
	KeySet &set = lists->keys.*kind;
	// The set is up to date when its size plus `from` equals the list's length. With 12 entries,
	// `from` 10 and an empty set, keys are made for entries 10 and 11. This is also reached from
	// const queries, which may therefore write to the group's keys.
	if (set.size() + set.from != list.size())
	{
		set.clear();
		for (size_t i = set.from; i < list.size(); i++)
		{
			set.insert(list[i], least_key(list[i]));
		}
	}
	return set;
}

template <class T>
bool HasBondstraints::holds(KeySet KeySets::*kind,
                            BondstraintSpan<T> list, T *b) const
{
	if (isAtom())
	{
		return listed(list, b);
	}
	if (list.empty())
	{
		return false;
	}
	return completeSet(kind, list).find(least_key(b)) != nullptr;
}

// Tells whether b should be listed. It must run before the append: the key goes in while the list
// is still one short, and the append then restores the match that completeSet() checks. `fresh` is
// the caller's promise that no equal restraint is held, which saves the search.
template <class T>
bool HasBondstraints::admit(KeySet KeySets::*kind,
                            BondstraintSpan<T> list, T *b, bool fresh)
{
	if (isAtom())
	{
		return fresh || !listed(list, b);
	}

	if (fresh)
	{
		/* a set not made yet is made from the list when first asked */
		KeySet &set = groupLists()->keys.*kind;
		// A set that is empty or already behind is left alone; its size will not match the list,
		// and the next lookup rebuilds it.
		if (set.size() > 0 && set.size() + set.from == list.size())
		{
			set.insert(b, least_key(b));
		}
		return true;
	}

	KeySet &set = completeSet(kind, list);
	Bondstraint::Key least = least_key(b);
	if (set.find(least))
	{
		return false;
	}
	set.insert(b, least);
	return true;
}

// A duplicate is dropped silently and not deleted, so it stays with the caller.
void HasBondstraints::addBondstraint(BondLength *length, bool fresh)
{
	if (!admit(&KeySets::lengths, bondLengths(), length, fresh))
	{
		return;
	}

	listForGroup(length);
	append(Lengths, length);
}

void HasBondstraints::addBondstraint(BondAngle *angle, bool fresh)
{
	if (!admit(&KeySets::angles, bondAngles(), angle, fresh))
	{
		return;
	}

	listForGroup(angle);
	append(Angles, angle);

	if (isAtom() && static_cast<HasBondstraints *>(angle->centre()) == this)
	{
		// The atom at the centre lists the angle a second time under Centred, so its centred
		// angles can be read without testing the rest.
		append(Centred, angle);
	}
}

void HasBondstraints::addBondstraint(HyperValue *value)
{
	for (HyperValue *held : hyperValues())
	{
		// One atom may hold several values under different names, so both atom and name must agree
		// for a duplicate. Hyper values have no key set, so groups scan their list too.
		if (held->atom(0) == value->atom(0) && held->name() == value->name())
		{
			return;
		}
	}

	listForGroup(value);
	append(Hypers, value);
	if (!isAtom())
	{
		groupLists()->parameters.push_back(value);
		groupLists()->parametersOf(value->residueId()).push_back(value);
	}
}

void HasBondstraints::addBondstraint(BondTorsion *torsion, bool fresh,
                                     bool settled)
{
	if (!admit(&KeySets::torsions, bondTorsions(), torsion, fresh))
	{
		return;
	}

	listForGroup(torsion);
	append(Torsions, torsion);

	if (!isAtom())
	{
		groupLists()->parameters.push_back(torsion);
		const BondTorsion *held = torsion;
		groupLists()->parametersOf(held->residueId()).push_back(torsion);
	}

	/* one pass fixes all it ever will: the torsions it fixes lie about
	 * bonds of the network it searched, so a second finds nothing new */
	if (_ownsBondstraints && !settled)
	{
		// Runs in the owner alone. It follows the atoms' own torsion and bond lists, so anything
		// not yet listed on the atoms is missed.
		propagateRigidity(torsion);
	}
}

void HasBondstraints::addBondstraint(Chirality *chirality, bool fresh)
{
	/* Checked before anything is listed, so a refused chirality leaves the
	 * holder as it was. */
	if (isAtom() && static_cast<HasBondstraints *>(chirality->centre()) != this)
	{
		throw std::runtime_error("Adding chirality to inappropriate centre atom");
	}

	if (!admit(&KeySets::chiralities, chiralities(), chirality, fresh))
	{
		return;
	}

	listForGroup(chirality);
	append(Chiralities, chirality);
}

// The counts are additions to what is already held, not totals. An atom needs the sum of them as
// its kinds share one array; a group keeps no centred list and ignores that count.
void HasBondstraints::reserveBondstraints(size_t angles, size_t torsions,
                                          size_t chiralities, size_t lengths,
                                          size_t centred)
{
	if (isAtom())
	{
		makeRoom(_ends[KindCount - 1] + lengths + angles + centred + torsions
		         + chiralities);
	}
	else
	{
		std::vector<void *> *kinds = groupLists()->kinds;
		kinds[Lengths].reserve(kinds[Lengths].size() + lengths);
		kinds[Angles].reserve(kinds[Angles].size() + angles);
		kinds[Torsions].reserve(kinds[Torsions].size() + torsions);
		kinds[Chiralities].reserve(kinds[Chiralities].size() + chiralities);
		std::vector<Parameter *> &parameters = groupLists()->parameters;
		parameters.reserve(parameters.size() + torsions);
		std::vector<Bondstraint *> &all = groupLists()->all;
		all.reserve(all.size() + lengths + angles + torsions + chiralities);
	}
}

void HasBondstraints::trimBondstraintLists()
{
	if (isAtom() || !_groupLists)
	{
		return;
	}
	for (std::vector<void *> &list : _groupLists->kinds)
	{
		list.shrink_to_fit();
	}
	_groupLists->all.shrink_to_fit();
	_groupLists->parameters.shrink_to_fit();
}

bool HasBondstraints::hasBondLength(BondLength *length) const
{
	return holds(&KeySets::lengths, bondLengths(), length);
}

bool HasBondstraints::hasBondAngle(BondAngle *angle) const
{
	return holds(&KeySets::angles, bondAngles(), angle);
}

bool HasBondstraints::hasTorsion(BondTorsion *torsion) const
{
	return holds(&KeySets::torsions, bondTorsions(), torsion);
}

bool HasBondstraints::hasChirality(Chirality *chirality) const
{
	return holds(&KeySets::chiralities, chiralities(), chirality);
}

bool HasBondstraints::hasHyperValue(HyperValue *value) const
{
	for (HyperValue *held : hyperValues())
	{
		// Any value on the same atom counts, whatever its name, which is wider than the duplicate
		// test in addBondstraint().
		if (held->atom(0) == value->atom(0))
		{
			return true;
		}
	}
	return false;
}

BondLength *HasBondstraints::findBondLength(Atom *a, Atom *b) const
{
	// The probe exists just for the comparison and is not listed. The search goes through the list
	// in turn, even for a group, where hasBondLength() would use the keys.
	BondLength probe(nullptr, a, b, 0);
	for (BondLength *bl : bondLengths())
	{
		if (*bl == probe)
		{
			return bl;
		}
	}
	return nullptr;
}

BondAngle *HasBondstraints::findBondAngle(Atom *a, Atom *b, Atom *c,
                                          bool mustExist) const
{
	BondAngle probe(nullptr, a, b, c, 0, 0);
	for (BondAngle *ba : bondAngles())
	{
		if (*ba == probe)
		{
			return ba;
		}
	}

	if (mustExist)
	{
		throw std::runtime_error("No bond angle " + probe.desc() +
		                         " found between " + a->desc() + " " +
		                         b->desc() + " " + c->desc());
	}
	return nullptr;
}

// Finds the angles that contain all the given atoms in any position. An empty set matches every
// angle, and more than three atoms match none.
std::vector<BondAngle *>
HasBondstraints::findBondAngles(std::set<Atom *> atoms) const
{
	std::vector<BondAngle *> found;
	for (BondAngle *ba : bondAngles())
	{
		bool all = true;
		for (Atom *atom : atoms)
		{
			if (atom != ba->atom(0) && atom != ba->atom(1) &&
			    atom != ba->atom(2))
			{
				all = false;
				break;
			}
		}
		if (all)
		{
			found.push_back(ba);
		}
	}
	return found;
}

BondTorsion *HasBondstraints::findBondTorsion(std::string desc) const
{
	for (BondTorsion *t : bondTorsions())
	{
		if (t->hasDesc(desc))
		{
			return t;
		}
	}
	return nullptr;
}

BondTorsion *HasBondstraints::findBondTorsion(Atom *a, Atom *b, Atom *c,
                                              Atom *d) const
{
	for (BondTorsion *t : bondTorsions())
	{
		if (t->matchesAtoms(a, b, c, d))
		{
			return t;
		}
	}
	return nullptr;
}

Chirality *HasBondstraints::findChirality(Atom *centre, Atom *a, Atom *b,
                                          Atom *c) const
{
	Chirality probe(nullptr, centre, a, b, c, 0);
	for (Chirality *ch : chiralities())
	{
		if (*ch == probe)
		{
			return ch;
		}
	}
	return nullptr;
}

HyperValue *HasBondstraints::findHyperValue(Atom *atom) const
{
	BondstraintSpan<HyperValue> values = hyperValues();
	// Searched from the back, so the value added last wins when an atom has several.
	for (auto it = values.rbegin(); it != values.rend(); ++it)
	{
		if ((*it)->atom(0) == atom)
		{
			return *it;
		}
	}
	return nullptr;
}

Parameter *HasBondstraints::findParameter(std::string desc,
                                          const ResidueId &id) const
{
	if (isAtom())
	{
		/* an atom holds a handful of parameters and no residue index */
		auto matches = [&desc, &id](Parameter *p)
		{
			const ResidueId &held = p->residueId();
			// Neither id less than the other is the same test the group's residue map applies to
			// its keys.
			return !(held < id) && !(id < held) && p->hasDesc(desc);
		};
		for (Parameter *p : bondTorsions())
		{
			if (matches(p))
			{
				return p;
			}
		}
		for (Parameter *p : hyperValues())
		{
			if (matches(p))
			{
				return p;
			}
		}
		return nullptr;
	}

	if (!_groupLists)
	{
		return nullptr;
	}
	auto it = _groupLists->residueParameters.find(id);
	if (it == _groupLists->residueParameters.end())
	{
		return nullptr;
	}

	for (Parameter *p : it->second)
	{
		if (p->hasDesc(desc) && p->residueId() == id)
		{
			return p;
		}
	}
	return nullptr;
}

void HasBondstraints::addBondstraintsFrom(HasBondstraints *other)
{
	for (BondLength *bl : other->bondLengths())
	{
		addBondstraint(bl);
	}

	// Bond lengths are taken in any case; the other kinds only by a holder that inherits all.
	// Pointers are shared and ownership does not move.
	if (!_inheritsAll)
	{
		return;
	}

	for (BondAngle *ba : other->bondAngles())
	{
		addBondstraint(ba);
	}
	for (BondTorsion *bt : other->bondTorsions())
	{
		addBondstraint(bt);
	}
	for (HyperValue *hv : other->hyperValues())
	{
		addBondstraint(hv);
	}
	for (Chirality *ch : other->chiralities())
	{
		addBondstraint(ch);
	}
}

// Moves just the duty to delete. The group will free what its own list holds, so it should already
// list these restraints. If it owns restraints already, this holder keeps its duty.
void HasBondstraints::giveBondstraintOwnership(AtomGroup *group)
{
	if (_ownsBondstraints && !group->ownsBondstraints())
	{
		_ownsBondstraints = false;
		group->setOwnsBondstraints(true);
	}
}

void HasBondstraints::deleteBondstraints()
{
	if (!_ownsBondstraints)
	{
		return;
	}

	if (!_groupLists)
	{
		return;
	}
	for (Bondstraint *b : _groupLists->all)
	{
		delete b;
	}
	// Emptied so that a second call does not delete the same restraints again.
	_groupLists->all.clear();
}

namespace
{
// True when two bonded atoms of the torsion share one position.
bool unplaced(BondTorsion *t)
{
	for (int i = 0; i < 3; i++)
	{
		glm::vec3 d = t->atom(i)->initialPosition() - t->atom(i + 1)->initialPosition();
		// The limit is on the squared distance, so atoms closer than 0.001 count as sharing a
		// position.
		if (glm::dot(d, d) < 1e-6f)
		{
			return true;
		}
	}
	return false;
}

// Whether `to` is reached from `from` in at most `most` bonds, never
// stepping onto an atom of `avoid`.
bool joined(Atom *from, Atom *to, int most, const std::set<Atom *> &avoid)
{
	std::vector<Atom *> front{from};
	// Atoms to avoid start out as seen, so the search does not spread through them.
	std::set<Atom *> seen(avoid);
	seen.insert(from);
	for (int step = 0; step < most && !front.empty(); step++)
	{
		std::vector<Atom *> next;
		for (Atom *a : front)
		{
			for (size_t i = 0; i < a->bondLengthCount(); i++)
			{
				Atom *n = a->connectedAtom(static_cast<int>(i));
				if (n == to)
				{
					return true;
				}
				if (seen.insert(n).second)
				{
					next.push_back(n);
				}
			}
		}
		front = next;
	}
	return false;
}

/** Pointers seen: a short list searched in turn, as rigid networks mostly
 *  are, and a hash set once it grows past that. Kept in order of insertion. */
template <class T>
class SeenSet
{
public:
	bool contains(T *t) const
	{
		if (_many.empty())
		{
			return std::find(_list.begin(), _list.end(), t) != _list.end();
		}
		return _many.count(t) > 0;
	}

	bool insert(T *t)
	{
		if (contains(t))
		{
			return false;
		}
		_list.push_back(t);
		// From the 49th entry the hash set answers lookups, while the list still holds everything
		// in order.
		if (!_many.empty() || _list.size() > 48)
		{
			if (_many.empty())
			{
				_many.insert(_list.begin(), _list.end());
			}
			_many.insert(t);
		}
		return true;
	}

	const std::vector<T *> &list() const { return _list; }

	/** Empty again, keeping the room it had. */
	void clear()
	{
		_list.clear();
		if (!_many.empty())
		{
			_many.clear();
		}
	}

private:
	std::vector<T *> _list;
	std::unordered_set<T *> _many;
};

double snapped_torsion(double measured)
{
	float m = (float)measured;
	// Near-flat angles are made exactly flat: 5 and 355 give 0, 175 and -175 give 180, and 65
	// stays as it is.
	double v = (fabs(m) < 10 || fabs(m) > 350) ? 0 : m;
	if (fabs(v) > 170 && fabs(v) < 190)
	{
		v = 180;
	}
	if (fabs(v) < 10)
	{
		v = 0;
	}
	return v;
}
}

bool HasBondstraints::propagateRigidity(BondTorsion *torsion)
{
	if (!torsion->isConstrained())
	{
		return false;
	}

	/* a knotting thread spreads from many torsions in turn: the lists
	 * keep their room from one to the next */
	struct Scratch
	{
		std::vector<BondTorsion *> stack;
		SeenSet<BondTorsion> visited;
		SeenSet<Atom> rigid;
	};
	// The lists are shared by all calls on a thread, so nothing called inside these loops may come
	// back into this method.
	static thread_local Scratch scratch;
	std::vector<BondTorsion *> &stack = scratch.stack;
	SeenSet<BondTorsion> &visited = scratch.visited;
	SeenSet<Atom> &rigid = scratch.rigid;
	stack.assign(1, torsion);
	visited.clear();
	rigid.clear();

	while (!stack.empty())
	{
		BondTorsion *v = stack.back();
		stack.pop_back();
		// A torsion can be pushed from several atoms before it is popped; later copies are skipped
		// here.
		if (!visited.insert(v))
		{
			continue;
		}

		/* only constrained torsions spread, and nothing is constrained
		 * until the search is done: free ones never go on the stack */
		for (int i = 1; i <= 2; i++)
		{
			Atom *centre = v->atom(i);
			rigid.insert(centre);
			for (BondTorsion *next : centre->bondTorsions())
			{
				if (next->isConstrained() && !visited.contains(next))
				{
					stack.push_back(next);
				}
			}
		}
	}

	/* each free torsion about a bond between two rigid atoms: read from
	 * the torsions of one centre, the other centre bonded to it */
	bool changed = false;
	for (Atom *u : rigid.list())
	{
		for (BondTorsion *w : u->bondTorsions())
		{
			if (w->isConstrained())
			{
				continue;
			}
			// Yields nothing when u is an end atom of the torsion, so only torsions turning about
			// u's own bond go on.
			Atom *n = (w->atom(1) == u) ? w->atom(2)
			          : (w->atom(2) == u) ? w->atom(1) : nullptr;
			if (!n || n == u || !rigid.contains(n)
			    || !u->isConnectedToAtom(n))
			{
				continue;
			}

			double m = w->measurement(BondTorsion::SourceInitial);
			// Coincident atoms can still yield a finite but meaningless angle, hence the separate
			// position test.
			if (!std::isfinite(m) || unplaced(w))
			{
				// No positions to measure (atoms still at one point):
				// the ends are cis when they share a ring of the flat
				// system, trans otherwise.
				std::set<Atom *> centre{w->atom(1), w->atom(2)};
				// In a six-membered ring the ends meet round the far side in 3 bonds, giving 0. A
				// substituent whose only bond is to a centre atom cannot get past it, giving 180.
				m = joined(w->atom(0), w->atom(3), 4, centre) ? 0 : 180;
			}
			w->constrainTo(snapped_torsion(m));
			changed = true;
		}
	}

	return changed;
}
