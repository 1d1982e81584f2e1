#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <vector>

#include "core/engine/KelvoJob.h"
#include "core/engine/SerialJob.h"
#include "core/engine/SerialJobResponder.h"
#include "core/engine/ThreadWorker.h"
#include "core/utils/Line.h"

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
		const bool helps = helpsWhileIdle();
		while (true)
		{
			T object = nullptr;
			if (helps)
			{
				// Never blocked in the pool: while it is empty, this worker
				// takes on pieces that busy workers offer.
				if (pool.finishing)
				{
					return;
				}
				pool.acquireObjectIfAvailable(object);
				if (object == nullptr)
				{
					if (!_job->helpers.helpOnce())
					{
						_job->helpers.waitForOffer(std::chrono::milliseconds(5));
					}
					continue;
				}
			}
			else
			{
				pool.acquireObject(object);
			}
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
				Line() << "Giving up: " << err.what();
			}
			catch (...)
			{
				Line() << "Giving up: unknown error";
			}

			if (!goOn)
			{
				return;
			}
			pool.notifyFinishedObject(object);
		}
	}

	// Whether this worker, finding the pool empty, takes on pieces that
	// others offer through spread() instead of waiting for an object.
	virtual bool helpsWhileIdle() const { return false; }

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
			Line() << "Giving up: " << err.what();
			if (responder != nullptr)
			{
				responder->failedObject(object, err.what());
			}
		}
		catch (...)
		{
			Line() << "Giving up: unknown error";
			if (responder != nullptr)
			{
				responder->failedObject(object, "unknown error");
			}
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

	// Runs every piece, on this thread and on idle workers that help
	// (helpsWhileIdle), and returns once all have finished; the first
	// piece that threw is rethrown then. Pieces run in any order and at
	// the same time, so they must not depend on each other.
	void spread(const std::vector<std::function<void()>> &pieces)
	{
		struct Shared
		{
			const std::vector<std::function<void()>> *pieces = nullptr;
			size_t count = 0;
			std::atomic<size_t> next{0};
			std::mutex mutex;
			std::condition_variable cv;
			size_t done = 0;
			std::exception_ptr failure;
		};
		auto shared = std::make_shared<Shared>();
		shared->pieces = &pieces;
		shared->count = pieces.size();
		// A helper may call this after the pieces have gone: it then claims
		// nothing and touches only `shared`.
		auto runOne = [shared]() -> bool
		{
			const size_t i = shared->next.fetch_add(1);
			if (i >= shared->count)
			{
				return false;
			}
			std::exception_ptr failure;
			try
			{
				(*shared->pieces)[i]();
			}
			catch (...)
			{
				failure = std::current_exception();
			}
			{
				std::lock_guard<std::mutex> lock(shared->mutex);
				if (failure && !shared->failure)
				{
					shared->failure = failure;
				}
				shared->done++;
			}
			shared->cv.notify_all();
			return true;
		};

		HelpBoard::Offer offer;
		if (pieces.size() > 1)
		{
			offer = std::make_shared<const std::function<bool()>>(runOne);
			_job->helpers.post(offer);
		}
		while (runOne())
		{
		}
		if (offer)
		{
			_job->helpers.withdraw(offer);
		}
		std::exception_ptr failure;
		{
			std::unique_lock<std::mutex> lock(shared->mutex);
			shared->cv.wait(lock, [&] { return shared->done == shared->count; });
			// Taken out, so that the failure goes with this thread and not
			// with the helper that may drop `shared` last.
			failure = std::move(shared->failure);
			shared->failure = nullptr;
		}
		if (failure)
		{
			std::rethrow_exception(failure);
		}
	}

private:
	Job *_job;
	kelvo::KelvoJob _jobType = static_cast<kelvo::KelvoJob>(0);
	int _number = 0;
};
