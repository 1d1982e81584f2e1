#pragma once

#include <glm/glm.hpp>

class AtomGroup;

// How strongly the atoms near a point approach or separate along a motion:
// each atom's "target" placement is where it is, its "moving" placement
// where it goes per unit of the motion. Scoring only reads atoms, so any
// number of threads may score one group while nobody moves its atoms or
// changes those placements.
class LocalMotion
{
public:
	explicit LocalMotion(AtomGroup *group) : _group(group) {}

	// Weighted mean rate of distance change over the pairs of atoms within
	// 8 A of the point; 0 without such a pair.
	float scoreFor(const glm::vec3 &point) const;

private:
	AtomGroup *_group = nullptr;
};
