#pragma once

#include <cstddef>

#include "core/engine/Handler.h"

class BaseTask;

// The executor: worker threads that run ready tasks in priority order and
// queue the followers each run makes ready. Any thread may add tasks;
// prepare_threads and destruction belong to the owner's thread.
class Tasks : public Handler
{
public:
	Tasks();
	// Finishes the workers first if the owner has not.
	~Tasks() override;

	void prepare_threads(std::size_t n);

	// Queues a task that is ready; others are left to their predecessors.
	void addTask(BaseTask *task);

	// Runs one task on the calling thread and queues what it released. A
	// failable task that failed is queued again at its own priority.
	void executeTask(BaseTask *task);

	TaskPool taskPool;

private:
	void handIn(BaseTask *task);
};
