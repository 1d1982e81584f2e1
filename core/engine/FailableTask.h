#pragma once

#include <utility>

#include "core/engine/Task.h"

// A task whose function may report, through its bool*, that the resource it
// takes without waiting was busy. A failed run changes nothing but the
// output; the executor queues the task again.
template <class In, class Out>
class FailableTask : public Task<In, Out>
{
public:
	FailableTask(std::function<Out(In, bool *)> failable, TaskName name = "")
	: Task<In, Out>(std::function<Out(In)>(), name), failableFunction(std::move(failable)) {}

	std::function<Out(In, bool *)> failableFunction;

protected:
	bool invoke() override
	{
		bool ok = true;
		this->output = failableFunction(this->copyOfInput(), &ok);
		return ok;
	}
};
