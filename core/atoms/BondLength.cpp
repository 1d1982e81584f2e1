/*
 * Ties two atoms to an ideal distance and enters the bond with both atoms and the owner. The order
 * of the atoms shows in desc() but not in equality, and key() offers both orders for lookups.
 */
#include "core/atoms/BondLength.h"
#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"

#include <stdexcept>

BondLength::BondLength(AtomGroup *owner, Atom *a, Atom *b, double length,
                       Admission admission)
: Bondstraint(owner), _a(a), _b(b), _length(length)
{
	if (!_a || !_b)
	{
		throw std::runtime_error("Initialising bond length with null values");
	}

	if (admission == Checked)
	{
		const char *msg = "Owner does not own atom assigned to BondLength";
		checkOwnership(_a, msg);
		checkOwnership(_b, msg);
	}

	if (_owner)
	{
		const bool fresh = (admission != Checked);
		_a->addBondstraint(this, fresh);
		_b->addBondstraint(this, fresh);
		// Unlike angles and torsions, a bond is entered with its owner under every admission,
		// Deferred included.
		_owner->addBondstraint(this, admission == Vouched);
	}
}

std::string BondLength::desc()
{
	return _a->atomName() + "-" + _b->atomName();
}

Bondstraint::Key BondLength::key(int i) const
{
	return i == 0 ? Key(_a, _b) : Key(_b, _a);
}

bool BondLength::operator==(const BondLength &o) const
{
	return (_a == o._a && _b == o._b) || (_a == o._b && _b == o._a);
}

Atom *BondLength::otherAtom(const Atom *x) const
{
	// Lets a caller step across the bond from either end; an atom that is at neither end throws.
	if (x == _a)
	{
		return _b;
	}
	if (x == _b)
	{
		return _a;
	}
	throw std::runtime_error("Queried atom not either atom in bond length");
}

double BondLength::measurement() const
{
	return glm::length(_a->derivedPosition() - _b->derivedPosition());
}
