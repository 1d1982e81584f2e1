#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <type_traits>
#include <new>
#include <vector>

#include "core/engine/TaskMemory.h"

// What a task is called, without a copy per task: a string literal is kept
// by its address, any other text is kept once in a table that lasts as long
// as the program.
class TaskName
{
public:
	template <std::size_t N>
	TaskName(const char (&literal)[N]) : _text(literal) {}
	TaskName(const std::string &text);
	// A pointer may point at text that does not last: kept as a copy.
	template <class P, std::enable_if_t<std::is_convertible_v<P, const char *> &&
	                                    !std::is_array_v<std::remove_reference_t<P>>, int> = 0>
	TaskName(P &&text) : TaskName(std::string(text)) {}

	const char *c_str() const { return _text; }

private:
	const char *_text;
};

class BaseTask;

// The followers that one run of a task made ready. Most runs release one or
// two, which are kept in place: a run allocates nothing to answer them.
class ReadyTasks
{
public:
	ReadyTasks() = default;
	ReadyTasks(std::initializer_list<BaseTask *> tasks)
	{
		for (BaseTask *t : tasks)
		{
			push_back(t);
		}
	}

	void push_back(BaseTask *task)
	{
		if (_spill.empty() && _count < inlineCount)
		{
			_inline[_count++] = task;
			return;
		}
		if (_spill.empty())
		{
			_spill.assign(_inline, _inline + _count);
		}
		_spill.push_back(task);
	}

	std::size_t size() const { return _spill.empty() ? _count : _spill.size(); }
	bool empty() const { return size() == 0; }
	BaseTask *const *begin() const { return _spill.empty() ? _inline : _spill.data(); }
	BaseTask *const *end() const { return begin() + size(); }
	BaseTask *operator[](std::size_t i) const { return begin()[i]; }
	operator std::vector<BaseTask *>() const { return {begin(), end()}; }

private:
	static constexpr std::size_t inlineCount = 4;
	BaseTask *_inline[inlineCount] = {};
	std::size_t _count = 0;
	std::vector<BaseTask *> _spill;
};

// One step of a task graph. Tasks are made with new, linked by a builder and
// then free themselves: a task whose needed and expected counts agree frees
// itself at the end of its run; a join (needed < expected) only once it has
// run and its last signal has arrived, whichever comes second.
//
// Only `signals` (and the failure note) change while tasks run; the counts,
// the priority and the release programme are fixed before any head is queued.
class BaseTask
{
public:
	explicit BaseTask(TaskName name) : name(name.c_str()) {}
	BaseTask(const BaseTask &) = delete;
	BaseTask &operator=(const BaseTask &) = delete;

	// Runs the task; answers the followers this run made ready.
	virtual ReadyTasks operator()() { return {}; }
	virtual ~BaseTask() = default;

	// Tasks are made and freed in great numbers, on different threads.
	static void *operator new(std::size_t size) { return TaskMemory::allocate(size); }
	static void operator delete(void *p, std::size_t size) noexcept
	{
		TaskMemory::deallocate(p, size);
	}
	static void *operator new(std::size_t size, std::align_val_t a)
	{
		return ::operator new(size, a);
	}
	static void operator delete(void *p, std::size_t, std::align_val_t a) noexcept
	{
		::operator delete(p, a);
	}

	bool ready() const { return signals.load() >= needed; }

	// Counts one arriving signal; answers true exactly when it made the task
	// ready. The last signal of a join that has already run frees the join.
	bool addSignal();


	// Frees tasks that were queued but will never run, and every follower
	// whose missing signals would all have come from such tasks (a join that
	// has already run is freed without going further). A follower that may
	// still hear from a task outside the list is left alone. No task of the
	// graph may run meanwhile.
	static void freeNeverRun(const std::vector<BaseTask *> &dropped);

	ReadyTasks run_release_program();
	ReadyTasks run_failure_program(const std::string &why);

	// `other` waits for this task but takes no data. A failure here does not
	// travel along this link: the waiting task's own input is still sound.
	template <class Other>
	void must_complete_before(Other *const &other)
	{
		BaseTask *next = other;
		linkCounts(next, true);
		addLink({next, &signalOnly, &signalOnlyAfterFailure});
	}

	std::atomic<int> signals{0};
	// Links the task pool's intake of tasks handed in from outside.
	BaseTask *intakeNext = nullptr;
	int needed = 0;
	int expected = 0;
	int priority = 1;
	const char *name;

protected:
	// One follower and how this task hands on to it: after a run, and in
	// place of that when this task failed. Each answers the follower if the
	// hand-over made it ready. Plain function pointers, two links kept in
	// the task itself: building a graph allocates nothing per link.
	struct Link
	{
		BaseTask *next = nullptr;
		BaseTask *(*release)(BaseTask *self, BaseTask *next) = nullptr;
		BaseTask *(*failed)(BaseTask *self, BaseTask *next, const std::string &why) = nullptr;
	};

	// Appends to the release programme, in order.
	void addLink(const Link &link)
	{
		if (_linkCount < inlineLinks)
		{
			_links[_linkCount++] = link;
		}
		else
		{
			_moreLinks.push_back(link);
		}
	}

	void linkCounts(BaseTask *next, bool needs)
	{
		next->expected++;
		if (needs)
		{
			next->needed++;
		}
		next->priority += priority;
	}

	bool isJoin() const { return needed < expected; }
	bool upstreamFailed() const { return _failed.load(); }
	std::string failure();

	// Ends a successful or abandoned run, freeing the task when its time has
	// come. Nothing of the task may be touched after this call.
	void finishedRun();

	// Notes the first failure that reaches this task; the caller holds
	// `_inputMutex`.
	void noteFailure(const std::string &why);

	// Guards the input of joins and of inputs that gather from several
	// producers, and the failure note.
	std::mutex _inputMutex;

private:
	static BaseTask *signalOnly(BaseTask *, BaseTask *next)
	{
		return next->addSignal() ? next : nullptr;
	}
	static BaseTask *signalOnlyAfterFailure(BaseTask *, BaseTask *next, const std::string &)
	{
		return next->addSignal() ? next : nullptr;
	}

	// Most tasks release one or two followers.
	static constexpr int inlineLinks = 2;
	Link _links[inlineLinks];
	int _linkCount = 0;
	std::vector<Link, TaskAllocator<Link>> _moreLinks;

	std::atomic<bool> _failed{false};
	std::string _failure;
	// A join is freed by whichever of "has run" and "last signal" comes second.
	std::atomic<int> _joinEnds{0};
};
