#ifndef KELVO_BOND_TORSION_H
#define KELVO_BOND_TORSION_H

#include "core/atoms/Parameter.h"

#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <utility>

/** Dihedral angle a-b-c-d about the central bond b-c, in degrees: the
 *  model's main degree of freedom. */
class BondTorsion final : public Parameter
{
public:
	enum Source
	{
		SourceInitial = 0,
		SourceDerived = 1,
	};

	BondTorsion(AtomGroup *owner, Atom *a, Atom *b, Atom *c, Atom *d,
	            double value, bool constrained,
	            Admission admission = Checked);

	std::string desc() override;
	Key key(int i) const override;

	bool operator==(const BondTorsion &other) const;

	/** Constrained value first, then refined, then the cached measurement
	 *  on initial positions. */
	double value() override;
	void setValue(double v) override;
	bool hasDesc(const std::string &text) override;
	Atom *anAtom() override { return atom(1); }
	Atom *atom(int i) const override
	{
		switch (i)
		{
		case 0: return _a;
		case 1: return _b;
		case 2: return _c;
		case 3: return _d;
		default: badAtomNumber();
		}
	}
	bool atomIsCentral(Atom *atom) override;
	bool hasAtom(Atom *atom) override;
	bool isTorsion() const override { return true; }
	int atomCount() const override { return 4; }
	double empiricalMeasurement() override;
	bool isConstrained() const override { return _constrained; }
	bool coversMainChain() const override;
	ResidueId residueId() override;
	const ResidueId &residueId() const override;
	bool isPeptideBond() const override;

	virtual std::string reverse_desc();

	double startingAngle() { return value(); }
	double measurement(Source source);

	/** Null arguments match any atom; either direction. */
	bool matchesAtoms(Atom *p, Atom *q, Atom *r, Atom *s) const;
	bool spansMultipleChains() const;
	glm::vec3 bondDirection() const;
	glm::vec3 bondMidPoint() const;
	double similarityScore(BondTorsion *other) const;

	double idealValue() const { return _idealValue; }
	bool isRefined() const { return _refined; }
	bool isMeasured() const { return _measured; }

	/** Fixes the torsion at a value (rigidity propagation). */
	void constrainTo(double value);

	static double _maxSeparation;

private:
	[[noreturn]] static void badAtomNumber();
	double measure(Source source) const;

	/* the flags first, where they fill the base's padding: a model holds
	 * a torsion or two per atom */
	bool _constrained = false;
	bool _refined = false;
	bool _measured = false;
	Atom *_a = nullptr;
	Atom *_b = nullptr;
	Atom *_c = nullptr;
	Atom *_d = nullptr;
	double _idealValue = 0;
	double _refinedValue = 0;
	double _measuredValue = 0;
	/* both descriptions, made when first asked for: most torsions of a
	 * large model are never named */
	std::unique_ptr<std::pair<std::string, std::string>> _descs;
	void makeDescs();
};

#endif
