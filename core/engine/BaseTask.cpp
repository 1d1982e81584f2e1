#include <unordered_map>
#include <unordered_set>

#include "core/engine/BaseTask.h"

TaskName::TaskName(const std::string &text)
{
	// Never destroyed: tasks may still be named while the program ends.
	static std::mutex *mutex = new std::mutex();
	static std::unordered_set<std::string> *names = new std::unordered_set<std::string>();
	std::lock_guard<std::mutex> lock(*mutex);
	_text = names->insert(text).first->c_str();
}

bool BaseTask::addSignal()
{
	// Read before counting: once the count is in, another worker may run
	// and free this task.
	const int need = needed;
	const int expect = expected;
	const int n = signals.fetch_add(1, std::memory_order_acq_rel) + 1;
	if (expect > need && n == expect)
	{
		if (_joinEnds.fetch_add(1, std::memory_order_acq_rel) + 1 == 2)
		{
			delete this;
		}
		return false;
	}
	return n == need;
}

void BaseTask::noteFailure(const std::string &why)
{
	if (!_failed.load())
	{
		_failure = why;
		_failed = true;
	}
}

std::string BaseTask::failure()
{
	std::lock_guard<std::mutex> lock(_inputMutex);
	return _failure;
}

ReadyTasks BaseTask::run_release_program()
{
	ReadyTasks list;
	auto one = [&](const Link &link)
	{
		if (BaseTask *next = link.release(this, link.next))
		{
			list.push_back(next);
		}
	};
	for (int i = 0; i < _linkCount; i++)
	{
		one(_links[i]);
	}
	for (const Link &link : _moreLinks)
	{
		one(link);
	}
	return list;
}

ReadyTasks BaseTask::run_failure_program(const std::string &why)
{
	ReadyTasks list;
	auto one = [&](const Link &link)
	{
		if (BaseTask *next = link.failed(this, link.next, why))
		{
			list.push_back(next);
		}
	};
	for (int i = 0; i < _linkCount; i++)
	{
		one(_links[i]);
	}
	for (const Link &link : _moreLinks)
	{
		one(link);
	}
	return list;
}

void BaseTask::finishedRun()
{
	if (needed == expected)
	{
		delete this;
	}
	else if (_joinEnds.fetch_add(1, std::memory_order_acq_rel) + 1 == 2)
	{
		delete this;
	}
}

void BaseTask::freeNeverRun(const std::vector<BaseTask *> &dropped)
{
	// Tasks that will never run, and so never signal their followers.
	std::unordered_set<BaseTask *> dead(dropped.begin(), dropped.end());
	std::vector<BaseTask *> work(dead.begin(), dead.end());
	// Joins that have run and wait only for signals from dead tasks.
	std::unordered_set<BaseTask *> spent;
	// Signals each follower will now never get.
	std::unordered_map<BaseTask *, int> lost;
	while (!work.empty())
	{
		BaseTask *task = work.back();
		work.pop_back();
		auto visit = [&](const Link &link)
		{
			BaseTask *next = link.next;
			if (next == nullptr || dead.count(next) || spent.count(next))
			{
				return;
			}
			const int missing = next->expected - next->signals.load();
			if (missing <= 0 || ++lost[next] < missing)
			{
				return;
			}
			if (next->isJoin() && next->ready())
			{
				// Only a join that has run can be ready and unqueued here;
				// its followers heard from it already.
				spent.insert(next);
				return;
			}
			dead.insert(next);
			work.push_back(next);
		};
		for (int i = 0; i < task->_linkCount; i++)
		{
			visit(task->_links[i]);
		}
		for (const Link &link : task->_moreLinks)
		{
			visit(link);
		}
	}
	for (BaseTask *task : dead)
	{
		delete task;
	}
	for (BaseTask *task : spent)
	{
		delete task;
	}
}
