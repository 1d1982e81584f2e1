#ifndef KELVO_HAS_BONDSTRAINTS_H
#define KELVO_HAS_BONDSTRAINTS_H

#include "core/atoms/Bondstraint.h"
#include "core/atoms/ResidueId.h"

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

	void addBondstraint(BondLength *length);
	void addBondstraint(BondAngle *angle);
	void addBondstraint(HyperValue *value);
	void addBondstraint(BondTorsion *torsion);
	void addBondstraint(Chirality *chirality);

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
	size_t parameterCount() const { return _parameters.size(); }
	Parameter *parameter(int i) const { return _parameters[i]; }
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
	const std::vector<Parameter *> &parameters() const { return _parameters; }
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
	std::vector<Parameter *> _parameters;
	std::vector<BondTorsion *> _torsions;
	std::vector<Chirality *> _chiralities;

private:
	/** Restraints of one kind by their least key: open addressing over
	 *  pointers, so a group pays a few bytes per restraint. */
	class KeySet
	{
	public:
		Bondstraint *find(const Bondstraint::Key &least) const;
		void insert(Bondstraint *b, const Bondstraint::Key &least);

	private:
		void grow();
		std::vector<Bondstraint *> _slots;
		size_t _count = 0;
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
		std::map<ResidueId, std::vector<Parameter *>> residueParameters;
		KeySets keys;
	};

	GroupLists *groupLists();
	void listForGroup(Bondstraint *b);

	/** The holder's set for a kind; null for an atom, which searches its
	 *  lists instead. */
	KeySet *keySet(KeySet KeySets::*kind);
	const KeySet *keySet(KeySet KeySets::*kind) const;
	bool holds(KeySet KeySets::*kind, Bondstraint *b) const;
	bool isAtom() const;

	GroupLists *_groupLists = nullptr;
};

#endif
