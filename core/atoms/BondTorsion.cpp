/*
 * Holds a dihedral over four atoms and decides which number stands for it: a fixed ideal value, a
 * refined one, or the angle measured on the initial positions. The constructor enters the torsion
 * with its atoms and owner, as the other restraints do. Equality, keys and matching treat a-b-c-d
 * and d-c-b-a as the same torsion.
 */
#include "core/atoms/BondTorsion.h"
#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/residue_compare.h"
#include "core/utils/matrix_functions.h"

#include <cmath>
#include <stdexcept>

// The distance at which similarityScore() has fallen to zero; shared by all torsions.
double BondTorsion::_maxSeparation = 20.0;

BondTorsion::BondTorsion(AtomGroup *owner, Atom *a, Atom *b, Atom *c,
                         Atom *d, double value, bool constrained,
                         Admission admission)
: Parameter(owner), _constrained(constrained), _a(a), _b(b), _c(c), _d(d),
  _idealValue(value)
{
	if (!_a || !_b || !_c || !_d)
	{
		throw std::runtime_error("Initialising bond torsion with null values");
	}

	if (admission == Checked)
	{
		const char *msg = "Owner does not own atom assigned to BondTorsion";
		checkOwnership(_a, msg);
		checkOwnership(_b, msg);
		checkOwnership(_c, msg);
		checkOwnership(_d, msg);
	}

	if (_owner)
	{
		const bool fresh = (admission != Checked);
		_a->addBondstraint(this, fresh);
		_b->addBondstraint(this, fresh);
		_c->addBondstraint(this, fresh);
		_d->addBondstraint(this, fresh);
		// A Deferred torsion is known to its atoms only; the owner's list is left alone.
		if (admission != Deferred)
		{
			_owner->addBondstraint(this, admission == Vouched);
		}
	}
}

void BondTorsion::makeDescs()
{
	if (!_descs)
	{
		/* each written in place, without a string per piece */
		auto joined = [](const Atom *p, const Atom *q, const Atom *r,
		                 const Atom *s)
		{
			std::string out;
			// The 3 is for the dashes: CA-CB-CG-CD needs 8 letters and 3 dashes.
			out.reserve(p->atomName().size() + q->atomName().size()
			            + r->atomName().size() + s->atomName().size() + 3);
			out += p->atomName();
			out += '-';
			out += q->atomName();
			out += '-';
			out += r->atomName();
			out += '-';
			out += s->atomName();
			return out;
		};
		_descs.reset(new std::pair<std::string, std::string>(
		joined(_a, _b, _c, _d), joined(_d, _c, _b, _a)));
	}
}

std::string BondTorsion::desc()
{
	makeDescs();
	return _descs->first;
}

std::string BondTorsion::reverse_desc()
{
	makeDescs();
	return _descs->second;
}

Bondstraint::Key BondTorsion::key(int i) const
{
	return i == 0 ? Key(_a, _b, _c, _d) : Key(_d, _c, _b, _a);
}

bool BondTorsion::operator==(const BondTorsion &o) const
{
	return (_a == o._a && _b == o._b && _c == o._c && _d == o._d) ||
	       (_a == o._d && _b == o._c && _c == o._b && _d == o._a);
}

double BondTorsion::measure(Source source) const
{
	glm::vec3 p[4];
	for (int i = 0; i < 4; i++)
	{
		Atom *at = atom(i);
		p[i] = (source == SourceInitial) ? at->initialPosition()
		                                 : at->derivedPosition();
	}
	double t = measure_bond_torsion(p);
	// An undefined angle counts as 0, so NaN does not reach value() from a measurement. BondAngle,
	// by contrast, lets NaN through.
	return std::isnan(t) ? 0 : t;
}

double BondTorsion::measurement(Source source)
{
	// Derived positions move as the model changes, so they are measured on each call. The initial
	// measurement is taken once, and later changes to the initial positions do not alter it.
	if (source == SourceDerived)
	{
		return measure(SourceDerived);
	}
	if (!_measured)
	{
		_measuredValue = measure(SourceInitial);
		_measured = true;
	}
	return _measuredValue;
}

double BondTorsion::value()
{
	if (isConstrained())
	{
		return _idealValue;
	}
	if (_refined)
	{
		return _refinedValue;
	}
	return measurement(SourceInitial);
}

void BondTorsion::setValue(double v)
{
	// On a constrained torsion the number is stored, but value() goes on returning the ideal one.
	_refinedValue = v;
	_refined = true;
}

void BondTorsion::constrainTo(double value)
{
	// Replaces the ideal value given at construction. A refined value set earlier is kept but no
	// longer shows in value().
	_idealValue = value;
	_constrained = true;
}

namespace
{
/* whether text is the four names joined by dashes, without joining them:
 * most torsions asked are not the one looked for */
bool is_joined(const std::string &text, const std::string *names[4])
{
	// The place in text reached so far. For N-CA-C-N it stands at 1, 4, 6 and 8 after each name,
	// and 8 is the full length.
	size_t at = 0;
	for (int i = 0; i < 4; i++)
	{
		const std::string &name = *names[i];
		if (i > 0)
		{
			// This bound also keeps the place within the text for compare(), which throws if
			// started past the end.
			if (at >= text.size() || text[at] != '-')
			{
				return false;
			}
			at++;
		}
		if (text.compare(at, name.size(), name) != 0)
		{
			return false;
		}
		at += name.size();
	}
	// Text left over means no match: N-CA-C-N2 agrees with N-CA-C-N up to 8 but is 9 long.
	return at == text.size();
}
}

bool BondTorsion::hasDesc(const std::string &text)
{
	const std::string *forward[4] = {&_a->atomName(), &_b->atomName(),
	                                 &_c->atomName(), &_d->atomName()};
	const std::string *backward[4] = {forward[3], forward[2], forward[1],
	                                  forward[0]};
	return is_joined(text, forward) || is_joined(text, backward);
}

void BondTorsion::badAtomNumber()
{
	throw std::runtime_error("asked for silly atom number from bond torsion");
}

bool BondTorsion::atomIsCentral(Atom *x)
{
	return x == _b || x == _c;
}

bool BondTorsion::hasAtom(Atom *x)
{
	return x == _a || x == _b || x == _c || x == _d;
}

double BondTorsion::empiricalMeasurement()
{
	return measurement(SourceDerived);
}

bool BondTorsion::coversMainChain() const
{
	return _b->isCoreMainChain() && _c->isCoreMainChain();
}

const ResidueId &BondTorsion::residueId() const
{
	const ResidueId &rb = _b->residueId();
	const ResidueId &rc = _c->residueId();
	// A torsion belongs to the earlier residue of its central bond: with C in residue 5 and N in
	// residue 6, it is residue 5. The outer atoms have no say.
	if (residue_before(rb, rc))
	{
		return rb;
	}
	return rc;
}

ResidueId BondTorsion::residueId()
{
	// The cast picks the const overload; without it this method would call itself without end.
	return static_cast<const BondTorsion *>(this)->residueId();
}

bool BondTorsion::isPeptideBond() const
{
	const std::string &b = _b->atomName();
	const std::string &c = _c->atomName();
	// Goes by the names of the two central atoms alone, in either order, so CA-C-N-CA qualifies.
	return (b == "C" && c == "N") || (b == "N" && c == "C");
}

bool BondTorsion::matchesAtoms(Atom *p, Atom *q, Atom *r, Atom *s) const
{
	auto fits = [](Atom *query, Atom *mine)
	{
		return query == nullptr || query == mine;
	};

	// Each direction must fit as a whole. A query of null, C, N, null finds that central bond
	// whichever way the torsion was stored, and four nulls match every torsion.
	bool forward = fits(p, _a) && fits(q, _b) && fits(r, _c) && fits(s, _d);
	bool backward = fits(p, _d) && fits(q, _c) && fits(r, _b) && fits(s, _a);
	return forward || backward;
}

bool BondTorsion::spansMultipleChains() const
{
	const std::string &ch = _a->chain();
	return !(_b->chain() == ch && _c->chain() == ch && _d->chain() == ch);
}

glm::vec3 BondTorsion::bondDirection() const
{
	// Not normalised: its length is that of the central bond, and it points from the second atom
	// to the third.
	return atom(2)->derivedPosition() - atom(1)->derivedPosition();
}

glm::vec3 BondTorsion::bondMidPoint() const
{
	return (atom(1)->derivedPosition() + atom(2)->derivedPosition()) / 2.f;
}

double BondTorsion::similarityScore(BondTorsion *other) const
{
	glm::vec3 mine = bondDirection();
	glm::vec3 theirs = other->bondDirection();
	glm::vec3 axis = glm::normalize(mine + theirs);

	glm::mat3 basis = mat3x3_rhbasis(axis, glm::vec3(1, 0, 0));
	glm::mat3 m = glm::inverse(basis);
	bool finite = true;
	for (int i = 0; i < 3; i++)
	{
		for (int j = 0; j < 3; j++)
		{
			finite = finite && std::isfinite(m[i][j]);
		}
	}
	if (!finite)
	{
		m = mat3x3_rhbasis(axis, glm::vec3(0, 1, 0));
	}

	glm::vec3 pm = m * mine;
	glm::vec3 pt = m * theirs;
	glm::vec2 dm = glm::normalize(glm::vec2(pm.x, pm.y));
	glm::vec2 dt = glm::normalize(glm::vec2(pt.x, pt.y));
	double cosine = glm::dot(dm, dt);

	glm::vec3 mm = m * bondMidPoint();
	glm::vec3 mt = m * other->bondMidPoint();
	// Only the first two rotated coordinates count, so a shift along the third does not add to the
	// distance.
	double dist = glm::length(glm::vec2(mm.x, mm.y) - glm::vec2(mt.x, mt.y));

	// Falls evenly with distance: with the limit at 20, a distance of 5 gives 0.75, and 25 gives
	// -0.25, which is raised to 0.
	double score = (_maxSeparation - dist) / _maxSeparation;
	if (score < 0)
	{
		score = 0;
	}
	// The cosine gives the sign, so the result can be negative, down to -1.
	return score * cosine;
}
