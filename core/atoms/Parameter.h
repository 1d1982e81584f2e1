#ifndef KELVO_PARAMETER_H
#define KELVO_PARAMETER_H

#include "core/atoms/Bondstraint.h"
#include "core/atoms/ResidueId.h"

#include <set>

/** A restraint whose value the engine varies: torsions and hyper values. */
class Parameter : public Bondstraint
{
public:
	explicit Parameter(AtomGroup *owner = nullptr) : Bondstraint(owner) {}

	virtual double value() = 0;
	virtual void setValue(double v) = 0;
	virtual bool hasDesc(const std::string &text) = 0;
	virtual Atom *anAtom() = 0;
	virtual Atom *atom(int i) const = 0;
	virtual bool atomIsCentral(Atom *atom) { return atom == anAtom(); }
	virtual bool hasAtom(Atom *atom) { return atom == anAtom(); }
	virtual bool isTorsion() const { return false; }
	virtual int atomCount() const = 0;
	virtual double empiricalMeasurement() { return value(); }
	virtual bool isConstrained() const = 0;
	virtual bool coversMainChain() const = 0;
	virtual ResidueId residueId() = 0;
	virtual const ResidueId &residueId() const = 0;
	virtual bool isPeptideBond() const { return false; }

	/** Every torsion and hyper value registered with this parameter's
	 *  atoms (with `limited`, with its second atom only); this parameter
	 *  too, when its atoms hold it. */
	std::set<Parameter *> relatedParameters(bool limited) const;

	bool absorbed() const { return _absorbed; }
	void setAbsorbed(bool absorbed) { _absorbed = absorbed; }

protected:
	bool _absorbed = false;
};

#endif
