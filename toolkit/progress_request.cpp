/*
 * Holds one process-wide callback behind a mutex; setting it replaces the previous one, and a
 * request calls whichever is installed.
 */
#include "toolkit/progress_request.h"

#include <mutex>

namespace
{
std::mutex &requester_mutex()
{
	static std::mutex m;
	return m;
}

std::function<void(int, std::string)> &requester_slot()
{
	static std::function<void(int, std::string)> f;
	return f;
}
}

void set_progress_bar_requester(std::function<void(int, std::string)> requester)
{
	std::lock_guard<std::mutex> lock(requester_mutex());
	requester_slot() = std::move(requester);
}

void request_progress_bar(int ticks, const std::string &text)
{
	// Copied so the call runs unlocked and may itself install another requester.
	std::function<void(int, std::string)> f;
	{
		std::lock_guard<std::mutex> lock(requester_mutex());
		f = requester_slot();
	}
	if (f)
	{
		f(ticks, text);
	}
}
