#include "core/files/Environment.h"

#include "core/data/Metadata.h"
#include "core/atoms/GeometryTable.h"
#include "core/data/Rule.h"
#include "core/entities/Entity.h"
#include "core/entities/EntityManager.h"
#include "core/entities/Instance.h"
#include "core/entities/Model.h"
#include "core/entities/ModelManager.h"
#include "core/files/CsvFile.h"
#include "core/files/FileManager.h"
#include "core/files/PathRecords.h"
#include "core/files/atomic_write.h"
#include "core/files/state_file.h"
#include "core/utils/FileReader.h"

#include <fstream>
#include <iostream>
#include <stdexcept>

Environment &Environment::environment()
{
	// Built on first use, so no other static is needed before it.
	static Environment environment;
	return environment;
}

ModelManager *ModelManager::manager()
{
	return Environment::environment().modelManager();
}

PathManager *PathManager::manager()
{
	return Environment::environment().pathManager();
}

Environment::Environment()
{
	_metadata.reset(new Metadata());
	_metadata->setSource("master");
	Metadata::setMaster(_metadata.get());
	_fileManager.reset(new FileManager());
	_pathManager.reset(new PathManager());
	_modelManager.reset(new ModelManager());
	_entityManager.reset(new EntityManager());
	EntityManager::setManager(_entityManager.get());
	Entity::setModelsMutex(&_modelManager->mutex());

	FileManager *files = _fileManager.get();
	GeometryTable::setGeometryFileSource([files]()
	{
		std::set<std::string> names = files->geometryFiles();
		return std::vector<std::string>(names.begin(), names.end());
	});

	ModelManager *models = _modelManager.get();
	Model::setLookup([models](const std::string &name)
	{
		return models->model(name);
	});
}

Environment::~Environment()
{
	Model::setLookup(nullptr);
	EntityManager::setManager(nullptr);
	Entity::setModelsMutex(nullptr);
	Metadata::setMaster(nullptr);
}

void Environment::setProgressResponder(Responder<Progressor> *responder)
{
	Progressor::setProgressResponder(responder);
}

Responder<Progressor> *Environment::progressResponder()
{
	return Progressor::progressResponder();
}

/* the state file */

void Environment::save(const std::string &filename)
{
	std::unique_lock<std::mutex> lock(_modelManager->mutex(), std::try_to_lock);
	if (!lock.owns_lock())
	{
		throw std::runtime_error("Busy modifying models, please wait; "
		                         + filename + " was not saved");
	}

	std::string text;
	try
	{
		json doc = json::object();
		doc["file_manager"] = *_fileManager;
		doc["model_manager"] = *_modelManager;
		doc["entity_manager"] = *_entityManager;
		doc["path_manager"] = *_pathManager;
		doc["metadata"] = *_metadata;
		text = doc.dump(1, ' ', false, json::error_handler_t::strict);
	}
	catch (const json::exception &err)
	{
		throw std::runtime_error("Could not save " + filename + ": "
		                         + err.what());
	}
	write_file_atomically(filename, text + "\n");
}

namespace
{
// Everything a state file holds, read apart from the running project.
struct LoadedState
{
	FileManager files;
	ModelManager models;
	std::unique_ptr<EntityManager> entities;
	Metadata metadata;
	PathManager paths;
};

void read_entities(const json &doc, std::unique_ptr<EntityManager> &entities)
{
	entities.reset(new EntityManager());
	try
	{
		from_json(doc.at("entity_manager"), *entities);
	}
	catch (const json::exception &)
	{
		// The older layout held only polymer entities.
		std::cout << "Trying to fix problem" << std::endl;
		entities.reset(new EntityManager());
		from_json(doc.at("entity_manager"),
		          entities->polymerEntityManager());
	}
}

std::vector<Model *> model_list(ModelManager &mm)
{
	std::vector<Model *> list;
	for (Model &m : mm.models())
	{
		list.push_back(&m);
	}
	return list;
}

void move_entities(EntityManager &from, EntityManager &to)
{
	to.polymerEntityManager() = std::move(from.polymerEntityManager());
	to.ligandEntityManager() = std::move(from.ligandEntityManager());
	to.housekeeping();
}
}

void Environment::load(const std::string &filename)
{
	if (!file_exists(filename))
	{
		std::cout << "Could not find json environment." << std::endl;
		if (progressResponder())
		{
			std::cout << "finish!" << std::endl;
			progressResponder()->sendObject("finish", nullptr);
		}
		return;
	}
	std::cout << "Loading json environment " << filename << "..."
	          << std::endl;

	json doc;
	{
		std::ifstream in(filename);
		try
		{
			in >> doc;
		}
		catch (const json::exception &err)
		{
			throw std::runtime_error("State file " + filename + " is not "
			                         "valid JSON: " + err.what());
		}
	}

	std::unique_ptr<LoadedState> state(new LoadedState());
	try
	{
		from_json(doc.at("file_manager"), state->files);
		from_json(doc.at("model_manager"), state->models);
		read_entities(doc, state->entities);
		from_json(doc.at("metadata"), state->metadata);
		from_json(doc.at("path_manager"), state->paths);
	}
	catch (const std::exception &err)
	{
		throw std::runtime_error("State file " + filename + " cannot be "
		                         "read, nothing was changed: " + err.what());
	}

	// Nothing below throws on a well-read state.
	*_fileManager = std::move(state->files);
	*_modelManager = std::move(state->models);
	_modelManager->housekeeping();
	move_entities(*state->entities, *_entityManager);
	*_metadata = state->metadata;
	_metadata->setSource(state->metadata.source());
	_pathManager->paths() = state->paths.paths();
	finishLoad();
}

void Environment::finishLoad()
{
	_metadata->housekeeping();
	_entityManager->housekeeping();
	_modelManager->housekeeping();
	_entityManager->checkModelsForReferences(model_list(*_modelManager));
	_pathManager->housekeeping();
	std::cout << "done." << std::endl;
	if (progressResponder())
	{
		progressResponder()->sendObject("finish", nullptr);
	}
}

void Environment::clear()
{
	EntityManager none;
	move_entities(none, *_entityManager);
	ModelManager noModels;
	*_modelManager = std::move(noModels);
	_modelManager->housekeeping();
	FileManager noFiles;
	*_fileManager = std::move(noFiles);
	_pathManager->paths().clear();
	Metadata empty;
	empty.setSource("master");
	*_metadata = empty;
}

/* commands */

bool Environment::loadFile(const std::string &name)
{
	return _fileManager->loadFile(name);
}

size_t Environment::addMetadata(const std::string &csvFile)
{
	CsvFile file(csvFile);
	file.parse();
	*_metadata += file.table();
	return file.table().rows().size();
}

std::vector<std::string> Environment::exportModels(const std::string &prefix)
{
	std::vector<std::string> written;
	for (Model &m : _modelManager->models())
	{
		try
		{
			std::string name = m.export_refined(prefix);
			if (!name.empty())
			{
				written.push_back(name);
			}
		}
		catch (const std::exception &err)
		{
			std::cout << "Could not export " << m.name() << ": "
			          << err.what() << std::endl;
		}
	}
	return written;
}

void Environment::autoModel()
{
	Environment &env = environment();
	env._modelManager->autoModel();
	env._entityManager->checkModelsForReferences(model_list(*env._modelManager));
	env._modelManager->finishTicker();
}

void Environment::rescanModels()
{
	Environment &env = environment();
	env._modelManager->rescan();
	env._entityManager->checkModelsForReferences(model_list(*env._modelManager));
	env._modelManager->finishTicker();
}

/* purges */

void Environment::purgeInstance(Instance *instance)
{
	Environment &env = environment();
	env._entityManager->purgeInstance(instance);
	env._modelManager->purgeInstance(instance);
}

void Environment::purgeEntity(std::string name)
{
	Environment &env = environment();
	Entity *entity = env._entityManager->entity(name);
	if (entity == nullptr)
	{
		return;
	}
	env._modelManager->purgeEntity(entity);
	env._entityManager->purgeEntity(entity);
}

void Environment::purgeRule(Rule &rule)
{
	environment()._metadata->ruler().removeLike(rule);
}

void Environment::purgeModel(std::string name)
{
	Environment &env = environment();
	Model *model = env._modelManager->model(name);
	if (model == nullptr)
	{
		return;
	}
	env._entityManager->purgeModel(model);
	env._modelManager->purgeModel(model);
}

void Environment::purgePath(Path &path)
{
	environment()._pathManager->purgePath(&path);
}

size_t Environment::entityCount()
{
	return environment()._entityManager->objectCount();
}
