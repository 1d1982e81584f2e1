#include "motion/RouteThread.h"

#include "motion/Route.h"

void RouteThread::start(Route *route)
{
	stop();
	_route = route;
	_thread = std::thread(&Route::calculate, route);
}

void RouteThread::stop()
{
	if (_thread.joinable())
	{
		_route->finishRoute();
		_thread.join();
		// A run that had ended before the request leaves it unread; the
		// next run must not take it for its own.
		_route->_finish = false;
	}
	_route = nullptr;
}
