// Finders of an atom in the instances of a model, and the measures and
// choosers the entity metrics and the distance maker apply to what they
// find. Any thread: the callables only read the models they are given.
#ifndef KELVO_SCENES_ATOM_MEASURES_H
#define KELVO_SCENES_ATOM_MEASURES_H

#include <atomic>
#include <functional>
#include <stdexcept>
#include <vector>

#include "core/entities/Atom3DPosition.h"
#include "core/entities/Entity.h"

class Atom;

Entity::Finder search_models_any_instance(Entity *entity,
                                          const Atom3DPosition &position);
Entity::Finder search_models_different_instance(Entity *entity,
                                                const Atom3DPosition &position);
Entity::Finder search_models_same_instance(Entity *entity,
                                           const Atom3DPosition &position);

// Between the positions read from the file.
float distance_between(const std::vector<Atom *> &atoms);
// At the second atom, in degrees.
float angle_between(const std::vector<Atom *> &atoms);

// The value nearest the target, the earlier on ties; the largest finite
// float for none.
std::function<float(const std::vector<float> &)> closest_to(float target);

// Thrown by a stoppable finder once its flag is set.
struct MeasureStopped : std::runtime_error
{
	MeasureStopped() : std::runtime_error("Measuring stopped") {}
};

// The finder, throwing MeasureStopped instead once the flag is set: every
// model asks the first finder first, so a measurement made with it in
// first place gives up at its next model.
Entity::Finder stoppable(Entity::Finder finder, const std::atomic<bool> *stop);

#endif
