/*
 * Reads and writes positions in an atom's placement map; lookup uses find because operator[] would
 * insert a missing name.
 */
#include "motion/named_positions.h"

#include "core/atoms/Atom.h"

glm::vec3 named_position(Atom *atom, const std::string &name)
{
	const auto &placements = atom->otherPositions();
	auto it = placements.find(name);
	return it == placements.end() ? glm::vec3(0.f) : it->second.pos.ave;
}

void set_named_position(Atom *atom, const std::string &name, const glm::vec3 &pos)
{
	atom->otherPositions()[name].pos.ave = pos;
}
