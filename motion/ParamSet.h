#pragma once

#include <ostream>

#include "core/data/OpSet.h"

class Parameter;

// A set of torsion parameters that the warp's plan grows by neighbours and
// peels from its ends.
class ParamSet : public OpSet<Parameter *>
{
public:
	ParamSet() = default;
	ParamSet(const std::set<Parameter *> &other) : OpSet<Parameter *>(other) {}

	/** Adds every parameter sharing an atom with a member present now; one
	 *  step of growth. */
	void expandNeighbours();
	/** The members at an end of the set's chain of torsions. */
	ParamSet terminalSubset() const;
};

std::ostream &operator<<(std::ostream &ss, const ParamSet &set);
