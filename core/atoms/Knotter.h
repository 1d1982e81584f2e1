#ifndef KELVO_KNOTTER_H
#define KELVO_KNOTTER_H

#include "core/atoms/AtomGroup.h"
#include "core/atoms/KnotterMemo.h"
#include "core/atoms/PointerIndex.h"

#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <unordered_map>
#include <string>
#include <vector>

class Atom;
class AtomGroup;
class BondAngle;
class Bondstraint;
class GeometryTable;
class HasBondstraints;
class RingProgrammer;

/** Ties the atoms of one group together with restraints from a geometry
 *  dictionary: bonds from positions and ideal lengths, then angles,
 *  torsions, chiral centres and ring-programme values. Made for one group,
 *  used for one knot(), then dropped; the restraints belong to the group.
 *  A large group is knotted on several threads of its own: the pair search
 *  by ranges of cubes, angles, torsions and chiralities by pieces of the
 *  bond network, which share no atom. The group lists them in the order
 *  one thread makes them. */
class Knotter
{
public:
	Knotter(AtomGroup *group, GeometryTable *table);
	/** Keeps what it learnt of the table for later knotters. */
	~Knotter();

	void knot();

	void findBondLengths();
	void checkAtoms(Atom *atom, int first);
	void findBondAngles();
	void createBondAngles(Atom *centre);
	void findBondTorsions();
	void createBondTorsion(BondAngle *x, BondAngle *y);
	void findChiralCentres();
	void checkAtomChirality(Atom *atom, bool dictionaryOnly);
	void findHyperValues();
	void createHyperValues(Atom *atom, RingProgrammer *programmer);

	const std::vector<std::string> &warnings() const { return _warnings; }

	/* Steps to run; callers clear them before knot(). Without lengths the
	 * group's existing bonds are used; without angles knotting stops after
	 * the lengths; without torsions it stops after the angles. */
	bool _doLengths = true;
	bool _doAngles = true;
	bool _doTorsions = true;

	void setDoLengths(bool v) { _doLengths = v; }
	void setDoAngles(bool v) { _doAngles = v; }
	void setDoTorsions(bool v) { _doTorsions = v; }

	/** Threads to knot with; 0 (the default) picks by the group's size
	 *  and the processors this process may use. */
	void setThreads(int n) { _threads = n; }

private:
	struct Lane;

	/** Kinds of an angle's three atoms, and whether all are members. */
	struct AngleAtoms
	{
		int kind[3];
		/* group positions, -1 for an atom outside */
		int place[3];
		bool members;
	};
	void createBondTorsion(Lane &lane, BondAngle *x, BondAngle *y,
	                       const AngleAtoms *xs, const AngleAtoms *ys);
	std::vector<AngleAtoms> _angleAtoms;
	/* the same for each angle made vouched on one thread, in order */
	std::vector<AngleAtoms> _madeAngles;
	/* the group's angle count when knotting made them all unchecked */
	size_t _ownAngles = ~(size_t)0;
	/* by group position, where a centre's angles end in its lane's list */
	std::vector<size_t> _centredFirst;
	/** Frees what torsion knotting kept of each angle, once it is done. */
	void dropAngleAtoms();

	/** Bins the group's atoms in cubes as wide as the box test, so a pair
	 *  search looks only at the 27 cubes around an atom. */
	void buildGrid();
	/** Makes the cubes' table for lookups by key, once per grid. */
	void knowCells();
	/** Frees the grid and what the pair search read of each member. */
	void dropGrid();
	/** The square of the distance beyond which no pair bonds, from the
	 *  table's longest length. */
	void knowReach();
	float _reach2 = 0;
	void candidatesAfter(int self, int first, std::vector<int> &found);
	void tryPair(int i, int j);
	/** The ideal length when the pair bonds where they stand, else -1. */
	double bondingLength(int i, int j);
	/** A member as the pair search reads it. */
	struct Placed
	{
		glm::vec3 position;
		/* the memo's number of its kind */
		int kind, residue, index;
		char water;
	};
	/** The same for two members, the one earlier in the group first. */
	double bondingLength(const Placed &p, const Placed &q, Lane &lane);
	std::vector<Placed> _placed;
	std::vector<glm::vec3> _placedAt;
	void makeBond(int i, int j, double x);
	/** Kind, water flag and residue number of every member by group
	 *  position, so the pair search asks no table per pair. */
	void describeMembers();
	const std::pair<int, int> *cell(uint64_t key) const;

	/** A number per distinct residue code and atom name, so dictionary
	 *  answers are asked once per kind of atom rather than once per atom. */
	int kind(Atom *atom);
	/** Describes the members unless done for the group as it stands. */
	void knowMembers();
	int kindNamed(Atom *atom);
	int kindByName(Atom *atom);
	/** Whether neither the group nor any member holds a restraint of
	 *  the kind counted, so that what knotting makes is new to all. */
	bool noneHeld(size_t (HasBondstraints::*count)() const) const;
	/** Whether every one is a member of the group. */
	bool members(std::initializer_list<Atom *> atoms) const;

	/** Atoms of the group with the atom's residue id, in group order. */
	std::vector<Atom *> residueMates(Atom *atom);
	/** The mate a ring programme reaches by name, as the group would find
	 *  it; null when there is none. */
	static Atom *mateNamed(const std::vector<Atom *> &mates, Atom *atom,
	                       std::string name);

	struct Angle
	{
		double mean, stdev;
	};

	/** A bond the pair search found, group positions in order. */
	struct Found
	{
		int i, j;
		double x;
		bool operator<(const Found &o) const
		{
			return i < o.i || (i == o.i && j < o.j);
		}
		bool operator==(const Found &o) const
		{
			return i == o.i && j == o.j;
		}
	};

	/** What one thread of knotting keeps: its answers from the table and,
	 *  when it defers to the group, what it made, each with the key that
	 *  places it in the group's lists (made in rising key order). */
	struct Lane
	{
		bool defer = false;
		size_t key = 0;
		std::vector<std::pair<size_t, Bondstraint *>> made;
		std::vector<std::pair<size_t, std::string>> warnings;
		/* answers of the table not on the memo's shelves */
		KnotterMemo::Shelves learnt;
		std::vector<Found> found;
		std::vector<Atom *> neighbours;
		std::vector<std::pair<int, int>> neighbourKinds;
		std::vector<size_t> partners;
		/* group positions of its atoms, or the angles it knots, in order */
		std::vector<int> atoms;
		std::vector<size_t> angleIndices;
		/* its angles by centre */
		std::vector<size_t> centred;
		/* angles it made that joined only after a check */
		size_t checked = 0;
	};
	std::vector<Lane> _lanes;
	/** Puts the pairs of members (fewer than `members`) in order. */
	static void sortFound(std::vector<Found> &found, size_t members);
	int _threads = 0;

	/** Threads for a group of this many atoms. */
	size_t threadsFor(size_t atoms) const;
	/** Splits the members among lanes by pieces of the bond network, when
	 *  knotting may run on several threads; the number of lanes, 1 when
	 *  it runs on this one. */
	size_t planLanes();
	size_t planPieces();
	/** Gives each member's array room for the angles, torsions and
	 *  chiralities knotting may add to it, in one growth. */
	void reserveAhead();
	/** What reserveAhead gives member i, read from lists of bonded places
	 *  (as _bondedFirst and _bondedPlace); not complete when one of the
	 *  atoms it counts is outside the group. */
	struct Room
	{
		size_t angles = 0, torsions = 0, chiralities = 0, centred = 0;
		bool complete = true;
	};
	static Room roomAhead(const std::vector<int> &first,
	                      const std::vector<int> &place, size_t i);
	/* the plan holds while the group keeps its atoms and bonds */
	size_t _planned = 0;
	std::pair<size_t, size_t> _plannedFor;
	bool _reservedAhead = false;
	/* whether the last pair search gave each fresh member the room
	 * reserveAhead would, and by group position, whether a member's room
	 * may have changed since (empty when unknown) */
	bool _roomAtBonds = false;
	std::vector<char> _roomStale;
	/** Marks the members within two bonds of one whose bond count differs
	 *  from what the pair search made (foundFirst, as _bondedFirst). */
	void markStaleRoom(const std::vector<int> &foundFirst);
	/** Runs job(lane) for the first n lanes, the first on this thread. */
	void onLanes(size_t n, const std::function<void(Lane &)> &job);
	/** Hands what the lanes made to `add` in key order, and their
	 *  warnings to the knotter's. */
	void mergeLanes(size_t n, const std::function<void(Bondstraint *)> &add);
	/* `self`: the atom's group position, when the caller knows it */
	void createBondAngles(Lane &lane, Atom *centre, int self = -1);
	void checkAtomChirality(Lane &lane, Atom *atom, bool dictionaryOnly,
	                        int self = -1);
	/** Group position of a member, -1 for an atom outside. */
	int placeOf(Atom *atom) const;
	/** Lists the group positions of every member's bonded atoms, in the
	 *  order of its bonds, for the steps of knot() that follow the bonds. */
	void knowBonded();
	/** The member's list, or null when none is made or its bonds have
	 *  changed in number since. */
	const int *bondedPlaces(int self, Atom *atom) const;
	/** Gives the group's lists room for every angle, torsion and
	 *  chirality the steps after the bonds may make, in one growth. */
	void reserveGroupAhead();
	/** Bonds of member i, read from the lists when they are made. */
	size_t bondCount(size_t i) const
	{
		/* the lists stand for the bonds while knot() runs */
		if (_bondedFirst.size() == _group->size() + 1)
		{
			return (size_t)(_bondedFirst[i + 1] - _bondedFirst[i]);
		}
		return bondCountOf(i);
	}
	/** The same from the member itself, when no lists are made. */
	size_t bondCountOf(size_t i) const;
	/** The atom's j-th bonded atom, read from its list when there is one. */
	Atom *bonded(Atom *atom, const int *places, size_t j) const;
	/* member i's bonded atoms are _bondedPlace[_bondedFirst[i], [i + 1]) */
	std::vector<int> _bondedFirst;
	std::vector<int> _bondedPlace;
	/* the same for the bonds the last pair search made on fresh atoms */
	std::vector<int> _foundFirst;
	std::vector<int> _foundPlace;
	void searchRuns(Lane &lane, size_t begin, size_t end);
	void warn(Lane &lane, const std::string &text);

	AtomGroup *_group = nullptr;
	GeometryTable *_table = nullptr;
	std::vector<std::string> _warnings;
	std::vector<RingProgrammer *> *_programmers = nullptr;

	/* atoms of a cell are _cellAtoms[start, start + count) in group order;
	 * open addressing on the cell key, ~0 marking a free slot */
	struct Cell
	{
		uint64_t key;
		std::pair<int, int> atoms;
	};
	std::vector<Cell> _cells;
	std::vector<int> _cellAtoms;
	/* each occupied cube, its atoms _placed[first, first + count), in
	 * key order */
	struct Run
	{
		uint64_t key;
		int first, count;
	};
	std::vector<Run> _runs;
	size_t _gridSize = 0;
	/* members' positions by group position, as the grid was built */
	std::vector<glm::vec3> _positions;
	std::vector<int> _found;
	std::vector<int> _memberKind;
	std::vector<int> _memberResidue;
	std::vector<char> _kindWater;
	/* kinds named "C", which take no chirality the table lacks */
	std::vector<char> _kindCarbonyl;

	/* group positions of the members; kinds of bonded atoms outside */
	PointerIndex<Atom, int> _kinds;
	PointerIndex<Atom, int> _outsiders;
	bool _freshLengths = false;
	bool _freshAngles = false;
	bool _freshTorsions = false;
	bool _freshChiralities = false;
	std::unordered_map<std::string, int> _kindNames;
	/* answers of the table shared with other knotters, and the memo's
	 * number of each of this knotter's kinds */
	std::shared_ptr<KnotterMemo> _memo;
	std::vector<int> _memoKinds;
	std::shared_ptr<const KnotterMemo::Shelves> _shelves;
	/** The answer on the shelves, or else the one `ask` gets from the
	 *  table, which the lane keeps. */
	template <class Ask>
	KnotterMemo::Answer recall(Lane &lane, KnotterMemo::Question q,
	                           const KnotterMemo::Key &key, const Ask &ask);
	/** Hands what the lanes learnt to the memo. */
	void keepLearnt();
	typedef std::pair<const std::string *, const std::string *> NamePair;
	struct NamePairHash
	{
		size_t operator()(const NamePair &p) const;
	};
	std::unordered_map<NamePair, int, NamePairHash> _kindAddresses;
	std::unordered_map<int, std::vector<Atom *>> _byNumber;
	size_t _byNumberSize = 0;
};

#endif
