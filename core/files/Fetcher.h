// The mix-in of a scene that reads a web service: load() turns a query
// into a URL and fetches it on a worker thread; the scene's per-frame work
// calls deliver(), which hands the reply to processResult (or tells
// handleError that the transfer failed) on the main thread.
//
// One request at a time: load() refuses while the last one has not been
// delivered. The destructor abandons a running request and joins its
// thread; nothing is delivered after that. load(), deliver() and the
// destructor: main thread only. The worker writes the reply, then sets
// the ready flag, which publishes it.
#ifndef KELVO_FILES_FETCHER_H
#define KELVO_FILES_FETCHER_H

#include <atomic>
#include <string>
#include <thread>

class Fetcher
{
public:
	Fetcher() = default;
	Fetcher(const Fetcher &) = delete;
	Fetcher &operator=(const Fetcher &) = delete;
	virtual ~Fetcher();

	// False, and nothing started, while a request is still undelivered
	// or when the query makes no URL (toURL gave "").
	bool load(std::string query);
	// Whether a request was started and its answer not yet delivered.
	bool fetching() const
	{
		return _busy;
	}
	// When an answer has arrived, hands it on (once).
	void deliver();

	// The worker's callbacks: the reply, or why the transfer failed.
	static void prepareResult(void *fetcher, std::string reply);
	static void prepareFailure(void *fetcher, std::string why);
protected:
	virtual void processResult(std::string reply) = 0;
	virtual std::string toURL(std::string query) = 0;
	virtual void handleError() = 0;
private:
	std::string _reply;
	bool _failed = false;
	std::atomic<bool> _ready{false};
	std::atomic<bool> _cancel{false};
	bool _busy = false;
	std::thread _thread;
};

#endif
