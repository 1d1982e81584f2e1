#ifndef KELVO_BOND_LENGTH_H
#define KELVO_BOND_LENGTH_H

#include "core/atoms/Bondstraint.h"

/** Ideal length of the bond between two atoms, in ångström. */
class BondLength final : public Bondstraint
{
public:
	BondLength(AtomGroup *owner, Atom *a, Atom *b, double length,
	           Admission admission = Checked);

	std::string desc() override;
	Key key(int i) const override;

	bool operator==(const BondLength &other) const;

	Atom *atom(int i) const { return i == 0 ? _a : _b; }
	Atom *otherAtom(const Atom *x) const;

	double length() const { return _length; }
	double stdev() const { return _stdev; }

	/** Distance between the derived positions, in single precision. */
	double measurement() const;

private:
	Atom *_a = nullptr;
	Atom *_b = nullptr;
	double _length = 0;
	/* the same for every bond, so kept once */
	static constexpr double _stdev = 0.01;
};

#endif
