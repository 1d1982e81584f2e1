#pragma once

#include <exception>
#include <functional>
#include <iostream>
#include <mutex>

#include "core/engine/KelvoJob.h"
#include "core/engine/SerialJob.h"
#include "core/engine/SerialJobResponder.h"
#include "core/engine/ThreadWorker.h"

// A worker of a SerialJob<T, Worker>: takes objects from the job's pool and
// hands each to Worker's `bool doJob(T)` until the pool finishes or `doJob`
// answers false. Worker derives from this class. Runs on its own thread; the
// job type and number are set by the job before that thread starts.
template <class Worker, class T>
class ThreadWorksOnObject : public ThreadWorker
{
public:
	using Job = SerialJob<T, Worker>;

	explicit ThreadWorksOnObject(Job *job) : _job(job) {}

	void start() override
	{
		// Taken once, so that no virtual call reaches the job while its
		// owner is destroying it.
		Handler::Pool<T> &pool = _job->pool();
		while (true)
		{
			T object = nullptr;
			pool.acquireObject(object);
			if (object == nullptr)
			{
				if (pool.finishing)
				{
					return;
				}
				continue;
			}

			bool goOn = true;
			try
			{
				goOn = static_cast<Worker *>(this)->doJob(object);
			}
			catch (const std::exception &err)
			{
				std::cout << "Giving up: " << err.what() << std::endl;
			}
			catch (...)
			{
				std::cout << "Giving up: unknown error" << std::endl;
			}

			if (!goOn)
			{
				return;
			}
			pool.notifyFinishedObject(object);
		}
	}

	void setJobType(kelvo::KelvoJob type) { _jobType = type; }
	void setNumber(int number) { _number = number; }

	kelvo::KelvoJob jobType() const { return _jobType; }
	int number() const { return _number; }
	Job *job() const { return _job; }

protected:
	// Runs `work` on one object between the reports every worker owes its
	// job: attach (worker 0), start, idle again, the finished count with the
	// end of the job, detach (worker 0). A failure of `work` is printed and
	// the object still counts as finished, so the job still ends.
	void workOnObject(T object, const std::function<void()> &work)
	{
		SerialJobResponder<T> *responder = _job->responder;
		bool shows = (responder != nullptr && _number == 0);

		if (shows)
		{
			responder->attachObject(object);
		}
		if (responder != nullptr)
		{
			responder->updateObject(object, _number);
		}

		try
		{
			work();
		}
		catch (const std::exception &err)
		{
			std::cout << "Giving up: " << err.what() << std::endl;
		}
		catch (...)
		{
			std::cout << "Giving up: unknown error" << std::endl;
		}

		if (responder != nullptr)
		{
			responder->updateObject(nullptr, _number);
		}
		{
			// Counting and comparing under one lock: exactly one worker
			// reports the end.
			std::lock_guard<std::mutex> lock(_job->mutex);
			_job->finishedCount++;
			if (responder != nullptr &&
			    _job->finishedCount == static_cast<int>(_job->objects.size()))
			{
				responder->finishedObjects();
			}
		}
		if (shows)
		{
			responder->detachObject(object);
		}
	}

private:
	Job *_job;
	kelvo::KelvoJob _jobType = static_cast<kelvo::KelvoJob>(0);
	int _number = 0;
};
