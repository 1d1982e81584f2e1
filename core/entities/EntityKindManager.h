// The owner of every entity of one kind, held by value (addresses stay put
// until an entity is purged): unique, non-empty names with an index, the
// entities' kind notifications relayed to the manager's own views, and a
// progress tick per insertion. Called from the command or main thread.
#ifndef KELVO_ENTITY_KIND_MANAGER_H
#define KELVO_ENTITY_KIND_MANAGER_H

#include "core/entities/Manager.h"
#include "core/entities/Progressor.h"
#include "core/utils/Line.h"

#include <iostream>
#include <map>
#include <stdexcept>
#include <string>

template <class T>
class EntityKindManager : public Manager<T>,
                          public Responder<T>,
                          public Progressor
{
public:
	typedef HasResponder<Responder<T> > KindSender;
	typedef HasResponder<Responder<Manager<T> > > Sender;

	EntityKindManager()
	{
		Progressor::setResponder(Progressor::progressResponder());
	}

	EntityKindManager(const EntityKindManager &) = delete;

	/** Takes the other's entities, views and progress state; the index is
	 *  built afresh on this manager's own entities. */
	EntityKindManager &operator=(EntityKindManager &&other)
	{
		Sender::operator=(other);
		Progressor::operator=(other);
		auto mine = this->_objects.begin();
		auto theirs = other._objects.begin();
		for (; theirs != other._objects.end(); ++theirs)
		{
			if (mine == this->_objects.end())
			{
				this->_objects.push_back(*theirs);
				mine = this->_objects.end();
				continue;
			}
			*mine = *theirs;
			++mine;
		}
		this->_objects.erase(mine, this->_objects.end());
		reindex(false);
		return *this;
	}

	~EntityKindManager() override
	{
		_index.clear();
		this->detachFromSenders();
	}

	using Sender::setResponder;
	using Sender::removeResponder;
	using Sender::triggerResponse;
	using Sender::sendResponse;

	T *insertIfUnique(T &entity) override
	{
		if (_index.count(entity.name()))
		{
			throw std::runtime_error("Entity with same name exists");
		}
		if (entity.name().empty())
		{
			throw std::runtime_error("Entity has no name");
		}

		static_cast<KindSender &>(entity).setResponder(this);
		this->_objects.push_back(entity);
		T *stored = &this->_objects.back();
		static_cast<KindSender &>(*stored).setResponder(this);
		_index[stored->name()] = stored;

		Sender::triggerResponse();
		clickTicker();
		return stored;
	}

	/** The stored entity of that name becomes a copy of e; false, changing
	 *  nothing, when none has the name. */
	virtual bool update(const T &entity)
	{
		auto it = _index.find(entity.name());
		if (it == _index.end())
		{
			return false;
		}
		*it->second = entity;
		return true;
	}

	void housekeeping() { reindex(true); }

	void purgeEntity(T *entity)
	{
		if (entity == nullptr)
		{
			return;
		}
		_index.erase(entity->name());
		for (auto it = this->_objects.begin(); it != this->_objects.end(); ++it)
		{
			if (&*it == entity)
			{
				this->_objects.erase(it);
				return;
			}
		}
	}

	T *entity(const std::string &name) const
	{
		auto it = _index.find(name);
		return it == _index.end() ? nullptr : it->second;
	}

	std::list<T> &objects() { return this->_objects; }
	size_t objectCount() const { return this->_objects.size(); }

	void respond() override
	{
		Sender::triggerResponse();
	}

private:
	void reindex(bool print)
	{
		_index.clear();
		for (T &entity : this->_objects)
		{
			if (print)
			{
				Line() << entity.name() << " " << &entity;
			}
			_index[entity.name()] = &entity;
			static_cast<KindSender &>(entity).setResponder(this);
		}
	}

	std::map<std::string, T *> _index;
};

#endif
