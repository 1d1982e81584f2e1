/*
 * Ties three atoms to an ideal angle, enters the restraint with them and its owner, and measures
 * the present angle. Two angles sharing a bond can be chained into a torsion: formsTorsionWith()
 * tests the pair and getSequentialAtoms() names the four atoms.
 */
#include "core/atoms/BondAngle.h"
#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"

#include <cmath>
#include <stdexcept>

BondAngle::BondAngle(AtomGroup *owner, Atom *a, Atom *b, Atom *c,
                     double angle, double stdev, Admission admission)
: Bondstraint(owner), _a(a), _b(b), _c(c), _angle(angle), _stdev(stdev)
{
	if (!_a || !_b || !_c)
	{
		throw std::runtime_error("Initialising bond angle with null values");
	}

	if (admission == Checked)
	{
		const char *msg = "Owner does not own atom assigned to BondAngle";
		checkOwnership(_a, msg);
		checkOwnership(_b, msg);
		checkOwnership(_c, msg);
	}

	if (_owner)
	{
		const bool fresh = (admission != Checked);
		_a->addBondstraint(this, fresh);
		_b->addBondstraint(this, fresh);
		_c->addBondstraint(this, fresh);
		// A Deferred angle is entered with its atoms but not with the owner. Without an owner
		// nothing is entered at all.
		if (admission != Deferred)
		{
			_owner->addBondstraint(this, admission == Vouched);
		}
	}
}

std::string BondAngle::desc()
{
	return "(" + _b->code() + ") " + _a->atomName() + "-" +
	       _b->atomName() + "-" + _c->atomName();
}

Bondstraint::Key BondAngle::key(int i) const
{
	return i == 0 ? Key(_a, _b, _c) : Key(_c, _b, _a);
}

bool BondAngle::operator==(const BondAngle &o) const
{
	if (_b != o._b)
	{
		return false;
	}
	return (_a == o._a && _c == o._c) || (_a == o._c && _c == o._a);
}

double BondAngle::measurement() const
{
	glm::vec3 p = _a->derivedPosition();
	glm::vec3 q = _b->derivedPosition();
	glm::vec3 r = _c->derivedPosition();
	glm::vec3 u = glm::normalize(p - q);
	glm::vec3 v = glm::normalize(r - q);
	// Rounding can leave the product of two unit vectors just past 1, where acosf would give NaN,
	// hence the limits below.
	float cosine = glm::dot(u, v);
	/* std::min/max would drop a NaN; keep it so a zero-length arm shows */
	if (cosine > 1.f) cosine = 1.f;
	if (cosine < -1.f) cosine = -1.f;
	float radians = acosf(cosine);
	return (double)radians / M_PI * 180.;
}

bool BondAngle::formsTorsionWith(BondAngle *o)
{
	// A-B-C and B-C-D pass here: B and C are shared and A differs from D. With B-C-A the ends
	// coincide, a ring of three, and no torsion is formed.
	if (_b == o->_a && _c == o->_b && _a != o->_c) return true;
	if (_b == o->_c && _c == o->_b && _a != o->_a) return true;
	if (_b == o->_a && _a == o->_b && _c != o->_c) return true;
	if (_b == o->_c && _a == o->_b && _c != o->_a) return true;
	return false;
}

void BondAngle::getSequentialAtoms(BondAngle *o, Atom **w, Atom **x,
                                   Atom **y, Atom **z)
{
	Atom *mine = nullptr;
	Atom *theirs = nullptr;

	if (_b == o->_a && _c == o->_b)
	{
		mine = _a; theirs = o->_c;
	}
	else if (_b == o->_c && _c == o->_b)
	{
		// For A-B-C and D-C-B this case holds, and the result is A, B, C, D.
		mine = _a; theirs = o->_a;
	}
	else if (_b == o->_a && _a == o->_b)
	{
		mine = _c; theirs = o->_c;
	}
	else if (_b == o->_c && _a == o->_b)
	{
		mine = _c; theirs = o->_a;
	}
	else
	{
		return;
	}

	*w = mine;
	*x = _b;
	*y = o->_b;
	*z = theirs;
}
