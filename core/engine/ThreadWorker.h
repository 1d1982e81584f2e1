#pragma once

#include <string>

// The body of one thread of a pool; the pool deletes it after joining.
class ThreadWorker
{
public:
	virtual ~ThreadWorker() = default;
	virtual bool requiresMutexLock() { return false; }
	virtual void waitOnMutexLock() {}
	virtual bool tryMutexLock() { return true; }
	virtual void start() = 0;
	virtual std::string type() = 0;
};
