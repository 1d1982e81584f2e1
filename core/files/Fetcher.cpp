/*
 * Carries one transfer from start to delivery: load hands a job to a worker thread, one of the two
 * static callbacks stores the outcome and raises the ready flag, and deliver, polled by the owner,
 * passes it to the subclass.
 */
#include "core/files/Fetcher.h"

#include "core/files/web_fetch.h"

Fetcher::~Fetcher()
{
	_cancel = true;
	if (_thread.joinable())
	{
		_thread.join();
	}
}

bool Fetcher::load(std::string query)
{
	if (_busy)
	{
		return false;
	}
	// The last worker has delivered; it may still be tidying up.
	if (_thread.joinable())
	{
		_thread.join();
	}
	std::string url = toURL(query);
	if (url.empty())
	{
		return false;
	}
	ThreadStuff *job = new ThreadStuff(url, &Fetcher::prepareResult, this);
	job->failure = &Fetcher::prepareFailure;
	job->cancel = &_cancel;
	_busy = true;
	_thread = std::thread(pull_one_url, job);
	return true;
}

void Fetcher::prepareResult(void *fetcher, std::string reply)
{
	Fetcher *f = static_cast<Fetcher *>(fetcher);
	f->_reply = std::move(reply);
	f->_failed = false;
	f->_ready.exchange(true);
}

void Fetcher::prepareFailure(void *fetcher, std::string)
{
	Fetcher *f = static_cast<Fetcher *>(fetcher);
	f->_reply.clear();
	f->_failed = true;
	f->_ready.exchange(true);
}

void Fetcher::deliver()
{
	if (!_ready.load())
	{
		return;
	}
	std::string reply;
	reply.swap(_reply);
	bool failed = _failed;
	_ready = false;
	// Both flags are cleared before the handler is called, so processResult or handleError can
	// itself start the next load.
	_busy = false;
	if (failed)
	{
		handleError();
	}
	else
	{
		processResult(reply);
	}
}
