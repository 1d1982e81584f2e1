/*
 * Holds one named number for one atom and presents it through the Parameter interface, so callers
 * can read or set it like another parameter.
 */
#ifndef KELVO_HYPER_VALUE_H
#define KELVO_HYPER_VALUE_H

#include "core/atoms/Parameter.h"

/** A named value belonging to one atom, such as a ring programme's
 *  amplitude or offset. */
class HyperValue final : public Parameter
{
public:
	HyperValue(AtomGroup *owner, Atom *atom, std::string name, double value);

	std::string desc() override { return _name; }
	int keyCount() const override { return 1; }
	Key key(int i) const override;

	double value() override { return _value; }
	void setValue(double v) override { _value = v; }
	/* Matches the whole name exactly, case included. */
	bool hasDesc(const std::string &text) override { return desc() == text; }
	Atom *anAtom() override { return _atom; }
	Atom *atom(int) const override { return _atom; }
	int atomCount() const override { return 1; }
	bool isConstrained() const override { return _constrained; }
	bool coversMainChain() const override { return _coversMainChain; }
	ResidueId residueId() override;
	const ResidueId &residueId() const override;

	const std::string &name() const { return _name; }

private:
	/* Not null once constructed, as the constructor throws first; residueId() relies on this. */
	Atom *_atom = nullptr;
	std::string _name;
	double _value = 0;
	/* No member changes this, so isConstrained() stays false. */
	bool _constrained = false;
	bool _coversMainChain = true;
};

#endif
