/*
 * Ties a centre atom to three neighbours in a given order, with a sign for their handedness.
 * Construction checks the atoms, settles the sign and then registers the restraint with the centre
 * and the owner. Its six keys let it be found under every order of the neighbours, and get_sign
 * turns a caller's order back into plus or minus the stored sign.
 */
#include "core/atoms/Chirality.h"
#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"

#include <stdexcept>

Chirality::Chirality(AtomGroup *owner, Atom *centre, Atom *a, Atom *b,
                     Atom *c, int sign, Admission admission)
: Bondstraint(owner), _centre(centre), _a(a), _b(b), _c(c), _sign(sign)
{
	if (!_centre || !_a || !_b || !_c)
	{
		throw std::runtime_error("Initialising chirality with null values");
	}

	if (admission == Checked)
	{
		const char *msg = "Owner does not own atom assigned to Chirality";
		checkOwnership(_centre, msg);
		checkOwnership(_a, msg);
		checkOwnership(_b, msg);
		checkOwnership(_c, msg);
	}

	// A probe leaves here, so a sign of 0 given to it stays 0.
	if (!_owner)
	{
		return;
	}

	if (_sign == 0)
	{
		glm::vec3 ctr = _centre->initialPosition();
		glm::vec3 p = _a->initialPosition() - ctr;
		glm::vec3 q = _b->initialPosition() - ctr;
		glm::vec3 r = _c->initialPosition() - ctr;
		float product = glm::dot(p, glm::cross(q, r));
		// Neighbours along x, y and z from the centre give a product of 1 and so +1; swapping two
		// gives -1. A flat centre, with product 0, also gets -1.
		_sign = (product > 0) ? 1 : -1;
	}

	_centre->addBondstraint(this, admission != Checked);
	if (admission != Deferred)
	{
		_owner->addBondstraint(this, admission == Vouched);
	}
}

std::string Chirality::desc()
{
	return _centre->atomName() + ":" + _a->atomName() + "-" +
	       _b->atomName() + "-" + _c->atomName();
}

Bondstraint::Key Chirality::key(int i) const
{
	// Cases 0 to 2 are the cyclic orders, which share the sign; the rest are the swapped ones,
	// which reverse it.
	switch (i)
	{
		case 0: return Key(_centre, _a, _b, _c);
		case 1: return Key(_centre, _c, _a, _b);
		case 2: return Key(_centre, _b, _c, _a);
		case 3: return Key(_centre, _b, _a, _c);
		case 4: return Key(_centre, _a, _c, _b);
		default: return Key(_centre, _c, _b, _a);
	}
}

// Neither the order of the neighbours nor the sign counts.
bool Chirality::operator==(const Chirality &o) const
{
	if (_centre != o._centre)
	{
		return false;
	}

	for (Atom *mine : {_a, _b, _c})
	{
		if (mine != o._a && mine != o._b && mine != o._c)
		{
			return false;
		}
	}
	return true;
}

int Chirality::get_sign(Atom **w, Atom **x, Atom **y, Atom **z)
{
	Atom **slots[] = {w, x, y, z};
	Atom *kept[4];
	int count = 0;

	for (Atom **slot : slots)
	{
		Atom *atom = *slot;
		if (atom != _a && atom != _b && atom != _c)
		{
			*slot = nullptr;
		}
		else if (atom != nullptr)
		{
			if (count < 4)
			{
				kept[count] = atom;
			}
			count++;
		}
	}

	// Arguments (b, other, a, c) keep b, a, c, which is a reversed order and gives -sign.
	if (count != 3)
	{
		return 0;
	}

	Atom *p = kept[0], *q = kept[1], *r = kept[2];
	bool cyclic = (p == _a && q == _b && r == _c) ||
	              (p == _b && q == _c && r == _a) ||
	              (p == _c && q == _a && r == _b);
	bool reversed = (p == _b && q == _a && r == _c) ||
	                (p == _a && q == _c && r == _b) ||
	                (p == _c && q == _b && r == _a);

	if (cyclic)
	{
		return _sign;
	}
	if (reversed)
	{
		return -_sign;
	}
	return 0;
}
