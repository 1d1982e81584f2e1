#include "core/engine/ExpectantPhore.h"

void ExpectantPhore::reset()
{
	std::lock_guard<std::mutex> lock(mutex);
	readyCount = 0;
	expectedCount = 0;
}

void ExpectantPhore::waitLocked(std::unique_lock<std::mutex> &lock)
{
	cv.wait(lock, [this]()
	{ return readyCount.load() >= 1 || expectedCount.load() < 1; });

	if (readyCount.load() >= 1)
	{
		readyCount--;
	}
}

void ExpectantPhore::wait()
{
	std::unique_lock<std::mutex> lock(mutex);
	waitLocked(lock);
}

void ExpectantPhore::signal()
{
	std::lock_guard<std::mutex> lock(mutex);
	signal_one();
}

void ExpectantPhore::signal_one()
{
	readyCount++;
	cv.notify_one();
}

void ExpectantPhore::one_arrived()
{
	std::lock_guard<std::mutex> lock(mutex);
	expectedCount--;
	wakeTakers();
}

void ExpectantPhore::expect_one_fewer()
{
	std::lock_guard<std::mutex> lock(mutex);
	expectedCount--;
	// Takers waiting for the last expected arrival must learn there is none.
	if (expectedCount.load() < 1)
	{
		cv.notify_all();
	}
}

void ExpectantPhore::wakeTakers()
{
	// Once nothing is expected, every waiting taker may leave, not just one.
	if (expectedCount.load() < 1)
	{
		cv.notify_all();
	}
	else
	{
		cv.notify_one();
	}
}

void ExpectantPhore::expect_one()
{
	std::lock_guard<std::mutex> lock(mutex);
	expectedCount++;
}
