/*
 * Collects the torsions and hyper values listed by a parameter's atoms, each once however many
 * atoms list it.
 */
#include "core/atoms/Parameter.h"

#include "core/atoms/Atom.h"
#include "core/atoms/BondTorsion.h"
#include "core/atoms/HyperValue.h"

std::set<Parameter *> Parameter::relatedParameters(bool limited) const
{
	std::set<Parameter *> related;
	// Limited narrows the range to index 1 alone, which yields nothing when there are fewer than
	// two atoms.
	const int first = limited ? 1 : 0;
	const int end = limited ? 2 : atomCount();
	for (int i = first; i < end && i < atomCount(); i++)
	{
		Atom *a = atom(i);
		if (a == nullptr)
		{
			continue;
		}
		for (BondTorsion *t : a->bondTorsions())
		{
			related.insert(t);
		}
		for (HyperValue *h : a->hyperValues())
		{
			related.insert(h);
		}
	}
	return related;
}
