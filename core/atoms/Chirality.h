#ifndef KELVO_CHIRALITY_H
#define KELVO_CHIRALITY_H

#include "core/atoms/Bondstraint.h"

/** Handedness of a chiral centre with three neighbours in a given order. */
class Chirality final : public Bondstraint
{
public:
	/** A sign of 0 with an owner is taken from the initial positions. */
	Chirality(AtomGroup *owner, Atom *centre, Atom *a, Atom *b, Atom *c,
	          int sign, Admission admission = Checked);

	std::string desc() override;
	int keyCount() const override { return 6; }
	Key key(int i) const override;

	bool operator==(const Chirality &other) const;

	Atom *centre() const { return _centre; }
	Atom *atom(int i) const { return i == 0 ? _a : (i == 1 ? _b : _c); }
	int sign() const { return _sign; }

	/** Blanks every argument that is not a neighbour; with exactly three
	 *  left, +sign for a cyclic order of (a, b, c), -sign for a reversed
	 *  one, else 0. */
	int get_sign(Atom **w, Atom **x, Atom **y, Atom **z);

private:
	Atom *_centre = nullptr;
	Atom *_a = nullptr;
	Atom *_b = nullptr;
	Atom *_c = nullptr;
	int _sign = 0;
};

#endif
