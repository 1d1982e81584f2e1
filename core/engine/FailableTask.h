#pragma once

#include "core/engine/Task.h"

// A task whose function may report, through its bool*, that the resource it
// takes without waiting was busy. A failed run changes nothing but the
// output; the executor queues the task again.
template <class In, class Out>
class FailableTask : public Task<In, Out>
{
public:
	FailableTask(const std::function<Out(In, bool *)> &failable,
	             const std::string &name = "")
	: Task<In, Out>(std::function<Out(In)>(), name), failableFunction(failable) {}

	std::vector<BaseTask *> operator()() override
	{
		if (!this->ready())
		{
			std::cout << "Warning: running before ready" << std::endl;
			return {};
		}

		if (this->upstreamFailed() &&
		    !TaskFailureRule<In>::mark(this->input, this->failure()))
		{
			return this->abandon(this->failure());
		}

		bool ok = true;
		try
		{
			this->output = failableFunction(this->copyOfInput(), &ok);
		}
		catch (const std::exception &err)
		{
			return this->abandon(err.what());
		}
		catch (...)
		{
			return this->abandon("Task \"" + this->name + "\" failed");
		}

		if (!ok)
		{
			return {nullptr};
		}

		std::vector<BaseTask *> list = this->run_release_program();
		this->finishedRun();
		return list;
	}

	std::function<Out(In, bool *)> failableFunction;
};
