// The calculated density of atoms at their initial positions, made by the
// map library's pipeline on worker threads of its own, for tests of the
// density surface.
#ifndef KELVO_TESTS_DISPLAY_CALCULATED_MAP_H
#define KELVO_TESTS_DISPLAY_CALCULATED_MAP_H

#include <memory>
#include <vector>

class Atom;
class AtomMap;

std::shared_ptr<AtomMap> calculated_map(const std::vector<Atom *> &atoms,
                                        float spacing = 0.6f, int threads = 2);

#endif
