/*
 * Grows a set of parameters by one step of shared atoms, picks out the members at the ends of a
 * chain of torsions, and prints the members.
 */
#include "motion/ParamSet.h"

#include "core/atoms/Parameter.h"

void ParamSet::expandNeighbours()
{
	// Growth inserts into this set, so the loop runs over a copy; parameters added here are not
	// themselves expanded until the next call.
	const std::vector<Parameter *> members = toVector();
	for (Parameter *p : members)
	{
		if (p != nullptr)
		{
			*this += p->relatedParameters(false);
		}
	}
}

ParamSet ParamSet::terminalSubset() const
{
	ParamSet terminal;
	for (Parameter *p : *this)
	{
		if (p == nullptr)
		{
			continue;
		}
		Atom *a = p->atom(0);
		Atom *d = p->atom(3);
		bool startSide = false;
		bool ended = false;
		bool isTerminal = true;
		for (Parameter *q : *this)
		{
			if (q == p || q == nullptr || !q->isTorsion())
			{
				continue;
			}
			// q adjoins p when its central bond, atoms 1 and 2, holds p's first or last atom.
			Atom *b = q->atom(1), *c = q->atom(2);
			if (a == b || a == c)
			{
				startSide = true;
				continue;
			}
			if (d == b || d == c)
			{
				ended = true;
				isTerminal = !startSide;
				break;
			}
		}
		if (!ended || isTerminal)
		{
			terminal.insert(p);
		}
	}
	return terminal;
}

std::ostream &operator<<(std::ostream &ss, const ParamSet &set)
{
	ss << "Parameters: ";
	for (Parameter *p : set)
	{
		ss << p->residueId().as_string() << " " << p->desc() << ", ";
	}
	return ss;
}
