#pragma once

#include <cstddef>

#include "core/engine/Handler.h"

class BaseTask;

// The executor: worker threads that run ready tasks in priority order and
// queue the followers each run makes ready. A worker runs the best follower
// of its own run next and keeps the others in its lane of the task pool,
// where idle workers may steal them. Any thread may add tasks;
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

	// For a pool without workers: runs the queued tasks, and those they
	// release, on the calling thread until none is left. Throws once more
	// than `maxRuns` tasks ran, which means a task that can never proceed
	// (the queue is dropped first).
	void runQueuedHere(int maxRuns);

	bool hasWorkers() const { return !taskPool.threads.empty(); }

	TaskPool taskPool;

private:
	friend class TaskWorker;

	// Runs the task and queues its ready followers on `lane` (-1: the
	// shared queue); with `carry`, answers the one to run next instead of
	// queueing it, if nothing waiting stands before it.
	BaseTask *run(BaseTask *task, int lane, bool carry);
	void handIn(BaseTask *task, int lane);
};
