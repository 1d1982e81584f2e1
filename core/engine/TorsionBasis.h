#pragma once

#include <set>
#include <unordered_map>
#include <vector>

#include "core/engine/Coord.h"

class Atom;
class Parameter;

// The torsion parameters that the blocks' torsion indices point into, with
// the starting angle of each. Shared by all copies of a bond sequence; only
// read while jobs run.
class TorsionBasis
{
public:
	struct TorsionAngle
	{
		float angle = 0;
		bool mask = true;
	};

	virtual ~TorsionBasis() = default;
	virtual void prepare();
	virtual void supplyMask(std::vector<bool> mask) {}
	virtual void absorbVector(const Coord::Get &f);

	int addParameter(Parameter *param, Atom *atom);
	int indexForParameter(Parameter *param) const;
	void trimParametersToUsed(std::set<Parameter *> &set) const;
	std::vector<int> grabIndices(const std::set<Parameter *> &set) const;

	size_t parameterCount() const { return parameters.size(); }
	float angle(int i) const { return angles[i].angle; }

	std::vector<Parameter *> parameters;
	std::vector<Atom *> atoms;
	std::vector<TorsionAngle> angles;

private:
	std::unordered_map<Parameter *, int> _indices;
};
