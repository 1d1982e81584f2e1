#ifndef KELVO_ATOM_3D_POSITION_H
#define KELVO_ATOM_3D_POSITION_H

#include "core/entities/BitIdentifier.h"

#include <string>

class Atom;
class AtomGroup;

/** One atom across every instance of an entity: a master residue and an
 *  atom name. Header of per-atom data sets; held by value. */
class Atom3DPosition : public BitIdentifier
{
public:
	Atom3DPosition() = default;
	Atom3DPosition(Residue *master, std::string atomName)
	: _atomName(std::move(atomName)) { _masterResidue = master; }

	const std::string &atomName() const { return _atomName; }

	/** Whether the atom is this one in the instance (this header's own
	 *  instance when none is given; false when there is neither). */
	bool fitsAtom(Atom *atom, Instance *instance = nullptr) const;
	/** The group's first atom with the local id and atom name, any chain. */
	Atom *atom(AtomGroup *group);

	/** p12:CA, or p-null:CA without a master residue. */
	std::string desc() const;
	/** Same master residue object, entity name and atom name. */
	bool operator==(const Atom3DPosition &other) const;

	std::string _atomName;
};

#endif
