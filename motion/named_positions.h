#pragma once

#include <string>

#include <glm/glm.hpp>

class Atom;

// The position an atom holds under a placement name ("target", "moving"),
// or zero when it has none. Only reads: never creates the placement, so any
// number of threads may ask while nobody writes placements.
glm::vec3 named_position(Atom *atom, const std::string &name);

// Stores the position under the name, creating the placement when needed.
void set_named_position(Atom *atom, const std::string &name, const glm::vec3 &pos);
