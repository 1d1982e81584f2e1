/*
 * Each signal adds one to the count and each wait takes one off, blocking at zero.
 */
#include "core/engine/SimplePhore.h"

void SimplePhore::reset()
{
	std::lock_guard<std::mutex> lock(mutex);
	readyCount = 0;
}

void SimplePhore::waitLocked(std::unique_lock<std::mutex> &lock)
{
	// Rechecked under the lock, so a spurious wake-up takes nothing.
	cv.wait(lock, [this]() { return readyCount.load() != 0; });
	readyCount--;
}

void SimplePhore::wait()
{
	std::unique_lock<std::mutex> lock(mutex);
	waitLocked(lock);
}

void SimplePhore::signal()
{
	std::lock_guard<std::mutex> lock(mutex);
	signal_one();
}

void SimplePhore::signal_one()
{
	readyCount++;
	cv.notify_one();
}
