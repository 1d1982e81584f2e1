/*
 * Models live by value in a list whose nodes do not move, so addresses handed out and kept in the
 * name map last until that model is erased. A new model is copied in, entered under its
 * lower-cased name, linked to its instances and the metadata, then announced to observers.
 * Automatic modelling takes that path for one coordinate file after another and holds one load
 * across the steps that follow. Code that changes names or descriptions in place must end with
 * housekeeping(), which rebuilds the map and the links.
 */
#include "core/entities/ModelManager.h"

#include "core/data/Metadata.h"
#include "core/entities/Instance.h"
#include "core/entities/automodel.h"
#include "core/files/Environment.h"
#include "core/files/FileManager.h"
#include "core/utils/FileReader.h"
#include "core/utils/Line.h"

#include <iostream>
#include <stdexcept>

static std::string lowered(std::string name)
{
	to_lower(name);
	return name;
}

ModelManager &ModelManager::operator=(ModelManager &&other)
{
	if (this == &other)
	{
		return *this;
	}
	// With three models here and five there, three are overwritten in place and two appended; the
	// other way round, the last two here are erased and pointers to them end.
	auto mine = _objects.begin();
	auto theirs = other._objects.begin();
	for (; mine != _objects.end() && theirs != other._objects.end();
	     mine++, theirs++)
	{
		*mine = *theirs;
	}
	_objects.erase(mine, _objects.end());
	for (; theirs != other._objects.end(); theirs++)
	{
		_objects.push_back(*theirs);
	}
	setSilent(other.silent());
	// The nodes may now carry other names, so old entries would mislead; model() finds nothing
	// until housekeeping() fills the map again.
	_name2Model.clear();
	return *this;
}

Model *ModelManager::insertIfUnique(Model &model)
{
	std::string lower = lowered(model.name());
	if (_name2Model.count(lower))
	{
		throw std::runtime_error("Model with same name exists");
	}
	if (model.name().empty())
	{
		throw std::runtime_error("Model has no name");
	}
	if (model.filename().empty())
	{
		throw std::runtime_error("Model has no initial file");
	}
	_objects.push_back(model);
	Model *stored = &_objects.back();
	// The models kept before were linked as they came and since; only the
	// new one needs linking, or a long list is linked again per model.
	_name2Model[lower] = stored;
	stored->housekeeping();
	connectToDatabase(*stored);
	Manager<Model>::triggerResponse();
	return stored;
}

void ModelManager::housekeeping()
{
	// Without the clear, a renamed model would stay reachable under its old name. Where two names
	// differ only in case, the later model takes the entry.
	_name2Model.clear();
	for (Model &m : _objects)
	{
		m.housekeeping();
		_name2Model[lowered(m.name())] = &m;
	}
	connectionsToDatabase();
}

void ModelManager::connectionsToDatabase()
{
	for (Model &m : _objects)
	{
		connectToDatabase(m);
	}
}

void ModelManager::connectToDatabase(Model &m)
{
	Metadata *master = Metadata::master();
	for (Instance *i : m.instances())
	{
		i->housekeeping();
		// An instance of a model that owns it stays linked to it.
		i->setModel(&m);
		if (master)
		{
			master->setModelIdForInstanceId(i->id(), m.id());
		}
	}
}

void ModelManager::update(const Model &model)
{
	Model *stored = this->model(model.name());
	if (!stored)
	{
		throw std::runtime_error("No model named " + model.name()
		                         + " to update");
	}
	*stored = model;
	housekeeping();
}

// Takes the lock only if it is free and gives it back on return. A thread that already holds the
// mutex must not ask: trying to lock a std::mutex one owns is undefined.
bool ModelManager::busy()
{
	std::unique_lock<std::mutex> lock(_mutex, std::try_to_lock);
	return !lock.owns_lock();
}

Model *ModelManager::modelUsingFilename(const std::string &filename)
{
	for (Model &m : _objects)
	{
		if (m.filename() == filename)
		{
			return &m;
		}
	}
	return nullptr;
}

Model *ModelManager::model(const std::string &name)
{
	auto it = _name2Model.find(lowered(name));
	return it == _name2Model.end() ? nullptr : it->second;
}

Model *ModelManager::object(size_t i)
{
	if (i >= _objects.size())
	{
		return nullptr;
	}
	auto it = _objects.begin();
	std::advance(it, i);
	return &*it;
}

Instance *ModelManager::instance(const std::string &id)
{
	for (Model &m : _objects)
	{
		if (Instance *i = m.instanceWithId(id))
		{
			return i;
		}
	}
	return nullptr;
}

std::vector<std::string> ModelManager::polymers()
{
	std::vector<std::string> ids;
	for (Model &m : _objects)
	{
		for (Polymer &p : m.polymers())
		{
			ids.push_back(p.id());
		}
	}
	return ids;
}

void ModelManager::purgeModel(Model *model)
{
	// The name is read before the erase, which destroys the model and leaves the caller's pointer
	// dangling.
	_name2Model.erase(lowered(model->name()));
	for (auto it = _objects.begin(); it != _objects.end(); it++)
	{
		if (&*it == model)
		{
			_objects.erase(it);
			break;
		}
	}
	Manager<Model>::triggerResponse();
}

void ModelManager::purgeInstance(Instance *instance)
{
	for (Model &m : _objects)
	{
		m.throwOutInstance(instance);
	}
}

void ModelManager::purgeEntity(Entity *entity)
{
	for (Model &m : _objects)
	{
		m.throwOutEntity(entity);
	}
}

namespace
{
	bool asked_to_stop(const std::atomic<bool> *stop)
	{
		return stop != nullptr && stop->load();
	}
}

void ModelManager::autoModel(const std::atomic<bool> *stop)
{
	FileManager *files = Environment::environment().fileManager();
	for (const std::string &name : files->fileList())
	{
		if (!file_exists(name))
		{
			Line() << "File " << name << " has gone since it was listed"
			       << " - skipping.";
		}
	}
	files->setFilterType(File::MacroAtoms);
	std::vector<std::string> names = files->filteredList();

	for (const std::string &name : names)
	{
		// The flag is looked at between files only, so a model under way still gets its unload;
		// the filter reset and the last housekeeping() follow a stop too.
		if (asked_to_stop(stop))
		{
			break;
		}
		clickTicker();
		try
		{
			Model made = Model::autoModel(name);
			Model *stored = insertIfUnique(made);
			// One full read serves every step, which would each read the
			// file again at their own level of restraints.
			try
			{
				stored->load(Model::Full);
			}
			catch (...)
			{
				// A model whose file cannot be read (it may have gone
				// since it was listed) is not kept half made.
				purgeModel(stored);
				throw;
			}
			try
			{
				auto_assign_entities(*stored, nullptr);
			}
			catch (...)
			{
				// The load goes back before the purge destroys the model; a failed load, above,
				// left none to give back.
				stored->unload();
				purgeModel(stored);
				throw;
			}
			try
			{
				find_interactions(*stored);
			}
			catch (...)
			{
				// The chains are assigned by now, so the model is kept and only the load is
				// returned.
				stored->unload();
				throw;
			}
			stored->unload();
		}
		catch (const std::runtime_error &err)
		{
			Line() << err.what() << " - skipping.";
		}
	}

	files->setFilterType(File::Nothing);
	housekeeping();
}

void ModelManager::rescan(const std::atomic<bool> *stop)
{
	for (Model &m : _objects)
	{
		if (asked_to_stop(stop))
		{
			break;
		}
		clickTicker();
		try
		{
			auto_assign_entities(m, nullptr);
		}
		catch (const std::runtime_error &err)
		{
			Line() << err.what() << " - skipping.";
		}
	}
	housekeeping();
}
