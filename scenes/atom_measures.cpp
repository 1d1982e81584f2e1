/*
 * Builds callables that look up an atom in a model's instances and reduce what they find to a
 * number. The three searches share one loop and differ only in the rule that compares each
 * instance with the reference. stoppable() wraps such a finder so that a long measurement can be
 * abandoned between calls.
 */
#include "scenes/atom_measures.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <glm/glm.hpp>

#include "core/atoms/Atom.h"
#include "core/entities/Instance.h"
#include "core/entities/Model.h"

namespace
{
typedef std::function<bool(Instance *, Instance *)> InstanceRule;

Entity::Finder finder_by_rule(Entity *entity, const Atom3DPosition &position,
                              InstanceRule rule)
{
	// The position is copied into the callable, but the entity is held as a pointer and must
	// outlive it.
	return [entity, position, rule](Model *model, Instance *reference)
	{
		Entity::AtomFinds finds;
		if (model == nullptr)
		{
			return finds;
		}
		for (Instance *inst : model->instances())
		{
			if (inst->entity() != entity || !rule(inst, reference))
			{
				continue;
			}
			// An instance without the atom adds nothing, so the result may be shorter than the
			// number of matching instances.
			if (Atom *atom = inst->atomForIdentifier(position))
			{
				finds.push_back({atom, inst});
			}
		}
		return finds;
	};
}
}

Entity::Finder search_models_any_instance(Entity *entity,
                                          const Atom3DPosition &position)
{
	return finder_by_rule(entity, position,
	                      [](Instance *, Instance *) { return true; });
}

Entity::Finder search_models_different_instance(Entity *entity,
                                                const Atom3DPosition &position)
{
	return finder_by_rule(entity, position, [](Instance *i, Instance *ref)
	                      { return i != ref; });
}

Entity::Finder search_models_same_instance(Entity *entity,
                                           const Atom3DPosition &position)
{
	return finder_by_rule(entity, position, [](Instance *i, Instance *ref)
	                      { return i == ref; });
}

float distance_between(const std::vector<Atom *> &atoms)
{
	if (atoms.size() < 2)
	{
		return NAN;
	}
	return glm::length(atoms[0]->initialPosition() -
	                   atoms[1]->initialPosition());
}

float angle_between(const std::vector<Atom *> &atoms)
{
	if (atoms.size() < 3)
	{
		return NAN;
	}
	glm::vec3 centre = atoms[1]->initialPosition();
	glm::vec3 a = glm::normalize(atoms[0]->initialPosition() - centre);
	glm::vec3 b = glm::normalize(atoms[2]->initialPosition() - centre);
	// Rounding can push the dot product of two unit vectors just past 1, where acos would give
	// NaN.
	float dot = std::max(-1.f, std::min(1.f, glm::dot(a, b)));
	return std::acos(dot) / M_PI * 180;
}

std::function<float(const std::vector<float> &)> closest_to(float target)
{
	return [target](const std::vector<float> &values)
	{
		float best = FLT_MAX;
		float gap = FLT_MAX;
		for (float v : values)
		{
			// The strict comparison keeps the earlier value on ties: for a target of 3, the list
			// 2, 4 gives 2. A NaN value fails the comparison and is passed over.
			if (std::fabs(v - target) < gap)
			{
				gap = std::fabs(v - target);
				best = v;
			}
		}
		return best;
	};
}

Entity::Finder stoppable(Entity::Finder finder, const std::atomic<bool> *stop)
{
	return [finder, stop](Model *model, Instance *reference)
	{
		// Read afresh on each call through the pointer, so the flag must outlive the finder.
		if (stop->load())
		{
			throw MeasureStopped();
		}
		return finder(model, reference);
	};
}
