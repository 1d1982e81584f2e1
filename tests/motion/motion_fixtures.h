#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "motion/named_positions.h"

// Loose atoms, each with a "target" placement where it is and a "moving"
// vector; the fixture owns them, the group lists them.
struct MovingAtoms
{
	Atom *add(const std::string &element, const glm::vec3 &at, const glm::vec3 &moving,
	          int residue = 1)
	{
		Atom *a = new Atom();
		a->setCode("LIG");
		a->setAtomName(element + std::to_string(atoms.size() + 1));
		a->setElementSymbol(element);
		a->setResidueId(std::to_string(residue));
		a->setChain("A");
		a->setInitialPosition(at);
		a->setDerivedPosition(at);
		set_named_position(a, "target", at);
		set_named_position(a, "moving", moving);
		atoms.emplace_back(a);
		group.add(a);
		return a;
	}

	std::vector<std::unique_ptr<Atom>> atoms;
	AtomGroup group;
};
