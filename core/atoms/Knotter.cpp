#include "core/atoms/Knotter.h"
#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/BondAngle.h"
#include "core/atoms/BondLength.h"
#include "core/atoms/BondTorsion.h"
#include "core/atoms/Chirality.h"
#include "core/atoms/GeometryTable.h"
#include "core/atoms/HyperValue.h"
#include "core/engine/RingProgrammer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{
/* the box test: pairs further apart than this on any axis never bond */
const float box_limit = 3.f;
}

bool Knotter::Cell::operator<(const Cell &o) const
{
	if (x != o.x) return x < o.x;
	if (y != o.y) return y < o.y;
	return z < o.z;
}

Knotter::Knotter(AtomGroup *group, GeometryTable *table)
{
	_programmers = &RingProgrammer::allProgrammers();
	_group = group;
	_table = table;

	if (!_group || !_table)
	{
		throw std::runtime_error("Knotter initialised with nullptr values");
	}
}

void Knotter::knot()
{
	if (_doLengths)
	{
		findBondLengths();
	}

	if (!_doAngles)
	{
		return;
	}
	findBondAngles();

	if (!_doTorsions)
	{
		return;
	}
	findBondTorsions();
	findChiralCentres();
	findHyperValues();
}

void Knotter::buildGrid()
{
	_grid.clear();
	_indices.clear();

	for (size_t i = 0; i < _group->size(); i++)
	{
		Atom *atom = (*_group)[i];
		_indices[atom] = i;
		glm::vec3 p = atom->derivedPosition();
		if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
		{
			/* a missing position never passes the distance test */
			continue;
		}

		Cell c{(int)floorf(p.x / box_limit), (int)floorf(p.y / box_limit),
		       (int)floorf(p.z / box_limit)};
		_grid[c].push_back(i);
	}
}

std::vector<int> Knotter::candidatesAfter(Atom *atom, int first)
{
	std::vector<int> found;
	glm::vec3 p = atom->derivedPosition();
	if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
	{
		return found;
	}

	Cell c{(int)floorf(p.x / box_limit), (int)floorf(p.y / box_limit),
	       (int)floorf(p.z / box_limit)};

	for (int i = -1; i <= 1; i++)
	{
		for (int j = -1; j <= 1; j++)
		{
			for (int k = -1; k <= 1; k++)
			{
				auto it = _grid.find(Cell{c.x + i, c.y + j, c.z + k});
				if (it == _grid.end())
				{
					continue;
				}
				for (int index : it->second)
				{
					if (index >= first)
					{
						found.push_back(index);
					}
				}
			}
		}
	}

	/* bonds are made in group order, as a plain pair search would */
	std::sort(found.begin(), found.end());
	return found;
}

void Knotter::findBondLengths()
{
	buildGrid();

	for (size_t i = 0; i < _group->size(); i++)
	{
		Atom *atom = (*_group)[i];
		std::string key = atom->code() + ":" + atom->atomName();
		atom->setBackboneType(_table->backboneType(key));
		checkAtoms(atom, i + 1);
	}
}

void Knotter::checkAtoms(Atom *atom, int first)
{
	if (_indices.size() != _group->size())
	{
		buildGrid();
	}

	for (int index : candidatesAfter(atom, first))
	{
		Atom *other = (*_group)[index];
		if (other != atom)
		{
			tryPair(atom, other);
		}
	}
}

void Knotter::tryPair(Atom *atom, Atom *other)
{
	glm::vec3 p = atom->derivedPosition();
	glm::vec3 q = other->derivedPosition();
	glm::vec3 diff = p - q;
	if (fabs(diff.y) > box_limit || fabs(diff.z) > box_limit ||
	    fabs(diff.x) > box_limit)
	{
		return;
	}

	bool atomWater = (atom->code() == "HOH");
	bool otherWater = (other->code() == "HOH");
	if (atomWater != otherWater)
	{
		return;
	}

	double x = -1;
	bool sameResidue = (atom->residueId() == other->residueId() &&
	                    atom->chain() == other->chain());
	if (sameResidue)
	{
		x = _table->length(atom->code(), atom->atomName(),
		                   other->atomName(), false);
		if (x < 0)
		{
			return;
		}
	}
	else
	{
		x = _table->length(atom->code(), atom->atomName(),
		                   other->atomName(), true);
		if (x < 0)
		{
			x = _table->length(other->code(), other->atomName(),
			                   atom->atomName(), true);
		}
		if (x < 0)
		{
			return;
		}
	}

	if (x * 1.4 > glm::length(diff))
	{
		/* knotting twice must not leave unowned duplicates behind */
		BondLength probe(nullptr, atom, other, x);
		if (!_group->hasBondLength(&probe))
		{
			new BondLength(_group, atom, other, x);
		}
	}
}

void Knotter::findBondAngles()
{
	for (size_t i = 0; i < _group->size(); i++)
	{
		Atom *atom = (*_group)[i];
		if (atom->bondLengthCount() >= 2)
		{
			createBondAngles(atom);
		}
	}
}

void Knotter::createBondAngles(Atom *centre)
{
	std::vector<Atom *> neighbours;
	for (size_t i = 0; i < centre->bondLengthCount(); i++)
	{
		neighbours.push_back(centre->connectedAtom(i));
	}

	if (neighbours.size() == 1)
	{
		return;
	}

	for (size_t j = 0; j < neighbours.size(); j++)
	{
		for (size_t k = j + 1; k < neighbours.size(); k++)
		{
			Atom *a = neighbours[j];
			Atom *c = neighbours[k];
			bool links = !(a->residueId() == c->residueId() &&
			               a->chain() == c->chain());

			GeometryTable::Value v = _table->angle_value(centre->code(),
			                                             a->atomName(),
			                                             centre->atomName(),
			                                             c->atomName(), links);
			if (v.mean < 0)
			{
				_warnings.push_back("Warning: missing angle for " +
				                    a->atomName() + ", " +
				                    centre->atomName() + ", " +
				                    c->atomName() +
				                    " for central atom code " +
				                    centre->code());
				continue;
			}

			BondAngle probe(nullptr, a, centre, c, v.mean, v.stdev);
			if (!_group->hasBondAngle(&probe))
			{
				new BondAngle(_group, a, centre, c, v.mean, v.stdev);
			}
		}
	}
}

void Knotter::findBondTorsions()
{
	/* Two angles chain only when the centre of each is an end of the other,
	 * so the partners of an angle are among the angles centred on its two
	 * ends: the same pairs, in the same order, as testing every pair. */
	const std::vector<BondAngle *> angles = _group->bondAngles();
	std::map<BondAngle *, size_t> position;
	for (size_t i = 0; i < angles.size(); i++)
	{
		position[angles[i]] = i;
	}

	for (size_t i = 0; i < angles.size(); i++)
	{
		BondAngle *first = angles[i];
		std::vector<size_t> partners;
		for (int end = 0; end <= 2; end += 2)
		{
			Atom *atom = first->atom(end);
			for (size_t k = 0; k < atom->centredAngleCount(); k++)
			{
				auto it = position.find(atom->centredAngle(k));
				if (it != position.end() && it->second > i)
				{
					partners.push_back(it->second);
				}
			}
		}

		std::sort(partners.begin(), partners.end());
		partners.erase(std::unique(partners.begin(), partners.end()),
		               partners.end());

		for (size_t j : partners)
		{
			if (first->formsTorsionWith(angles[j]))
			{
				createBondTorsion(first, angles[j]);
			}
		}
	}
}

void Knotter::createBondTorsion(BondAngle *x, BondAngle *y)
{
	Atom *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
	x->getSequentialAtoms(y, &a, &b, &c, &d);

	const std::string &code = b->code();
	double value = _table->torsion(code, a->atomName(), b->atomName(),
	                               c->atomName(), d->atomName());
	double stdev = _table->torsion_stdev(code, a->atomName(), b->atomName(),
	                                     c->atomName(), d->atomName());

	/* presence, not the sign of the mean, says whether the dictionary has
	 * the torsion: a tight -60 is as fixed as a tight 180 */
	bool known = _table->torsionExists(code, a->atomName(), b->atomName(),
	                                   c->atomName(), d->atomName());
	bool constrained = known && stdev < 0.5;

	BondTorsion probe(nullptr, a, b, c, d, value, constrained);
	if (!_group->hasTorsion(&probe))
	{
		new BondTorsion(_group, a, b, c, d, value, constrained);
	}
}

void Knotter::findChiralCentres()
{
	for (size_t i = 0; i < _group->size(); i++)
	{
		Atom *atom = (*_group)[i];
		if (atom->bondLengthCount() >= 3)
		{
			checkAtomChirality(atom, true);
		}
	}

	for (size_t i = 0; i < _group->size(); i++)
	{
		Atom *atom = (*_group)[i];
		if (atom->bondLengthCount() >= 3 && atom->atomName() != "C")
		{
			checkAtomChirality(atom, false);
		}
	}
}

void Knotter::checkAtomChirality(Atom *atom, bool dictionaryOnly)
{
	std::vector<Atom *> q;
	for (size_t j = 0; j < atom->bondLengthCount() && j < 4; j++)
	{
		q.push_back(atom->connectedAtom(j));
	}

	std::vector<std::vector<Atom *>> triples;
	if (q.size() == 3)
	{
		triples.push_back({q[0], q[1], q[2]});
	}
	else if (q.size() >= 4)
	{
		triples.push_back({q[1], q[2], q[3]});
		triples.push_back({q[0], q[2], q[3]});
		triples.push_back({q[0], q[1], q[3]});
		triples.push_back({q[0], q[1], q[2]});
	}

	for (const std::vector<Atom *> &t : triples)
	{
		/* the centre lists every chirality about it, so asking it is the
		 * same as asking the group, without searching the whole group */
		if (atom->findChirality(atom, t[0], t[1], t[2]))
		{
			continue;
		}

		int sign = _table->chirality(atom->code(), atom->atomName(),
		                             t[0]->atomName(), t[1]->atomName(),
		                             t[2]->atomName());
		if (sign == 0 && dictionaryOnly)
		{
			continue;
		}

		new Chirality(_group, atom, t[0], t[1], t[2], sign);
	}
}

void Knotter::findHyperValues()
{
	for (size_t i = 0; i < _group->size(); i++)
	{
		Atom *atom = (*_group)[i];
		for (RingProgrammer *programmer : *_programmers)
		{
			if (atom->atomName() == programmer->pinned &&
			    atom->code() == programmer->code)
			{
				createHyperValues(atom, programmer);
			}
		}
	}
}

void Knotter::createHyperValues(Atom *atom, RingProgrammer *programmer)
{
	for (size_t i = 0; i < programmer->paramSpecs.size(); i++)
	{
		float value = 0;
		std::string name = programmer->paramSpec(i, &value);
		bool held = false;
		for (size_t j = 0; j < atom->hyperValueCount(); j++)
		{
			held = held || atom->hyperValue(j)->name() == name;
		}
		if (held)
		{
			continue;
		}
		HyperValue *hv = new HyperValue(_group, atom, name, value);
		programmer->updateValue(_group, hv, i);
	}
}
