#ifndef KELVO_KNOTTER_H
#define KELVO_KNOTTER_H

#include <map>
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
	struct Cell
	{
		int x, y, z;
		bool operator<(const Cell &o) const;
	};

	/** Bins the group's atoms in cubes as wide as the box test, so a pair
	 *  search looks only at the 27 cubes around an atom. */
	void buildGrid();
	std::vector<int> candidatesAfter(Atom *atom, int first);
	void tryPair(Atom *atom, Atom *other);

	AtomGroup *_group = nullptr;
	GeometryTable *_table = nullptr;
	std::vector<std::string> _warnings;
	std::vector<RingProgrammer *> *_programmers = nullptr;

	std::map<Cell, std::vector<int>> _grid;
	std::map<Atom *, int> _indices;
};

#endif
