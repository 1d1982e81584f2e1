#ifndef KELVO_BOND_ANGLE_H
#define KELVO_BOND_ANGLE_H

#include "core/atoms/Bondstraint.h"

/** Ideal angle a-b-c at the centre b, in degrees. */
class BondAngle final : public Bondstraint
{
public:
	BondAngle(AtomGroup *owner, Atom *a, Atom *b, Atom *c,
	          double angle, double stdev, Admission admission = Checked);

	std::string desc() override;
	Key key(int i) const override;

	bool operator==(const BondAngle &other) const;

	Atom *atom(int i) const { return i == 0 ? _a : (i == 1 ? _b : _c); }
	Atom *centre() const { return _b; }

	double angle() const { return _angle; }
	double stdev() const { return _stdev; }

	/** Angle at the centre between the derived positions, in degrees. */
	double measurement() const;

	/** True when the centre of each angle is an end of the other and the
	 *  two remaining ends differ, so the pair spans a torsion. */
	bool formsTorsionWith(BondAngle *other);

	/** Writes the torsion the two angles span; outputs untouched when the
	 *  angles do not chain. */
	void getSequentialAtoms(BondAngle *other, Atom **w, Atom **x,
	                        Atom **y, Atom **z);

private:
	Atom *_a = nullptr;
	Atom *_b = nullptr;
	Atom *_c = nullptr;
	double _angle = 0;
	double _stdev = 0;
};

#endif
