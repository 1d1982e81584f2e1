// The observing side of the observer pair: overrides sendObject (and
// respond where triggerResponse is used). Notifications arrive on the
// notifying thread, often a worker: record what happened and let the view
// refresh on its next frame; touch no SDL, OpenGL or object lists here.
// Destroying a responder unregisters it from every object it listens to.
#ifndef KELVO_TOOLKIT_RESPONDER_H
#define KELVO_TOOLKIT_RESPONDER_H

#include "toolkit/HasResponder.h"

#include <string>
#include <vector>

template <class T>
class Responder
{
public:
	typedef HasResponder<Responder<T> > Sender;

	Responder() {}

	// A copy is registered with nobody; only the original's senders know
	// the original.
	Responder(const Responder &) {}

	Responder &operator=(const Responder &)
	{
		return *this;
	}

	virtual void respond() {}

	virtual ~Responder()
	{
		detachFromSenders();
	}

	virtual void setParent(Sender *sender)
	{
		std::lock_guard<std::mutex> lock(responder_detail::mutex());
		if (std::find(_parents.begin(), _parents.end(), sender)
		    == _parents.end())
		{
			_parents.push_back(sender);
		}
	}

	virtual void sendObject(std::string tag, void *data) {}

protected:
	// Unregisters from every sender, waiting for notifications running on
	// other threads to return. A derived class whose sendObject reads its
	// own members calls this first in its destructor, before they go.
	void detachFromSenders()
	{
		std::unique_lock<std::mutex> lock(responder_detail::mutex());

		// Waiting releases the lock, so a sender may leave the list
		// meanwhile; look at the list afresh each time.
		while (!_parents.empty())
		{
			Sender *sender = _parents.front();
			responder_detail::erase_all(sender->_responders, this);
			if (sender->callingElsewhere(this))
			{
				responder_detail::notified().wait(lock);
				continue;
			}

			_parents.erase(_parents.begin());
		}
	}

	// Guarded by responder_detail::mutex().
	std::vector<Sender *> _parents;

private:
	template <class> friend class HasResponder;
};

#endif
