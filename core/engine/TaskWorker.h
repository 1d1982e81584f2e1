#pragma once

#include "core/engine/ThreadWorker.h"

class Tasks;

// Runs the executor's ready tasks until the task pool hands it null. Each
// worker has its own lane of the task pool, -1 if the pool had none left.
class TaskWorker : public ThreadWorker
{
public:
	TaskWorker(Tasks *tasks, int lane) : _tasks(tasks), _lane(lane) {}

	void start() override;
	std::string type() override { return "Generic Task Worker"; }

private:
	Tasks *_tasks;
	int _lane;
};
