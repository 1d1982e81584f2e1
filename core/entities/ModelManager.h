// Owner of every model of the project, unique by name whatever the letter
// case. Runs automatic modelling over the file manager's coordinate files
// and rescans of the stored models.
//
// autoModel and rescan run on the command thread, their caller holding
// mutex() from start to end, until the entities have taken in the models;
// the torsion tables of entities and the entity list try the same mutex
// and refuse or wait while it is held. The other operations take no lock
// and are for the thread that owns the project while no modelling runs.
#ifndef KELVO_ENTITIES_MODELMANAGER_H
#define KELVO_ENTITIES_MODELMANAGER_H

#include "core/entities/Manager.h"
#include "core/entities/Model.h"
#include "core/entities/Progressor.h"

#include <atomic>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class Entity;
class Instance;

class ModelManager : public Manager<Model>, public Progressor
{
public:
	ModelManager() {}
	/** Takes the other's models (assigned in place, so pointers to the
	 *  models kept stay valid) and its silence flag; call housekeeping()
	 *  afterwards. */
	ModelManager &operator=(ModelManager &&other);
	~ModelManager() override = default;

	/** The environment's model manager. */
	static ModelManager *manager();

	std::string progressName() const override { return "models"; }

	/** Stores a copy; throws "Model with same name exists", "Model has no
	 *  name" or "Model has no initial file". */
	Model *insertIfUnique(Model &model) override;
	void housekeeping();
	void connectionsToDatabase();
	/** Links one model's instances to it and to the metadata. */
	void connectToDatabase(Model &model);
	/** Overwrites the description of the stored model of that name; a
	 *  name no model has throws "No model named <name> to update". */
	void update(const Model &model);

	Model *modelUsingFilename(const std::string &filename);
	/** The stored model of that lower-cased name, or null. */
	Model *model(const std::string &name);
	Instance *instance(const std::string &id);
	std::vector<std::string> polymers();

	void purgeModel(Model *model);
	void purgeInstance(Instance *instance);
	void purgeEntity(Entity *entity);

	/** A model per coordinate file of the file manager, its chains
	 *  assigned and its ligands found; a file that fails is reported with
	 *  " - skipping." and the others go on. A stop flag that becomes
	 *  true ends the run after the file at hand. Call with mutex() held. */
	void autoModel(const std::atomic<bool> *stop = nullptr);
	/** Assigns what is still unassigned in every stored model. Call with
	 *  mutex() held. */
	void rescan(const std::atomic<bool> *stop = nullptr);

	size_t objectCount() const { return _objects.size(); }
	Model *object(size_t i);
	std::list<Model> &models() { return _objects; }
	std::mutex &mutex() { return _mutex; }
	/** Whether autoModel or rescan runs now (a look only: it may end the
	 *  moment after). */
	bool busy();

private:
	std::map<std::string, Model *> _name2Model;
	std::mutex _mutex;
};

#endif
