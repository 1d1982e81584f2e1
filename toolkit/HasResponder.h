// The observed side of the observer pair: an object that tells the views
// registered with it what happened, by a short tag and an untyped pointer.
//
// Any thread may register, remove and notify. One process-wide mutex guards
// every responder list and every parent list, so an observed object and its
// responders may be destroyed on different threads in either order. The
// mutex is never held while a responder is called: a notification works on
// a snapshot of the list and skips responders removed meanwhile. Removing a
// responder waits only while another thread is inside a call to that very
// responder, so once removeResponder returns, or a responder's destructor
// has detached it, no other thread is inside it. A responder whose
// sendObject reads its own members detaches first thing in its own
// destructor (Responder::detachFromSenders).
#ifndef KELVO_TOOLKIT_HASRESPONDER_H
#define KELVO_TOOLKIT_HASRESPONDER_H

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace responder_detail
{
	inline std::mutex &mutex()
	{
		static std::mutex m;
		return m;
	}

	// Signalled whenever a notification ends.
	inline std::condition_variable &notified()
	{
		static std::condition_variable cv;
		return cv;
	}

	template <class P>
	void erase_all(std::vector<P *> &list, const void *p)
	{
		list.erase(std::remove(list.begin(), list.end(), p), list.end());
	}
}

template <class T> class Responder;

template <class R>
class HasResponder
{
public:
	HasResponder() {}

	// A copy notifies the same responders, and they know it as a sender.
	HasResponder(const HasResponder &other)
	{
		std::lock_guard<std::mutex> lock(responder_detail::mutex());
		copyLocked(other);
	}

	HasResponder &operator=(const HasResponder &other)
	{
		if (this != &other)
		{
			std::unique_lock<std::mutex> lock(responder_detail::mutex());
			detachLocked(lock);
			copyLocked(other);
		}
		return *this;
	}

	virtual ~HasResponder()
	{
		std::unique_lock<std::mutex> lock(responder_detail::mutex());
		detachLocked(lock);
	}

	// Ignores null and responders already registered.
	virtual void setResponder(R *r)
	{
		if (r == nullptr)
		{
			return;
		}

		{
			std::lock_guard<std::mutex> lock(responder_detail::mutex());
			if (std::find(_responders.begin(), _responders.end(), r)
			    != _responders.end())
			{
				return;
			}
			_responders.push_back(r);
		}

		r->setParent(this);
	}

	// The responder forgets this sender too: it may outlive it.
	virtual void removeResponder(R *r)
	{
		std::unique_lock<std::mutex> lock(responder_detail::mutex());
		if (r == nullptr)
		{
			return;
		}
		if (std::find(_responders.begin(), _responders.end(), r)
		    != _responders.end())
		{
			responder_detail::erase_all(r->_parents, this);
		}
		responder_detail::erase_all(_responders, r);
		responder_detail::notified().wait(lock, [this, r]()
		{
			return !callingElsewhere(r);
		});
	}

	virtual void triggerResponse()
	{
		notify([](R *r) { r->respond(); });
	}

	virtual void sendResponse(std::string tag, void *data)
	{
		notify([&tag, data](R *r) { r->sendObject(tag, data); });
	}

protected:
	// Guarded by responder_detail::mutex().
	std::vector<R *> _responders;

private:
	template <class> friend class Responder;

	// One running notification: its thread and the responder it is
	// calling now (null between calls).
	struct Call
	{
		std::thread::id thread;
		const void *current;
	};

	// Registers a running notification and removes it again when it ends,
	// thrown or not.
	struct Notifying
	{
		Notifying(HasResponder *owner, std::unique_lock<std::mutex> &lock)
		: _owner(owner), _lock(lock)
		{
			_call = _owner->_calls.insert(_owner->_calls.end(),
			                              Call{std::this_thread::get_id(),
			                                   nullptr});
		}

		~Notifying()
		{
			if (!_lock.owns_lock())
			{
				_lock.lock();
			}
			_owner->_calls.erase(_call);
			responder_detail::notified().notify_all();
		}

		HasResponder *_owner;
		std::unique_lock<std::mutex> &_lock;
		typename std::list<Call>::iterator _call;
	};

	template <class F>
	void notify(F call)
	{
		std::unique_lock<std::mutex> lock(responder_detail::mutex());
		Notifying mark(this, lock);
		const std::vector<R *> snapshot = _responders;

		for (R *r : snapshot)
		{
			if (std::find(_responders.begin(), _responders.end(), r)
			    == _responders.end())
			{
				continue;
			}

			mark._call->current = r;
			lock.unlock();
			call(r);
			lock.lock();
			mark._call->current = nullptr;
			responder_detail::notified().notify_all();
		}
	}

	// True while another thread is inside a notification of this object.
	bool busyElsewhere() const
	{
		for (const Call &c : _calls)
		{
			if (c.thread != std::this_thread::get_id())
			{
				return true;
			}
		}
		return false;
	}

	// True while another thread is inside a call to r from this object.
	bool callingElsewhere(const void *r) const
	{
		for (const Call &c : _calls)
		{
			if (c.current == r && c.thread != std::this_thread::get_id())
			{
				return true;
			}
		}
		return false;
	}

	void waitForOtherThreads(std::unique_lock<std::mutex> &lock)
	{
		responder_detail::notified().wait(lock, [this]()
		{
			return !busyElsewhere();
		});
	}

	void copyLocked(const HasResponder &other)
	{
		_responders = other._responders;
		for (R *r : _responders)
		{
			r->_parents.push_back(this);
		}
	}

	void detachLocked(std::unique_lock<std::mutex> &lock)
	{
		waitForOtherThreads(lock);
		for (R *r : _responders)
		{
			responder_detail::erase_all(r->_parents, this);
		}
		_responders.clear();
	}

	// Guarded by responder_detail::mutex().
	std::list<Call> _calls;
};

#include "toolkit/Responder.h"

#endif
