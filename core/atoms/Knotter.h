#ifndef KELVO_KNOTTER_H
#define KELVO_KNOTTER_H

#include "core/atoms/PointerIndex.h"

#include <array>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <string>
#include <vector>

class Atom;
class AtomGroup;
class BondAngle;
class GeometryTable;
class RingProgrammer;

/** Ties the atoms of one group together with restraints from a geometry
 *  dictionary: bonds from positions and ideal lengths, then angles,
 *  torsions, chiral centres and ring-programme values. Made for one group,
 *  used for one knot() on one thread, then dropped; the restraints belong
 *  to the group. */
class Knotter
{
public:
	Knotter(AtomGroup *group, GeometryTable *table);
	~Knotter() = default;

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

private:
	/** Bins the group's atoms in cubes as wide as the box test, so a pair
	 *  search looks only at the 27 cubes around an atom. */
	void buildGrid();
	void candidatesAfter(Atom *atom, int first, std::vector<int> &found);
	void tryPair(Atom *atom, Atom *other);

	/** A number per distinct residue code and atom name, so dictionary
	 *  answers are asked once per kind of atom rather than once per atom. */
	int kind(Atom *atom);

	/** Atoms of the group with the atom's residue id, in group order. */
	std::vector<Atom *> residueMates(Atom *atom);

	struct Angle
	{
		double mean, stdev;
	};

	struct Torsion
	{
		double value, stdev;
		bool known;
	};

	typedef std::array<int, 4> Kinds;
	struct KindsHash
	{
		size_t operator()(const Kinds &k) const;
	};

	AtomGroup *_group = nullptr;
	GeometryTable *_table = nullptr;
	std::vector<std::string> _warnings;
	std::vector<RingProgrammer *> *_programmers = nullptr;

	/* atoms of a cell are _cellAtoms[start, start + count) in group order */
	std::unordered_map<uint64_t, std::pair<int, int>> _cells;
	std::vector<int> _cellAtoms;
	size_t _gridSize = 0;
	std::vector<int> _found;

	PointerIndex<Atom, int> _kinds;
	std::unordered_map<std::string, int> _kindNames;
	std::unordered_map<uint64_t, double> _lengths;
	std::unordered_map<Kinds, Angle, KindsHash> _angles;
	std::unordered_map<Kinds, Torsion, KindsHash> _torsions;
	std::unordered_map<Kinds, int, KindsHash> _chiralities;
	std::unordered_map<int, int> _backbones;
	std::unordered_map<int, std::vector<Atom *>> _byNumber;
	size_t _byNumberSize = 0;
};

#endif
