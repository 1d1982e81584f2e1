#pragma once

#include <string>

// What the workers of a serial job report to. Every call arrives on a
// worker thread; `finishedObjects` arrives while the job's mutex is held, so
// it must not call back into the job's counting.
template <class T>
class SerialJobResponder
{
public:
	virtual ~SerialJobResponder() = default;

	// Bracket the work of worker 0 on an object, so it can be shown.
	virtual void attachObject(T object) = 0;
	virtual void detachObject(T object) = 0;

	// The worker of that number starts on the object, or is done with it
	// when the object is null.
	virtual void updateObject(T object, int worker) = 0;

	// Every object of the job is finished; told exactly once.
	virtual void finishedObjects() = 0;

	// The work on the object failed, for the reason given; told before
	// the worker reports itself idle. The object still counts as finished.
	virtual void failedObject(T object, const std::string &why) {}
};
