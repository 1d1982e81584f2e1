#pragma once

#include <string>

#include "core/atoms/AtomGroup.h"
#include "core/engine/SerialJob.h"
#include "core/engine/ThreadWorksOnObject.h"
#include "core/entities/ThreadWorksOnModel.h"

// Refines one atom group after another on its own thread: each group's
// torsions towards its deposited positions, on this worker's thread (each
// refinement runs its own single-worker engine, so groups never share one).
// A group whose refinement fails is reported with "Giving up: " and still
// counts as finished, so the rest of the job goes on and its end is told.
class ThreadRefinesGroup : public ThreadWorksOnObject<ThreadRefinesGroup, AtomGroup *>
{
public:
	using ThreadWorksOnObject::ThreadWorksOnObject;

	std::string type() override { return "ThreadRefinesGroup"; }

	bool doJob(AtomGroup *group)
	{
		workOnObject(group, [group]() { group->refinePositions(true); });
		return true;
	}
};

// Refines a list of atom groups on `threadCount` workers, one group at a
// time per worker, in queue order; the groups must stay alive and unchanged
// by others until the job is destroyed.
using GroupRefineJob = SerialJob<AtomGroup *, ThreadRefinesGroup>;

class Entity;
class Model;

// Refines (or re-extracts, as `jobType` says) every model of an entity, one
// model at a time per worker; a model that fails to load or refine is
// reported and the rest go on.
class SerialRefineJob : public SerialJob<Model *, ThreadWorksOnModel>
{
public:
	SerialRefineJob(Entity *entity, SerialJobResponder<Model *> *responder);
	// Joins the workers while this is still what they see: a worker's first
	// call into the job must not meet the base's destructor.
	~SerialRefineJob() override { objectPool.finish(); }

	// Takes the entity's models when no models were set beforehand.
	void settings() override;

	// Not owned; may be null when the models are set by hand.
	Entity *entity = nullptr;
};
