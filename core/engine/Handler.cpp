#include "core/engine/BaseTask.h"
#include "core/engine/Handler.h"

void Handler::TaskPool::insertIntoQueue(BaseTask *&task)
{
	auto it = queue.begin();
	while (it != queue.end() && (*it)->priority > task->priority)
	{
		++it;
	}
	queue.insert(it, task);
}

void Handler::TaskPool::requeue(BaseTask *task)
{
	std::lock_guard<std::mutex> lock(phore.mutex);
	insertIntoQueue(task);
	phore.readyCount++;
}

int Handler::TaskPool::number_ready()
{
	std::lock_guard<std::mutex> lock(phore.mutex);
	int count = 0;
	for (BaseTask *task : queue)
	{
		if (task->ready())
		{
			count++;
		}
	}
	return count;
}
