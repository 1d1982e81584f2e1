/*
 * Keeps a list of parameters without duplicates, whose positions serve as torsion indices, and
 * moves angles between the parameters and a float working array. addParameter assigns the indices,
 * prepare refills the array from current values, and absorbVector adds a change and writes it
 * back. Run prepare after the last addParameter, since absorbVector expects one angle per
 * parameter.
 */
#include "core/atoms/Parameter.h"
#include "core/engine/TorsionBasis.h"

int TorsionBasis::addParameter(Parameter *param, Atom *atom)
{
	if (param == nullptr)
	{
		return -1;
	}
	auto it = _indices.find(param);
	if (it != _indices.end())
	{
		return it->second;
	}
	parameters.push_back(param);
	atoms.push_back(atom);
	const int index = static_cast<int>(parameters.size()) - 1;
	_indices[param] = index;
	return index;
}

int TorsionBasis::indexForParameter(Parameter *param) const
{
	auto it = _indices.find(param);
	return it == _indices.end() ? -1 : it->second;
}

void TorsionBasis::prepare()
{
	angles.clear();
	for (Parameter *p : parameters)
	{
		angles.push_back({static_cast<float>(p->value()), !p->isConstrained()});
	}
}

void TorsionBasis::absorbVector(const Coord::Get &f)
{
	for (size_t i = 0; i < parameters.size(); i++)
	{
		// The sum stays in angles too, so changes accumulate until prepare(): 10 with a change of
		// 2 absorbed twice gives 14.
		angles[i].angle += f(static_cast<int>(i));
		parameters[i]->setValue(static_cast<double>(angles[i].angle));
		parameters[i]->setAbsorbed(true);
	}
}

void TorsionBasis::trimParametersToUsed(std::set<Parameter *> &set) const
{
	for (auto it = set.begin(); it != set.end();)
	{
		if (_indices.count(*it) == 0)
		{
			it = set.erase(it);
		}
		else
		{
			++it;
		}
	}
}

std::vector<int> TorsionBasis::grabIndices(const std::set<Parameter *> &set) const
{
	std::vector<int> indices;
	for (Parameter *p : set)
	{
		int i = indexForParameter(p);
		if (i >= 0)
		{
			indices.push_back(i);
		}
	}
	return indices;
}
