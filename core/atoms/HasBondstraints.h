#ifndef KELVO_HAS_BONDSTRAINTS_H
#define KELVO_HAS_BONDSTRAINTS_H

#include "core/atoms/Bondstraint.h"
#include "core/atoms/ResidueId.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

class Atom;
class AtomGroup;
class BondLength;
class BondAngle;
class BondTorsion;
class Chirality;
class HyperValue;
class Parameter;

/** A holder's restraints of one kind, read in place: iterates, counts and
 *  indexes as a const vector of them would, and copies into one. Lasts
 *  until the holder gains or loses a restraint. */
template <class T>
class BondstraintSpan
{
public:
	class iterator
	{
	public:
		typedef std::random_access_iterator_tag iterator_category;
		typedef T *value_type;
		typedef std::ptrdiff_t difference_type;
		typedef T *const *pointer;
		typedef T *reference;

		iterator() = default;
		explicit iterator(void *const *at) : _at(at) {}
		T *operator*() const { return static_cast<T *>(*_at); }
		T *operator[](difference_type i) const
		{ return static_cast<T *>(_at[i]); }
		iterator &operator++() { ++_at; return *this; }
		iterator operator++(int) { iterator old = *this; ++_at; return old; }
		iterator &operator--() { --_at; return *this; }
		iterator operator--(int) { iterator old = *this; --_at; return old; }
		iterator &operator+=(difference_type n) { _at += n; return *this; }
		iterator &operator-=(difference_type n) { _at -= n; return *this; }
		iterator operator+(difference_type n) const { return iterator(_at + n); }
		iterator operator-(difference_type n) const { return iterator(_at - n); }
		difference_type operator-(const iterator &o) const { return _at - o._at; }
		bool operator==(const iterator &o) const { return _at == o._at; }
		bool operator!=(const iterator &o) const { return _at != o._at; }
		bool operator<(const iterator &o) const { return _at < o._at; }

	private:
		void *const *_at = nullptr;
	};

	typedef std::reverse_iterator<iterator> reverse_iterator;

	BondstraintSpan(void *const *at, size_t size) : _at(at), _size(size) {}

	size_t size() const { return _size; }
	bool empty() const { return _size == 0; }
	T *operator[](size_t i) const { return static_cast<T *>(_at[i]); }
	T *front() const { return (*this)[0]; }
	T *back() const { return (*this)[_size - 1]; }
	iterator begin() const { return iterator(_at); }
	iterator end() const { return iterator(_at + _size); }
	reverse_iterator rbegin() const { return reverse_iterator(end()); }
	reverse_iterator rend() const { return reverse_iterator(begin()); }
	operator std::vector<T *>() const { return std::vector<T *>(begin(), end()); }

private:
	void *const *_at;
	size_t _size;
};

/** Lists the restraints that involve an atom or belong to a group: one list
 *  per kind, and a way to keep a restraint from being recorded twice. An
 *  atom holds a handful of each kind, all in one array kind by kind, and
 *  searches its own list; a group keeps a list per kind and a hash set per
 *  kind of its restraints by their least key, made on first use. Owns nothing unless _ownsBondstraints is set. No locks: a
 *  holder is filled by one thread at a time. */
class HasBondstraints
{
public:
	HasBondstraints() = default;
	/** An atom's lists when `atom` is set, a group's otherwise. */
	explicit HasBondstraints(bool atom) : _atom(atom) {}
	/** Same lists, nothing recorded against repeats, owns nothing. */
	HasBondstraints(const HasBondstraints &other);
	HasBondstraints &operator=(const HasBondstraints &) = delete;
	virtual ~HasBondstraints();

	/** The atom this holder is, or null for a group. */
	virtual Atom *atomIdentity() = 0;

	/* `fresh`: the caller knows the restraint is new to this holder, as
	 * knotting does when it starts on a kind neither the group nor its
	 * atoms hold any of, so no search is made for it and a group makes
	 * its set only when asked */
	void addBondstraint(BondLength *length, bool fresh = false);
	void addBondstraint(BondAngle *angle, bool fresh = false);
	void addBondstraint(HyperValue *value);
	/* `settled`: rigidity has been spread from it already, as a knotting
	 * thread does before it hands the torsion on */
	void addBondstraint(BondTorsion *torsion, bool fresh = false,
	                    bool settled = false);
	void addBondstraint(Chirality *chirality, bool fresh = false);

	/** Room for this many more restraints of each kind, so a caller that
	 *  counts them first (knotting) grows no list; `centred` counts an
	 *  atom's angles about itself. */
	void reserveBondstraints(size_t angles, size_t torsions,
	                         size_t chiralities, size_t lengths = 0,
	                         size_t centred = 0);

	/** Gives back a group's room that its lists were given and did not
	 *  fill, as knotting does when it is done. */
	void trimBondstraintLists();
	bool hasBondLength(BondLength *length) const;
	bool hasBondAngle(BondAngle *angle) const;
	bool hasTorsion(BondTorsion *torsion) const;
	bool hasChirality(Chirality *chirality) const;
	bool hasHyperValue(HyperValue *value) const;

	BondLength *findBondLength(Atom *a, Atom *b) const;
	BondAngle *findBondAngle(Atom *a, Atom *b, Atom *c,
	                         bool mustExist = false) const;
	std::vector<BondAngle *> findBondAngles(std::set<Atom *> atoms) const;
	BondTorsion *findBondTorsion(std::string desc) const;
	BondTorsion *findBondTorsion(Atom *a, Atom *b, Atom *c, Atom *d) const;
	Chirality *findChirality(Atom *centre, Atom *a, Atom *b, Atom *c) const;
	HyperValue *findHyperValue(Atom *atom) const;
	Parameter *findParameter(std::string desc, const ResidueId &id) const;

	/** Bond lengths of the other holder, and every kind with _inheritsAll. */
	void addBondstraintsFrom(HasBondstraints *other);
	void giveBondstraintOwnership(AtomGroup *group);
	void deleteBondstraints();

	/** Fixes free torsions about bonds inside the rigid network reachable
	 *  from a constrained torsion; true when something was fixed. */
	static bool propagateRigidity(BondTorsion *torsion);

	bool ownsBondstraints() const { return _ownsBondstraints; }
	void setOwnsBondstraints(bool owns) { _ownsBondstraints = owns; }
	bool inheritsAll() const { return _inheritsAll; }
	void setInheritsAll(bool inherits) { _inheritsAll = inherits; }

	/* a group lists every restraint in order of addition; an atom lists
	 * them kind by kind, which nothing needs in one order */
	size_t bondstraintCount() const;
	Bondstraint *bondstraint(int i) const;
	size_t bondLengthCount() const { return count(Lengths); }
	BondLength *bondLength(int i) const { return bondLengths()[i]; }
	size_t bondAngleCount() const { return count(Angles); }
	BondAngle *bondAngle(int i) const { return bondAngles()[i]; }
	size_t centredAngleCount() const { return count(Centred); }
	BondAngle *centredAngle(int i) const { return centredAngles()[i]; }
	/* the terminal and central lists are worked out from the angles and
	 * torsions when asked, not kept: they are asked for seldom and would
	 * hold every torsion pointer of a model once more */
	size_t terminalAngleCount() const;
	BondAngle *terminalAngle(int i) const;
	size_t hyperValueCount() const { return count(Hypers); }
	HyperValue *hyperValue(int i) const { return hyperValues()[i]; }
	/* a group's torsions and hyper values in order of addition; an atom
	 * keeps no such list (findParameter searches its own two) */
	size_t parameterCount() const { return parameters().size(); }
	Parameter *parameter(int i) const { return parameters()[i]; }
	size_t torsionCount() const { return count(Torsions); }
	BondTorsion *bondTorsion(int i) const { return bondTorsions()[i]; }
	size_t terminalTorsionCount() const;
	BondTorsion *terminalTorsion(int i) const;
	size_t centralTorsionCount() const;
	BondTorsion *centralTorsion(int i) const;
	size_t chiralityCount() const { return count(Chiralities); }
	Chirality *chirality(int i) const { return chiralities()[i]; }

	BondstraintSpan<BondLength> bondLengths() const
	{ return BondstraintSpan<BondLength>(items(Lengths), count(Lengths)); }
	BondstraintSpan<BondAngle> bondAngles() const
	{ return BondstraintSpan<BondAngle>(items(Angles), count(Angles)); }
	BondstraintSpan<BondAngle> centredAngles() const
	{ return BondstraintSpan<BondAngle>(items(Centred), count(Centred)); }
	BondstraintSpan<BondTorsion> bondTorsions() const
	{ return BondstraintSpan<BondTorsion>(items(Torsions), count(Torsions)); }
	const std::vector<Parameter *> &parameters() const;
	BondstraintSpan<Chirality> chiralities() const
	{ return BondstraintSpan<Chirality>(items(Chiralities),
	                                    count(Chiralities)); }
	BondstraintSpan<HyperValue> hyperValues() const
	{ return BondstraintSpan<HyperValue>(items(Hypers), count(Hypers)); }
	const std::map<ResidueId, std::vector<Parameter *>> &
	residueParameters() const; // empty for an atom

protected:
	bool _ownsBondstraints = false;
	bool _inheritsAll = false;

private:
	enum Kind { Lengths, Angles, Centred, Hypers, Torsions, Chiralities,
	            KindCount };

	/** Restraints of one kind by their least key: open addressing over
	 *  pointers, so a group pays a few bytes per restraint. A slot keeps
	 *  16 bits of the key's hash in the pointer's unused top bits, so a
	 *  probe asks a held restraint for its keys only when those match. */
	class KeySet
	{
	public:
		Bondstraint *find(const Bondstraint::Key &least) const;
		void insert(Bondstraint *b, const Bondstraint::Key &least);
		size_t size() const { return _count; }
		void clear() { _slots.clear(); _count = 0; }

		/* the set covers the kind's list from here on: a copied holder
		 * records nothing against the restraints it was copied with */
		size_t from = 0;

	private:
		/** Re-places every member in `size` slots, tagged or not. */
		void rebuild(size_t size, bool tagged);
		void place(Bondstraint *b, size_t hash);
		std::vector<uintptr_t> _slots;
		size_t _count = 0;
		/* off once a pointer uses the top bits itself */
		bool _tagged = true;
	};

	struct KeySets
	{
		KeySet lengths, angles, torsions, chiralities;
	};

	/** What only a group keeps: a million atoms would each carry it
	 *  empty otherwise. */
	struct GroupLists
	{
		/* by kind, each pointer as its own kind's */
		std::vector<void *> kinds[KindCount];
		std::vector<Bondstraint *> all;
		std::vector<Parameter *> parameters;
		std::map<ResidueId, std::vector<Parameter *>> residueParameters;
		/* restraints come residue by residue: the last entry asked for */
		std::pair<const ResidueId, std::vector<Parameter *>> *lastResidue
		= nullptr;
		KeySets keys;

		std::vector<Parameter *> &parametersOf(const ResidueId &id);
	};

	GroupLists *groupLists();
	void listForGroup(Bondstraint *b);

	/** A group's set for a kind, made from its list if it lags behind. */
	template <class T>
	KeySet &completeSet(KeySet KeySets::*kind,
	                    BondstraintSpan<T> list) const;
	/** An atom searches its list; a group asks its set. */
	template <class T>
	bool holds(KeySet KeySets::*kind, BondstraintSpan<T> list, T *b) const;
	/** True when the restraint is new to the holder (recorded in a
	 *  group's set). */
	template <class T>
	bool admit(KeySet KeySets::*kind, BondstraintSpan<T> list, T *b,
	           bool fresh);
	bool isAtom() const { return _atom; }

	void *const *items(Kind kind) const
	{
		if (_groupLists)
		{
			return _groupLists->kinds[kind].data();
		}
		return _items + (kind == 0 ? 0 : _ends[kind - 1]);
	}
	size_t count(Kind kind) const
	{
		if (_groupLists)
		{
			return _groupLists->kinds[kind].size();
		}
		return _ends[kind] - (kind == 0 ? 0 : _ends[kind - 1]);
	}
	/** Appends to the kind's list: a group's own, or an atom's stretch of
	 *  its array, moving the later kinds on by one. */
	void append(Kind kind, void *b);
	/** An atom's array with room for `room` pointers in all. */
	void makeRoom(size_t room);

	/* whether this holder is an atom, asked on every addition */
	bool _atom = false;
	GroupLists *_groupLists = nullptr;
	/* an atom's restraints, kind by kind; kind k ends at _ends[k] */
	void **_items = nullptr;
	uint32_t _ends[KindCount] = {};
	uint32_t _room = 0;
};

#endif
