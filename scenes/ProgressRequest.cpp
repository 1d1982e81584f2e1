/*
 * Keeps one process-wide callback behind a mutex, which setRequest replaces and request calls.
 */
#include "scenes/ProgressRequest.h"

#include <mutex>

namespace
{
	std::mutex &request_mutex()
	{
		static std::mutex m;
		return m;
	}

	progress_bar::Request &bar_request()
	{
		static progress_bar::Request r;
		return r;
	}
}

namespace progress_bar
{
	void setRequest(Request r)
	{
		std::lock_guard<std::mutex> lock(request_mutex());
		bar_request() = r;
	}

	void request(int ticks, const std::string &text)
	{
		Request r;
		{
			// Copied under the lock but called after its release, so the callback may itself call
			// setRequest without a deadlock.
			std::lock_guard<std::mutex> lock(request_mutex());
			r = bar_request();
		}
		if (r)
		{
			r(ticks, text);
		}
	}
}
