/*
 * Builds a per-atom value that lists itself with its atom and owner, taking its key and residue
 * from that atom.
 */
#include "core/atoms/HyperValue.h"
#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"

#include <stdexcept>

HyperValue::HyperValue(AtomGroup *owner, Atom *atom, std::string name,
                       double value)
: Parameter(owner), _atom(atom), _name(name), _value(value)
{
	if (!_atom)
	{
		throw std::runtime_error("Initialising hyper value with null values");
	}

	checkOwnership(_atom, "Owner does not own atom assigned to HyperValue");

	// Without an owner the value joins neither list.
	if (_owner)
	{
		_atom->addBondstraint(this);
		_owner->addBondstraint(this);
	}
}

Bondstraint::Key HyperValue::key(int) const
{
	// Values on the same atom share this key, whatever their names.
	return Key(_atom);
}

ResidueId HyperValue::residueId()
{
	return _atom->residueId();
}

const ResidueId &HyperValue::residueId() const
{
	return _atom->residueId();
}
