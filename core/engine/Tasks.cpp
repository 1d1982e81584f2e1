#include <exception>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "core/engine/BaseTask.h"
#include "core/engine/TaskWorker.h"
#include "core/engine/Tasks.h"
#include "core/utils/Line.h"

namespace
{
// The executor whose worker the current thread is, and that worker's lane.
thread_local const Tasks *t_tasks = nullptr;
thread_local int t_lane = -1;
}

Tasks::Tasks()
{
	taskPool.phore.reset();
	taskPool.spinBeforeSleep = 4000;
}

Tasks::~Tasks()
{
	if (!taskPool.threads.empty())
	{
		taskPool.finish();
	}
}

void Tasks::prepare_threads(std::size_t n)
{
	for (std::size_t i = 0; i < n; i++)
	{
		// The lane exists before its worker starts.
		TaskWorker *worker = new TaskWorker(this, taskPool.openLane());
		std::thread *thread = new std::thread(&TaskWorker::start, worker);
		taskPool.addWorker(worker, thread);
	}
}

void Tasks::addTask(BaseTask *task)
{
	if (task != nullptr && task->ready())
	{
		taskPool.handIn(task);
	}
}

void Tasks::handIn(BaseTask *task, int lane)
{
	if (lane >= 0)
	{
		taskPool.pushToLane(lane, task);
	}
	else
	{
		taskPool.handIn(task);
	}
}

void Tasks::executeTask(BaseTask *task)
{
	run(task, t_tasks == this ? t_lane : -1, false);
}

void Tasks::runQueuedHere(int maxRuns)
{
	for (int runs = 0;; runs++)
	{
		BaseTask *task = nullptr;
		taskPool.acquireObjectIfAvailable(task);
		if (task == nullptr)
		{
			return;
		}
		if (runs >= maxRuns)
		{
			taskPool.clearQueue();
			throw std::runtime_error("A job's tasks could not be completed.");
		}
		executeTask(task);
	}
}

BaseTask *Tasks::run(BaseTask *task, int lane, bool carry)
{
	ReadyTasks list;
	try
	{
		list = (*task)();
	}
	catch (const std::exception &err)
	{
		// Tasks deliver their own functions' failures; what reaches here
		// came from the task machinery itself and leaves the chain abandoned.
		Line() << "Warning: task \"" << task->name << "\" abandoned: "
		       << err.what();
		return nullptr;
	}
	catch (...)
	{
		Line() << "Warning: task \"" << task->name << "\" abandoned";
		return nullptr;
	}

	if (list.size() == 1 && list[0] == nullptr)
	{
		if (task->ready())
		{
			// What it waits for may hang on a taker still asleep.
			DeferredWakes::flush();
			taskPool.requeue(task);
			// The resource it waits for is held by a task on another worker.
			std::this_thread::yield();
		}
		return nullptr;
	}

	// Chosen before any follower is handed in: once queued, another worker
	// may run and free it.
	BaseTask *next = nullptr;
	if (carry)
	{
		for (BaseTask *t : list)
		{
			// Among equals the last released stands first, as in the queue.
			if (t != nullptr && t->ready() && (next == nullptr || t->priority >= next->priority))
			{
				next = t;
			}
		}
	}
	for (BaseTask *t : list)
	{
		if (t != nullptr && t != next && t->ready())
		{
			handIn(t, lane);
		}
	}
	if (next != nullptr && !taskPool.mayRunNext(lane, next->priority))
	{
		handIn(next, lane);
		next = nullptr;
	}
	return next;
}

void TaskWorker::start()
{
	t_tasks = _tasks;
	t_lane = _lane;
	DeferredWakes::setAllowedHere(true);
	BaseTask *task = nullptr;
	for (unsigned runs = 1;; runs++)
	{
		if (task == nullptr)
		{
			task = _tasks->taskPool.take(_lane);
			if (task == nullptr)
			{
				break;
			}
		}
		task = _tasks->run(task, _lane, true);
		// However busy the workers stay, a wake-up is never put off long.
		if (runs % 64 == 0 && DeferredWakes::any())
		{
			DeferredWakes::flush();
		}
	}
	DeferredWakes::setAllowedHere(false);
	DeferredWakes::flush();
	t_tasks = nullptr;
	t_lane = -1;
}
