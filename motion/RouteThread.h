#pragma once

#include <thread>

class Route;

// A route's run on a thread of its own, owned by whoever starts it (a
// scene, a test): stopping or destroying the owner asks the route to finish
// and joins the thread, so the route outlives its run. The owner's thread
// only.
class RouteThread
{
public:
	RouteThread() = default;
	RouteThread(const RouteThread &) = delete;
	RouteThread &operator=(const RouteThread &) = delete;
	~RouteThread() { stop(); }

	/** Starts Route::calculate on a new thread; a run still under way is
	 *  stopped first. */
	void start(Route *route);
	/** Asks the route to finish and waits for the thread. */
	void stop();
	bool running() const { return _thread.joinable(); }

private:
	Route *_route = nullptr;
	std::thread _thread;
};
