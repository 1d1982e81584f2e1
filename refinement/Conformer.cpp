/*
 * Sorts torsion parameters by their role in a loop and keeps a value for each. Parameters are
 * added first, randomise draws the start, and setGetterSetters then picks the ones a stage moves
 * and binds the closures that parameterCount and setValues run through. A parameter's details hold
 * its start value, while _values, indexed by its place in the basis, holds the value in use.
 * Angles and headers are read out for the main-chain torsions.
 */
#include "refinement/Conformer.h"

#include "core/atoms/Atom.h"
#include "core/atoms/Parameter.h"
#include "core/data/Metadata.h"
#include "core/entities/Polymer.h"
#include "core/entities/Residue.h"
#include "refinement/Loop.h"

#include <cfloat>

// The residue before the loop is outside and the last one inside: with residueBefore 10 and
// lastResidue() 15, residues 11 to 15 pass. A null loop holds no atoms.
bool atom_in_loop(const Atom *atom, const Loop *loop)
{
	const int n = atom->residueId().num;
	return loop != nullptr && n > loop->residueBefore && n <= loop->lastResidue();
}

// With residueBefore 10 and lastResidue() 15, residues 11 to 15 give types 1 to 3, the anchors 10
// and 16 give 4 or 0, and anything further out gives 0. Constrained parameters are 0 wherever they
// are.
ParameterType parameter_type(Parameter *param, const Loop *loop)
{
	if (param == nullptr || loop == nullptr)
	{
		return 0;
	}
	const int n = param->residueId().num;
	const int p = loop->residueBefore;
	const int l = loop->lastResidue();
	if (n < p || n > l + 1 || param->isConstrained())
	{
		return 0;
	}
	if (n == p || n == l + 1)
	{
		return (param->coversMainChain() && !param->isPeptideBond()) ? 4 : 0;
	}
	// Asked before the main-chain test, which could otherwise claim the peptide bond as type 1 and
	// give it the step of 72 in place of 2.
	if (param->isPeptideBond())
	{
		return 3;
	}
	return param->coversMainChain() ? 1 : 2;
}

float step_for_parameter_type(ParameterType type)
{
	switch (type)
	{
		case 1: return 72;
		case 2: return 72;
		case 3: return 2;
		case 4: return 72;
		default: return 0;
	}
}

bool type_used_for_stage(ParameterType type, LoopStage stage)
{
	if (stage == 0 || stage == 1)
	{
		return type == 1 || type == 3 || type == 4;
	}
	return stage == 2 && type == 2;
}

Conformer::ParamDetails::ParamDetails(Parameter *param, int index, const Loop *loop)
: param(param), index(index), type(parameter_type(param, loop))
{
	// A parameter that is not a torsion, such as a bond angle, gets the small step whatever its
	// type.
	step = param->isTorsion() ? step_for_parameter_type(type) : 2;
}

// The score starts at the largest float, so that a conformer not yet scored ranks behind any with
// a lower score.
Conformer::Conformer(Loop *loop) : score(FLT_MAX), _loop(loop)
{
}

Conformer::Conformer(const Conformer &other)
: HasMetadata(other), weights(other.weights), score(other.score),
  correlation(other.correlation), number(other.number),
  _details(other._details), _values(other._values), _loop(other._loop)
{
}

Conformer &Conformer::operator=(Conformer &&other)
{
	weights = std::move(other.weights);
	score = other.score;
	correlation = other.correlation;
	number = other.number;
	_details = std::move(other._details);
	_values = std::move(other._values);
	_loop = other._loop;
	// The other's closures point at the other: this one sets up anew.
	_getter = nullptr;
	_setter = nullptr;
	other._getter = nullptr;
	other._setter = nullptr;
	return *this;
}

Conformer::~Conformer() = default;

ParameterType Conformer::parameterType(Parameter *param) const
{
	return parameter_type(param, _loop);
}

void Conformer::addParameter(Parameter *param, int index)
{
	_details.emplace_back(param, index, _loop);
	// Indices may arrive in any order or with gaps: index 4 on a list of two grows it to five, the
	// new entries being 0.
	if ((int)_values.size() <= index)
	{
		_values.resize(index + 1, 0.f);
	}
}

int Conformer::validCount() const
{
	int n = 0;
	for (const ParamDetails &d : _details)
	{
		n += (d.type != 0) ? 1 : 0;
	}
	return n;
}

void Conformer::randomise(const LoopStage &stage, std::mt19937 &rng)
{
	if (stage != 0)
	{
		return;
	}
	_values.assign(_details.size(), 0.f);
	score = FLT_MAX;
	std::uniform_real_distribution<double> proline(-15, 15);
	std::uniform_real_distribution<double> any(-180, 180);
	for (ParamDetails &d : _details)
	{
		float v = 0;
		// Only type 1 draws from the generator; the others start at 0. Proline's ring restrains
		// its backbone, hence the range of 15 degrees to either side in place of the full turn.
		if (d.type == 1)
		{
			Atom *a = d.param->anAtom();
			const bool pro = (a != nullptr && a->code() == "PRO");
			v = (float)(pro ? proline(rng) : any(rng));
		}
		d.value = v;
		if (d.index >= 0 && d.index < (int)_values.size())
		{
			_values[d.index] = v;
		}
	}
}

// The steps, the getter's output and the setter's input all follow the order of _details and the
// same stage test, so position k means the same parameter in each.
void Conformer::setGetterSetters(const LoopStage &stage, std::vector<float> &steps)
{
	steps.clear();
	for (const ParamDetails &d : _details)
	{
		if (type_used_for_stage(d.type, stage))
		{
			steps.push_back(d.step);
		}
	}

	_getter = [this, stage](std::vector<float> &out)
	{
		for (const ParamDetails &d : _details)
		{
			if (type_used_for_stage(d.type, stage))
			{
				out.push_back(d.value);
			}
		}
	};

	// The start is frozen here, so offsets do not add up over repeated calls: with a start of 30,
	// an offset of -5 gives 25 each time.
	std::vector<float> start;
	_getter(start);
	_setter = [this, stage, start](const std::vector<float> &v)
	{
		size_t k = 0;
		for (const ParamDetails &d : _details)
		{
			// k counts only the parameters this stage moves. Those left over when v is short keep
			// their present value.
			if (!type_used_for_stage(d.type, stage) || k >= v.size())
			{
				continue;
			}
			if (d.index >= 0 && d.index < (int)_values.size())
			{
				_values[d.index] = v[k] + start[k];
			}
			// Advances even if the index was out of range, to stay in step with the getter.
			k++;
		}
	};
}

int Conformer::parameterCount()
{
	std::vector<float> out;
	_getter(out);
	return (int)out.size();
}

void Conformer::setValues(const std::vector<float> &offsets)
{
	_setter(offsets);
}

// Uses the same types and order as headers(), so entry i of one belongs to entry i of the other.
std::vector<Angular> Conformer::angles() const
{
	std::vector<Angular> out;
	for (const ParamDetails &d : _details)
	{
		if (d.type == 1 || d.type == 4)
		{
			out.push_back(Angular(_values[d.index]));
		}
	}
	return out;
}

std::vector<ResidueTorsion> Conformer::headers() const
{
	std::vector<ResidueTorsion> out;
	// Without a polymer the headers are still made, with a null entity and no master residue.
	Polymer *polymer = _loop ? _loop->polymer : nullptr;
	for (const ParamDetails &d : _details)
	{
		if (d.type != 1 && d.type != 4)
		{
			continue;
		}
		ResidueTorsion rt;
		rt.setTorsion(TorsionRef(d.param));
		rt._entity = polymer ? polymer->polymerEntity() : nullptr;
		rt._local = d.param->residueId();
		rt._localSet = true;
		if (polymer)
		{
			rt._masterResidue = polymer->equivalentMaster(rt._local);
		}
		rt.housekeeping();
		out.push_back(rt);
	}
	return out;
}

std::string Conformer::id() const
{
	return "conf_" + std::to_string(number);
}

// A null table means the master one. The row is copied, and a conformer without a row gives an
// empty set.
KeyValues Conformer::metadata(Metadata *table) const
{
	Metadata *source = table ? table : Metadata::master();
	const KeyValues *row = source ? source->valuesForInstance(id()) : nullptr;
	return row ? *row : KeyValues();
}

void ListConformers::setMetadata(Metadata *table, const std::string &key,
                                 const std::string &value) const
{
	for (Conformer *c : *this)
	{
		KeyValues row;
		row["instance"] = Value(c->id());
		row[key] = Value(value);
		// The instance name is the row's key, so the id must be set before this is called.
		table->addKeyValues(row, true);
	}
}
