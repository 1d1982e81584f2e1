#ifndef KELVO_ENTITY_MANAGER_H
#define KELVO_ENTITY_MANAGER_H

#include "core/entities/LigandEntityManager.h"
#include "core/entities/PolymerEntityManager.h"

#include <map>
#include <string>
#include <vector>

class Instance;
class Model;

/** Both kinds of entity and a name index over the polymer entities: the
 *  entity side of the environment. It applies model and instance removals
 *  to every entity and links entities to models after models change.
 *  Takes no lock: the command thread or the main thread calls it. */
class EntityManager
{
public:
	EntityManager() = default;
	EntityManager(const EntityManager &) = delete;
	~EntityManager();

	/** The environment's manager, or null before one is set. */
	static EntityManager *manager();
	/** Makes it the program's manager and resolves entity names through
	 *  it (polymer entities first, then ligand entities); null clears. */
	static void setManager(EntityManager *manager);

	PolymerEntity *insertIfUnique(PolymerEntity &entity);
	LigandEntity *insertIfUnique(LigandEntity &entity);
	bool update(const PolymerEntity &entity);

	/** The number of polymer entities. */
	size_t objectCount() const;
	/** Polymer entities first, then ligand entities; throws "Asking for
	 *  entity index beyond what is available" past both. */
	Entity *object(int i);
	/** The polymer entities, in list order. */
	std::vector<Entity *> entities();
	std::vector<Entity *> ligandEntities();
	/** The entity of that name of either kind, or null. */
	Entity *entity(const std::string &name);

	/** After loading: both kinds' indexes, then this one. */
	void housekeeping();
	/** Every entity forgets the model and its instances. The model's load
	 *  count is left alone: this manager holds no load of it. */
	void purgeModel(Model *model);
	void purgeEntity(Entity *entity);
	void purgeInstance(Instance *instance);
	/** Each model's housekeeping, then every entity of both kinds checks
	 *  it; then every entity's housekeeping and both managers notify. */
	void checkModelsForReferences(const std::vector<Model *> &models);

	PolymerEntityManager &polymerEntityManager() { return _polymers; }
	LigandEntityManager &ligandEntityManager() { return _ligands; }

private:
	std::map<std::string, Entity *> _index;
	PolymerEntityManager _polymers;
	LigandEntityManager _ligands;
};

#endif
