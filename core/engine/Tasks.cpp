#include <exception>
#include <iostream>
#include <thread>

#include "core/engine/BaseTask.h"
#include "core/engine/TaskWorker.h"
#include "core/engine/Tasks.h"

Tasks::Tasks()
{
	taskPool.phore.reset();
	taskPool.spinBeforeSleep = 4000;
}

Tasks::~Tasks()
{
	// One wake-up ends only one worker; finishing wakes them all in turn.
	if (!taskPool.threads.empty())
	{
		taskPool.finish();
	}
}

void Tasks::prepare_threads(std::size_t n)
{
	for (std::size_t i = 0; i < n; i++)
	{
		TaskWorker *worker = new TaskWorker(this);
		std::thread *thread = new std::thread(&TaskWorker::start, worker);
		taskPool.addWorker(worker, thread);
	}
}

void Tasks::addTask(BaseTask *task)
{
	if (task != nullptr && task->ready())
	{
		taskPool.pushObject(task);
	}
}

void Tasks::handIn(BaseTask *task)
{
	std::lock_guard<std::mutex> lock(taskPool.phore.mutex);
	taskPool.insertIntoQueue(task);
	taskPool.phore.signal_one();
}

void Tasks::executeTask(BaseTask *task)
{
	std::vector<BaseTask *> list;
	try
	{
		list = (*task)();
	}
	catch (const std::exception &err)
	{
		// Tasks deliver their own functions' failures; what reaches here
		// came from the task machinery itself and leaves the chain abandoned.
		std::cout << "Warning: task \"" << task->name << "\" abandoned: "
		          << err.what() << std::endl;
		return;
	}
	catch (...)
	{
		std::cout << "Warning: task \"" << task->name << "\" abandoned"
		          << std::endl;
		return;
	}

	if (list.size() == 1 && list[0] == nullptr)
	{
		if (task->ready())
		{
			taskPool.requeue(task);
			// The resource it waits for is held by a task on another worker.
			std::this_thread::yield();
		}
		return;
	}

	for (BaseTask *next : list)
	{
		if (next != nullptr && next->ready())
		{
			handIn(next);
		}
	}
}

void TaskWorker::start()
{
	while (true)
	{
		BaseTask *task = nullptr;
		_tasks->taskPool.acquireObject(task);
		if (task == nullptr)
		{
			return;
		}
		_tasks->executeTask(task);
	}
}
