#include "core/atoms/link_finding.h"
#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/BondLength.h"
#include "core/atoms/GeometryTable.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
typedef std::pair<std::string, std::string> Named;

bool finite_position(const Atom *atom)
{
	const glm::vec3 &p = atom->derivedPosition();
	return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool same_residue(const Atom *a, const Atom *b)
{
	return a->residueId() == b->residueId() && a->chain() == b->chain();
}

enum Bonded
{
	Unbonded,
	ElsewhereOnly,
	Held,
};

/* Whether the group holds a bond between the two. A bond is listed with
 * its atoms as with its group, and a group holds the bonds it owns, so the
 * group's own search (which indexes all its bonds) is seldom needed; when
 * neither atom lists one, nobody holds it. */
Bonded bonded(AtomGroup *group, Atom *a, Atom *b, double ideal)
{
	bool listed = false;
	for (BondLength *bl : a->bondLengths())
	{
		if (bl->otherAtom(a) == b)
		{
			if (bl->owner() == group)
			{
				return Held;
			}
			listed = true;
		}
	}
	for (BondLength *bl : b->bondLengths())
	{
		listed = listed || bl->otherAtom(b) == a;
	}
	if (!listed)
	{
		return Unbonded;
	}
	BondLength probe(nullptr, a, b, ideal);
	return group->hasBondLength(&probe) ? Held : ElsewhereOnly;
}

void link_pairs(AtomGroup *group, std::vector<Atom *> &from,
                std::vector<Atom *> &to, double ideal)
{
	double limit = ideal * 1.4;
	for (Atom *a : from)
	{
		const glm::vec3 &p = a->derivedPosition();
		/* `to` is sorted along x: only a window of it can be close */
		auto start = std::lower_bound(to.begin(), to.end(), p.x - limit,
		                              [](Atom *b, double x)
		                              { return b->derivedPosition().x < x; });

		for (auto it = start; it != to.end(); ++it)
		{
			Atom *b = *it;
			const glm::vec3 &q = b->derivedPosition();
			if (q.x > p.x + limit)
			{
				break;
			}
			if (b == a || same_residue(a, b)
			    || !(glm::length(p - q) < limit))
			{
				continue;
			}

			/* both are members, and a bond neither lists is new to the
			 * group too, so it joins without the group's search */
			Bonded known = bonded(group, a, b, ideal);
			if (known != Held)
			{
				new BondLength(group, a, b, ideal,
				               known == Unbonded ? Bondstraint::Vouched
				                                 : Bondstraint::Checked);
			}
		}
	}
}
}

void find_residue_links(AtomGroup *group, GeometryTable *table)
{
	std::vector<GeometryTable::ResidueLinkBond> bonds;
	bonds = table->residueLinkBonds();
	if (bonds.empty())
	{
		return;
	}

	/* the atoms each link names, found in one pass over the group */
	std::map<Named, std::vector<Atom *>> named;
	for (const GeometryTable::ResidueLinkBond &bond : bonds)
	{
		named[Named(bond.code1, bond.atom1)];
		named[Named(bond.code2, bond.atom2)];
	}

	std::map<std::string, int> codes;
	for (const auto &entry : named)
	{
		codes[entry.first.first]++;
	}

	for (size_t i = 0; i < group->size(); i++)
	{
		Atom *atom = (*group)[i];
		if (!codes.count(atom->code()) || !finite_position(atom))
		{
			continue;
		}
		auto it = named.find(Named(atom->code(), atom->atomName()));
		if (it != named.end())
		{
			it->second.push_back(atom);
		}
	}

	for (auto &entry : named)
	{
		std::vector<Atom *> &atoms = entry.second;
		std::stable_sort(atoms.begin(), atoms.end(), [](Atom *a, Atom *b)
		{
			return a->derivedPosition().x < b->derivedPosition().x;
		});
	}

	for (const GeometryTable::ResidueLinkBond &bond : bonds)
	{
		std::vector<Atom *> &from = named[Named(bond.code1, bond.atom1)];
		std::vector<Atom *> &to = named[Named(bond.code2, bond.atom2)];
		if (!from.empty() && !to.empty() && bond.length > 0)
		{
			link_pairs(group, from, to, bond.length);
		}
	}
}
