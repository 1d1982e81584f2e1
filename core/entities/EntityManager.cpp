/*
 * Puts the polymer and ligand entity managers behind one set of calls, and passes model and
 * instance changes on to the entities. Polymer names are indexed here, on insertion and again in
 * housekeeping, while ligand names are looked up in their own manager. The manager set as the
 * program's also serves Entity::byName, through a callback that holds its raw pointer.
 */
#include "core/entities/EntityManager.h"

#include "core/entities/Ligand.h"
#include "core/entities/Model.h"
#include "core/entities/Polymer.h"
#include "core/utils/Line.h"

#include <atomic>
#include <iostream>
#include <stdexcept>

namespace
{
std::atomic<EntityManager *> program_manager{nullptr};
}

EntityManager::~EntityManager()
{
	EntityManager *self = this;
	// Clears the lookup only if this is still the program's manager; otherwise the callback
	// belongs to another one and must stay. Without this, byName() would call into a destroyed
	// object.
	if (program_manager.compare_exchange_strong(self, nullptr))
	{
		Entity::setLookup(nullptr);
	}
}

EntityManager *EntityManager::manager()
{
	return program_manager.load();
}

void EntityManager::setManager(EntityManager *manager)
{
	program_manager.store(manager);
	if (manager == nullptr)
	{
		Entity::setLookup(nullptr);
		return;
	}
	Entity::setLookup([manager](const std::string &name)
	                  { return manager->entity(name); });
}

PolymerEntity *EntityManager::insertIfUnique(PolymerEntity &entity)
{
	PolymerEntity *stored = _polymers.insertIfUnique(entity);
	// Points at the stored copy, not the caller's object, and is reached only if the insertion did
	// not throw.
	_index[stored->name()] = stored;
	return stored;
}

LigandEntity *EntityManager::insertIfUnique(LigandEntity &entity)
{
	return _ligands.insertIfUnique(entity);
}

bool EntityManager::update(const PolymerEntity &entity)
{
	return _polymers.update(entity);
}

size_t EntityManager::objectCount() const
{
	return _polymers.objectCount();
}

Entity *EntityManager::object(int i)
{
	if (i >= 0 && (size_t)i < _polymers.objectCount())
	{
		auto it = _polymers.objects().begin();
		std::advance(it, i);
		return &*it;
	}

	// A negative i wraps round here but fails the next test. With 3 polymer and 2 ligand entities,
	// i = 4 gives j = 1, the second ligand, and i = 5 throws.
	size_t j = (size_t)i - _polymers.objectCount();
	if (i >= 0 && j < _ligands.objectCount())
	{
		auto it = _ligands.objects().begin();
		std::advance(it, j);
		return &*it;
	}

	throw std::runtime_error("Asking for entity index beyond what is available");
}

std::vector<Entity *> EntityManager::entities()
{
	std::vector<Entity *> list;
	for (PolymerEntity &e : _polymers.objects())
	{
		list.push_back(&e);
	}
	return list;
}

std::vector<Entity *> EntityManager::ligandEntities()
{
	std::vector<Entity *> list;
	for (LigandEntity &e : _ligands.objects())
	{
		list.push_back(&e);
	}
	return list;
}

Entity *EntityManager::entity(const std::string &name)
{
	auto it = _index.find(name);
	if (it != _index.end())
	{
		return it->second;
	}
	return _ligands.entity(name);
}

void EntityManager::housekeeping()
{
	_polymers.housekeeping();
	_ligands.housekeeping();
	_index.clear();
	print_line("");

	for (Entity *e : entities())
	{
		_index[e->name()] = e;
	}
}

void EntityManager::purgeModel(Model *model)
{
	for (Entity *e : entities())
	{
		e->throwOutModel(model);
	}
	for (Entity *e : ligandEntities())
	{
		e->throwOutModel(model);
	}
}

void EntityManager::purgeEntity(Entity *entity)
{
	// Copied because the purge destroys the entity, and the name is needed afterwards for the
	// index.
	std::string name = entity->name();
	// Comparing addresses shows which list owns the entity, which is what makes the static_cast
	// valid.
	if (_polymers.entity(name) == entity)
	{
		_polymers.purgeEntity(static_cast<PolymerEntity *>(entity));
	}
	else if (_ligands.entity(name) == entity)
	{
		_ligands.purgeEntity(static_cast<LigandEntity *>(entity));
	}
	_index.erase(name);
}

void EntityManager::purgeInstance(Instance *instance)
{
	if (Polymer *p = dynamic_cast<Polymer *>(instance))
	{
		for (Entity *e : entities())
		{
			e->throwOutInstance(p);
		}
	}
	else if (Ligand *l = dynamic_cast<Ligand *>(instance))
	{
		for (Entity *e : ligandEntities())
		{
			e->throwOutInstance(l);
		}
	}
}

void EntityManager::checkModelsForReferences(const std::vector<Model *> &models)
{
	std::vector<Entity *> all = entities();
	std::vector<Entity *> ligands = ligandEntities();
	all.insert(all.end(), ligands.begin(), ligands.end());

	for (Model *model : models)
	{
		model->housekeeping();
		for (Entity *e : all)
		{
			e->checkModel(*model);
		}
	}

	// Runs after every model has been checked, so each entity tidies up with all its models and
	// instances already linked.
	for (Entity *e : all)
	{
		e->housekeeping();
	}

	_polymers.respond();
	_ligands.respond();
}
