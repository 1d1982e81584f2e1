/*
 * Runs one job at a time on its own thread and ends it by cooperation. One mutex guards both
 * flags; a waiter raises _finish and sleeps until the worker clears _running. Nothing interrupts
 * the job, so it has to poll finishRequested() and return.
 */
#include "earlier/ThreadSlot.h"

namespace earlier
{

ThreadSlot::~ThreadSlot()
{
	wait();
}

void ThreadSlot::run(std::function<void(ThreadSlot &)> work)
{
	wait();
	std::lock_guard<std::mutex> lock(_mutex);
	_finish = false;
	_running = true;
	// The lock is still held here, so even a job that ends at once cannot clear _running before
	// _thread is set.
	_thread.reset(new std::thread([this, work]()
	{
		work(*this);
		std::lock_guard<std::mutex> done(_mutex);
		_running = false;
		_cv.notify_all();
	}));
}

void ThreadSlot::waitUntilStopped(std::unique_lock<std::mutex> &lock)
{
	while (_running)
	{
		_finish = true;
		_cv.wait(lock);
	}
}

void ThreadSlot::wait()
{
	if (!_thread)
	{
		return;
	}
	{
		std::unique_lock<std::mutex> lock(_mutex);
		waitUntilStopped(lock);
	}
	_thread->join();
	_thread.reset();
	_cv.notify_all();
}

void ThreadSlot::passiveWait()
{
	std::unique_lock<std::mutex> lock(_mutex);
	waitUntilStopped(lock);
}

void ThreadSlot::setFinish(bool finish)
{
	std::lock_guard<std::mutex> lock(_mutex);
	_finish = finish;
}

void ThreadSlot::respond()
{
	wait();
}

bool ThreadSlot::finishRequested()
{
	std::lock_guard<std::mutex> lock(_mutex);
	return _finish;
}

bool ThreadSlot::running()
{
	std::lock_guard<std::mutex> lock(_mutex);
	return _running;
}

}
