#pragma once

#include "core/engine/ThreadWorker.h"

class Tasks;

// Runs the executor's ready tasks until the task pool hands it null.
class TaskWorker : public ThreadWorker
{
public:
	explicit TaskWorker(Tasks *tasks) : _tasks(tasks) {}

	void start() override;
	std::string type() override { return "Generic Task Worker"; }

private:
	Tasks *_tasks;
};
