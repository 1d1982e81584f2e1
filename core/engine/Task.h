#pragma once

#include <exception>
#include <functional>
#include <iostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/engine/BaseTask.h"
#include "core/utils/Line.h"

template <class> inline constexpr bool task_rule_missing = false;

// How a task's input takes a value that a predecessor hands on. The same
// type is copied, a void* input takes any pointer; other pairings (compound
// records, the result of a calculation) specialise this rule beside their
// types. `serialised` rules gather from several producers that may finish
// at the same moment, so their stores are made under the task's lock.
template <class In, class V>
struct TaskInputRule
{
	static constexpr bool serialised = false;

	static void store(In &input, const V &value)
	{
		if constexpr (std::is_same_v<In, V>)
		{
			input = value;
		}
		else if constexpr (std::is_same_v<In, void *> && std::is_pointer_v<V>)
		{
			input = const_cast<void *>(static_cast<const void *>(value));
		}
		else
		{
			static_assert(task_rule_missing<V>, "no rule passes this output into this input");
		}
	}
};

// Whether a task still runs when a predecessor that feeds it data failed.
// By default it does not, and passes the failure on; an input that can carry
// the failure (a calculation's result) notes it and answers true.
template <class In>
struct TaskFailureRule
{
	static bool mark(In &, const std::string &) { return false; }
};

// A task with one typed input and one typed output. The task owns its input
// by value; pointers it receives or produces are never freed by it.
template <class In, class Out>
class Task : public BaseTask
{
public:
	// Taken by value and moved in: a closure too large for std::function's
	// own buffer is then allocated once, not copied again.
	Task(std::function<Out(In)> function, TaskName name = "")
	: BaseTask(name), function(std::move(function)) {}

	ReadyTasks operator()() override
	{
		if (!ready())
		{
			Line() << "Warning: running before ready";
			return {};
		}

		const bool failedBefore = upstreamFailed();
		std::string why;
		if (failedBefore)
		{
			why = failure();
			if (!TaskFailureRule<In>::mark(input, why))
			{
				return abandon(why);
			}
		}

		try
		{
			if (!invoke())
			{
				// A failable task whose resource was busy: run it again later.
				return {nullptr};
			}
		}
		catch (const std::exception &err)
		{
			return abandon(err.what());
		}
		catch (...)
		{
			return abandon("Task \"" + std::string(name) + "\" failed");
		}

		ReadyTasks list = failedBefore ? run_failure_program(why)
		                                            : run_release_program();
		finishedRun();
		return list;
	}

	// `next` takes this task's output.
	template <class Next>
	void follow_with(Next *const &next)
	{
		linkCounts(next, true);
		addDataRelease(next);
	}

	// This task is one of several alternative predecessors of `next`, which
	// runs after the first of them; `next` must take a void* input.
	template <class Next>
	void or_follow_with(Next *const &next)
	{
		linkCounts(next, false);
		addDataRelease(next);
	}

	// Stores the value by the input rules, then counts one signal.
	template <class V>
	bool setInput(const V &value)
	{
		using Rule = TaskInputRule<In, V>;
		// Several producers may store at the same moment.
		if (Rule::serialised || expected > 1)
		{
			std::lock_guard<std::mutex> lock(_inputMutex);
			Rule::store(input, value);
		}
		else
		{
			Rule::store(input, value);
		}
		return addSignal();
	}

	// As setInput, for an output that comes from a failed task or from one
	// that ran after a failure; the failure travels on with it.
	template <class V>
	bool setInputAfterFailure(const V &value, const std::string &why)
	{
		using Rule = TaskInputRule<In, V>;
		{
			std::lock_guard<std::mutex> lock(_inputMutex);
			Rule::store(input, value);
			noteFailure(why);
		}
		return addSignal();
	}

	std::function<Out(In)> function;
	In input{};
	Out output{};

protected:
	// Runs the function on the input; false asks to be run again.
	virtual bool invoke()
	{
		output = function(copyOfInput());
		return true;
	}

	// A task that fails hands its input on in place of an output of the
	// same type, so that a resource it carries (a bond sequence) still
	// reaches the task that gives it back.
	ReadyTasks abandon(const std::string &why)
	{
		if constexpr (std::is_same_v<In, Out>)
		{
			output = copyOfInput();
		}
		ReadyTasks list = run_failure_program(why);
		finishedRun();
		return list;
	}

	// A join's later predecessors may still store into its input while it
	// runs, so its input is copied under the lock.
	In copyOfInput()
	{
		if (isJoin())
		{
			std::lock_guard<std::mutex> lock(_inputMutex);
			return input;
		}
		return input;
	}

private:
	template <class Next>
	void addDataRelease(Next *next)
	{
		this->addLink({next, &handOn<Next>, &handOnAfterFailure<Next>});
	}

	template <class Next>
	static BaseTask *handOn(BaseTask *self, BaseTask *next)
	{
		Next *n = static_cast<Next *>(next);
		return n->setInput(static_cast<Task *>(self)->output) ? n : nullptr;
	}

	template <class Next>
	static BaseTask *handOnAfterFailure(BaseTask *self, BaseTask *next, const std::string &why)
	{
		Next *n = static_cast<Next *>(next);
		return n->setInputAfterFailure(static_cast<Task *>(self)->output, why) ? n : nullptr;
	}
};
