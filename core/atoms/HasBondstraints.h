#ifndef KELVO_HAS_BONDSTRAINTS_H
#define KELVO_HAS_BONDSTRAINTS_H

#include "core/atoms/Bondstraint.h"
#include "core/atoms/ResidueId.h"

#include <cstdint>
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

/** Lists the restraints that involve an atom or belong to a group: one list
 *  per kind, and a way to keep a restraint from being recorded twice. An
 *  atom holds a handful of each kind and searches its own list; a group
 *  keeps a hash set per kind of its restraints by their least key, made on
 *  first use. Owns nothing unless _ownsBondstraints is set. No locks: a
 *  holder is filled by one thread at a time. */
class HasBondstraints
{
public:
	HasBondstraints() = default;
	/** Same lists, nothing recorded against repeats, owns nothing. */
	HasBondstraints(const HasBondstraints &other);
	HasBondstraints &operator=(const HasBondstraints &) = delete;
	virtual ~HasBondstraints();

	/** The atom this holder is, or null for a group. */
	virtual Atom *atomIdentity() = 0;

	/* `fresh`: the caller knows the restraint is new to this holder, as
	 * knotting does when it starts on a kind the group has none of, so no
	 * search is made for it and a group makes its set only when asked */
	void addBondstraint(BondLength *length, bool fresh = false);
	void addBondstraint(BondAngle *angle, bool fresh = false);
	void addBondstraint(HyperValue *value);
	void addBondstraint(BondTorsion *torsion, bool fresh = false);
	void addBondstraint(Chirality *chirality, bool fresh = false);

	/** Room for this many more restraints of each kind, so a caller that
	 *  counts them first (knotting) grows no list; `centred` counts an
	 *  atom's angles about itself. */
	void reserveBondstraints(size_t angles, size_t torsions,
	                         size_t chiralities, size_t lengths = 0,
	                         size_t centred = 0);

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
	size_t bondLengthCount() const { return _bondLengths.size(); }
	BondLength *bondLength(int i) const { return _bondLengths[i]; }
	size_t bondAngleCount() const { return _bondAngles.size(); }
	BondAngle *bondAngle(int i) const { return _bondAngles[i]; }
	size_t centredAngleCount() const { return _centredAngles.size(); }
	BondAngle *centredAngle(int i) const { return _centredAngles[i]; }
	/* the terminal and central lists are worked out from the angles and
	 * torsions when asked, not kept: they are asked for seldom and would
	 * hold every torsion pointer of a model once more */
	size_t terminalAngleCount() const;
	BondAngle *terminalAngle(int i) const;
	size_t hyperValueCount() const { return _hyperValues.size(); }
	HyperValue *hyperValue(int i) const { return _hyperValues[i]; }
	/* a group's torsions and hyper values in order of addition; an atom
	 * keeps no such list (findParameter searches its own two) */
	size_t parameterCount() const { return parameters().size(); }
	Parameter *parameter(int i) const { return parameters()[i]; }
	size_t torsionCount() const { return _torsions.size(); }
	BondTorsion *bondTorsion(int i) const { return _torsions[i]; }
	size_t terminalTorsionCount() const;
	BondTorsion *terminalTorsion(int i) const;
	size_t centralTorsionCount() const;
	BondTorsion *centralTorsion(int i) const;
	size_t chiralityCount() const { return _chiralities.size(); }
	Chirality *chirality(int i) const { return _chiralities[i]; }

	const std::vector<BondLength *> &bondLengths() const { return _bondLengths; }
	const std::vector<BondAngle *> &bondAngles() const { return _bondAngles; }
	const std::vector<BondTorsion *> &bondTorsions() const { return _torsions; }
	const std::vector<Parameter *> &parameters() const;
	const std::vector<Chirality *> &chiralities() const { return _chiralities; }
	const std::vector<HyperValue *> &hyperValues() const { return _hyperValues; }
	const std::map<ResidueId, std::vector<Parameter *>> &
	residueParameters() const; // empty for an atom

protected:
	bool _ownsBondstraints = false;
	bool _inheritsAll = false;

	std::vector<BondLength *> _bondLengths;
	std::vector<BondAngle *> _bondAngles;
	std::vector<BondAngle *> _centredAngles;
	std::vector<HyperValue *> _hyperValues;
	std::vector<BondTorsion *> _torsions;
	std::vector<Chirality *> _chiralities;

private:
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
	                    const std::vector<T *> &list) const;
	/** An atom searches its list; a group asks its set. */
	template <class T>
	bool holds(KeySet KeySets::*kind, const std::vector<T *> &list,
	           T *b) const;
	/** True when the restraint is new to the holder (recorded in a
	 *  group's set). */
	template <class T>
	bool admit(KeySet KeySets::*kind, const std::vector<T *> &list, T *b,
	           bool fresh);
	bool isAtom() const;

	GroupLists *_groupLists = nullptr;
};

#endif
