// A worker of a serial job over models: on its own thread it takes one
// model at a time, loads it, refines it or extracts its torsion angles as
// the job kind says, and unloads it. A model that fails to load or to
// refine is reported and skipped; it still counts as finished, so the job
// still ends with one finishedObjects().
#ifndef KELVO_ENTITIES_THREADWORKSONMODEL_H
#define KELVO_ENTITIES_THREADWORKSONMODEL_H

#include "core/engine/SerialJob.h"
#include "core/engine/ThreadWorksOnObject.h"

#include <string>

class Model;

class ThreadWorksOnModel
: public ThreadWorksOnObject<ThreadWorksOnModel, Model *>
{
public:
	explicit ThreadWorksOnModel(Job *job)
	: ThreadWorksOnObject<ThreadWorksOnModel, Model *>(job) {}

	std::string type() override { return "ThreadWorksOnModel"; }

	/** Idle workers refine other workers' molecules, so that the last
	 *  models of a job do not leave most workers waiting. */
	bool helpsWhileIdle() const override { return true; }

	/** The work on one model; always answers true, so the worker goes on
	 *  with the next model. */
	bool doJob(Model *model);
};

typedef SerialJob<Model *, ThreadWorksOnModel> SerialModelJob;

#endif
