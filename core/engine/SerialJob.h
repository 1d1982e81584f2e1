#pragma once

#include <mutex>
#include <thread>
#include <vector>

#include "core/engine/Handler.h"
#include "core/engine/HelpBoard.h"
#include "core/engine/KelvoJob.h"
#include "core/engine/SerialJobResponder.h"

// A list of objects worked on one at a time per worker by `threadCount`
// workers that take them from one pool in queue order.
//
// The owner's thread runs `settings()`, hands every object of `objects` in
// with `pool().pushObject`, then `prepareThreads()`; `jobType`, `objects`
// and `threadCount` are set before that and only read afterwards. Workers
// raise `finishedCount` under `mutex`. The workers block until the job is
// destroyed; destroy it from the owner's thread, never from a responder
// call.
//
// Worker needs a constructor taking the job, `setJobType`, `setNumber` and
// `start()`; ThreadWorksOnObject provides all but the constructor.
template <class T, class Worker>
class SerialJob : public Handler
{
public:
	explicit SerialJob(SerialJobResponder<T> *responder) : responder(responder)
	{
		objectPool.phore.name = "main pool";
	}

	SerialJob(const SerialJob &) = delete;
	SerialJob &operator=(const SerialJob &) = delete;

	// Drops what is still queued, lets busy workers finish their object and
	// joins every worker.
	~SerialJob() override
	{
		objectPool.finish();
	}

	virtual Handler::Pool<T> &pool() { return objectPool; }

	// Run before the objects are queued; a derived job fills in what it needs.
	virtual void settings() {}

	void prepareThreads()
	{
		for (int i = 0; i < threadCount; i++)
		{
			Worker *worker = new Worker(this);
			// Set before the thread starts, so its first object is already
			// handled with them.
			worker->setJobType(jobType);
			worker->setNumber(i);
			std::thread *thread = new std::thread([worker]() { worker->start(); });
			objectPool.addWorker(worker, thread);
		}
	}

	kelvo::KelvoJob jobType = static_cast<kelvo::KelvoJob>(0);
	std::vector<T> objects;
	// Not owned; may be null.
	SerialJobResponder<T> *responder = nullptr;
	int threadCount = 1;
	std::mutex mutex;
	int finishedCount = 0;
	Handler::Pool<T> objectPool;
	// Pieces of objects under way, for workers that find the pool empty.
	HelpBoard helpers;
};
