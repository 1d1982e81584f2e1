/*
 * Builds small synthetic molecules whose geometry is known exactly, so tests can compare the
 * engine's output with the numbers that went in. Positions are grown atom by atom from internal
 * coordinates, and the same lengths, angles and torsions are then attached as restraints.
 */
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/BondAngle.h"
#include "core/atoms/BondLength.h"
#include "core/atoms/BondTorsion.h"

// Places d from c, b and a by bond length, angle and torsion (degrees).
inline glm::vec3 place_next(glm::vec3 a, glm::vec3 b, glm::vec3 c, float length,
                            float angle, float torsion)
{
	// The result is c plus a step in the frame (bc, m, n). With length 1.53 and angle 111 it goes
	// 0.55 forward and 1.43 sideways; torsion 0 puts d on the side of a, 180 opposite. The points
	// a, b and c must not lie on one line, or the cross product is zero and the position NaN.
	const float ang = glm::radians(angle), tor = glm::radians(torsion);
	glm::vec3 bc = glm::normalize(c - b);
	glm::vec3 n = glm::normalize(glm::cross(b - a, bc));
	glm::vec3 m = glm::cross(n, bc);
	glm::vec3 local(-length * std::cos(ang), length * std::sin(ang) * std::cos(tor),
	                length * std::sin(ang) * std::sin(tor));
	return c + local.x * bc + local.y * m + local.z * n;
}

// An unbranched chain of carbon atoms with ideal lengths and angles and
// the given torsions, restrained by lengths, angles and free torsions.
struct CarbonChain
{
	std::unique_ptr<AtomGroup> group{new AtomGroup()};
	std::vector<std::unique_ptr<Atom>> atoms;

	explicit CarbonChain(const std::vector<float> &torsions, glm::vec3 shift = glm::vec3(0.f),
	                     const std::string &chain = "A")
	{
		group->setOwnsBondstraints(true);
		// Each torsion needs four atoms in a row, so six torsions give nine atoms, eight bonds and
		// seven angles.
		const int n = static_cast<int>(torsions.size()) + 3;
		std::vector<glm::vec3> pos{{0, 0, 0}, {1.53f, 0, 0}};
		// Two atoms define no plane, so a helper point at (0, 1, 0) stands in for the first; the
		// third atom lands near (2.08, -1.43, 0).
		pos.push_back(place_next(glm::vec3(0, 1, 0), pos[0], pos[1], 1.53f, 111.f, 180.f));
		for (float t : torsions)
		{
			size_t k = pos.size();
			pos.push_back(place_next(pos[k - 3], pos[k - 2], pos[k - 1], 1.53f, 111.f, t));
		}
		for (int i = 0; i < n; i++)
		{
			Atom *a = new Atom();
			a->setCode("LIG");
			a->setAtomName("C" + std::to_string(i + 1));
			a->setResidueId(std::string("1"));
			a->setChain(chain);
			a->setElementSymbol("C");
			a->setAtomNum(i + 1);
			a->setInitialPosition(pos[i] + shift, 20);
			atoms.emplace_back(a);
			group->add(a);
		}
		for (int i = 0; i + 1 < n; i++)
		{
			new BondLength(group.get(), at(i), at(i + 1), 1.53);
		}
		for (int i = 0; i + 2 < n; i++)
		{
			new BondAngle(group.get(), at(i), at(i + 1), at(i + 2), 111.0, 1.0);
		}
		for (int i = 0; i + 3 < n; i++)
		{
			new BondTorsion(group.get(), at(i), at(i + 1), at(i + 2), at(i + 3),
			                torsions[i], false);
		}
	}

	// Members die in reverse order, which would free the atoms first; the reset lets the group go
	// while its atoms still exist.
	~CarbonChain() { group.reset(); }

	Atom *at(int i) { return atoms[i].get(); }
};
