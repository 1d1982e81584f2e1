// Owner of one kind of uniquely named object, held by value in a list so
// that pointers to stored objects survive other insertions and removals.
// Everything else refers to stored objects by pointer and never owns them.
// Views watch the collection through Responder<Manager<T> >.
//
// No lock of its own: a manager changed from a worker thread guards its
// own operations.
#ifndef KELVO_ENTITIES_MANAGER_H
#define KELVO_ENTITIES_MANAGER_H

#include "toolkit/HasResponder.h"
#include "toolkit/Responder.h"

#include <list>

template <class T>
class Manager : public HasResponder<Responder<Manager<T> > >
{
public:
	Manager() {}

	virtual ~Manager()
	{
		while (!_objects.empty())
		{
			_objects.pop_front();
		}
	}

	// Each concrete manager tests uniqueness its own way and answers the
	// stored copy; the base stores nothing.
	virtual T *insertIfUnique(T &object)
	{
		return nullptr;
	}

protected:
	std::list<T> _objects;
};

#endif
