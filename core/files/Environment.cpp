/*
 * Owns the managers and the master metadata table of the running project in one process-wide
 * object, and writes them to or reads them from a JSON state file. Loading fills a separate set of
 * managers first and then assigns their contents into the live ones, whose addresses stay fixed
 * because static hooks elsewhere point at them. File loading, saving and metadata import take
 * `_busy`; saving and modelling also take the models' mutex, and saving takes `_busy` first. The
 * file stamps in `_known` tie loads to later saves, so that a file changed in between is not
 * replaced without confirmation. The purge functions take an object out of both the entity and the
 * model side.
 */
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
#include "core/utils/Line.h"

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <fstream>
#include <iostream>
#include <stdexcept>

Environment &Environment::environment()
{
	// Built on first use, so no other static is needed before it.
	static Environment environment;
	return environment;
}

// The first call builds the whole Environment, and with it the manager returned here.
ModelManager *ModelManager::manager()
{
	return Environment::environment().modelManager();
}

PathManager *PathManager::manager()
{
	return Environment::environment().pathManager();
}

// Runs while the static in environment() is still being initialised, so nothing called from here
// may ask for environment() or a manager() again. That is why the hooks below capture plain
// manager pointers. The model manager must exist before its mutex is handed to Entity.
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
	// The captured pointer stays good across load() and clear(), as both assign into the existing
	// FileManager and never replace the object.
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

// Members are destroyed only after this body, so these four hooks are withdrawn while their
// targets still exist.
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

std::unique_lock<std::mutex>
Environment::waitUntilIdle(const std::string &what)
{
	// Polled rather than a timed lock, which the thread checkers of the
	// tests cannot follow.
	std::unique_lock<std::mutex> lock(_busy, std::try_to_lock);
	// A steady clock keeps the limit at 60 seconds even if the system time is set meanwhile.
	auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (!lock.owns_lock())
	{
		if (std::chrono::steady_clock::now() > until)
		{
			throw std::runtime_error("Still busy loading; " + what
			                         + " was not saved, try again when it "
			                         "is done");
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
		lock.try_lock();
	}
	// Ownership passes to the caller, so `_busy` stays locked until the caller's own lock object
	// goes out of scope.
	return lock;
}

// `exists` is set only when stat succeeds. Device and inode are kept beside size and time so that
// a file swapped for another by renaming shows as changed even when both have the same length.
Environment::Known Environment::stamp(const std::string &target)
{
	Known k;
	struct stat st;
	if (stat(target.c_str(), &st) != 0)
	{
		return k;
	}
	k.exists = true;
	k.dev = st.st_dev;
	k.ino = st.st_ino;
	k.size = st.st_size;
	k.mtimeSec = st.st_mtim.tv_sec;
	k.mtimeNsec = st.st_mtim.tv_nsec;
	return k;
}

// The file a state file name stands for, as one text wherever the
// program's working folder is.
static std::string state_key(const std::string &filename)
{
	// With the working folder /data, a target of run.json gives the key /data/run.json; an
	// absolute target is its own key. Without this, a change of folder between load and save would
	// lose the record.
	std::string target = write_target(filename);
	if (!target.empty() && target[0] == '/')
	{
		return target;
	}
	char here[4096] = {0};
	return std::string(getcwd(here, sizeof(here)) ? here : ".") + "/" + target;
}

// Replaces any earlier record of the same file. `unread` is true from the start of a load until
// its content has been accepted.
void Environment::remember(const std::string &filename, bool unread)
{
	Known k = stamp(write_target(filename));
	k.unread = unread;
	_known[state_key(filename)] = k;
}

// The caller must hold `_busy`. An empty result means no objection: the name was never loaded or
// saved here, or there is no file to replace. `unread` is tested before the stamps, because a file
// that failed to load may be unchanged since and would compare as equal. A file that was absent
// when remembered but exists now counts as changed.
std::string Environment::warningLocked(const std::string &filename)
{
	auto it = _known.find(state_key(filename));
	if (it == _known.end())
	{
		return "";
	}
	const Known &was = it->second;
	Known now = stamp(write_target(filename));
	if (!now.exists)
	{
		return "";
	}
	if (was.unread)
	{
		return filename + " could not be read when it was loaded.";
	}
	bool same = was.exists && was.dev == now.dev && was.ino == now.ino
	            && was.size == now.size && was.mtimeSec == now.mtimeSec
	            && was.mtimeNsec == now.mtimeNsec;
	if (!same)
	{
		return "Another program changed " + filename + " since it was "
		       "loaded or saved here.";
	}
	return "";
}

// The lock is released on return, so the answer can be out of date by the time of saving; save()
// therefore checks again under its own lock.
std::string Environment::saveWarning(const std::string &filename)
{
	std::unique_lock<std::mutex> idle = waitUntilIdle(filename);
	return warningLocked(filename);
}

void Environment::save(const std::string &filename, bool overwrite)
{
	std::unique_lock<std::mutex> idle = waitUntilIdle(filename);
	std::string warning = warningLocked(filename);
	if (!warning.empty() && !overwrite)
	{
		throw std::runtime_error(warning + " It was not replaced, as nobody "
		                         "confirmed it (the old file would be kept as "
		                         + filename + ".bak).");
	}

	// Tried once and not waited for: a running modelling job makes the save fail at once with a
	// message.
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
		// JSON has no NaN or infinity and the library would write them as null, so they have to be
		// caught before the dump.
		check_finite(doc);
		// The strict handler throws on text that is not UTF-8. As the whole document becomes text
		// before the disk is touched, such a failure leaves the old file in place.
		text = doc.dump(1, ' ', false, json::error_handler_t::strict);
	}
	catch (const std::exception &err)
	{
		throw std::runtime_error("Could not save " + filename + ": "
		                         + err.what());
	}
	remove_stale_temporaries(filename);
	write_file_atomically(filename, text + "\n", true);
	// Stamped after the write, or the next save would take our own change for another program's.
	remember(filename, false);
}

namespace
{
// Everything a state file holds, read apart from the running project.
struct LoadedState
{
	FileManager files;
	ModelManager models;
	// Held by pointer so that read_entities() can discard a half-filled manager and start with a
	// new one.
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
		Line() << "Trying to fix problem";
		// The failed first attempt may have left entities behind, so the second starts empty. If
		// that fails too, the exception goes on to load(), which reports the file as unreadable.
		entities.reset(new EntityManager());
		from_json(doc.at("entity_manager"),
		          entities->polymerEntityManager());
	}
}

// The pointers refer to the manager's own models, so use the list before models are added or
// removed.
std::vector<Model *> model_list(ModelManager &mm)
{
	std::vector<Model *> list;
	for (Model &m : mm.models())
	{
		list.push_back(&m);
	}
	return list;
}

// Only the contents move; `to` stays the same object, which EntityManager::setManager() was given.
// clear() passes an empty manager to wipe it.
void move_entities(EntityManager &from, EntityManager &to)
{
	to.polymerEntityManager() = std::move(from.polymerEntityManager());
	to.ligandEntityManager() = std::move(from.ligandEntityManager());
	to.housekeeping();
}
}

void Environment::load(const std::string &filename)
{
	std::lock_guard<std::mutex> busy(_busy);
	remove_stale_temporaries(filename);
	// A missing file is no error: the project stays as it is, the absence is remembered, and
	// "finish" is still sent to the responder.
	if (!file_exists(filename))
	{
		remember(filename, false);
		Line() << "Could not find json environment.";
		if (progressResponder())
		{
			Line() << "finish!";
			progressResponder()->sendObject("finish", nullptr);
		}
		return;
	}
	Line() << "Loading json environment " << filename << "...";

	// Remembered before it is read, so another program's write during
	// the reading shows at the next save.
	remember(filename, true);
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

	// All five sections are read into this separate state, so a missing key or bad value in the
	// last one still leaves the running project untouched.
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

	// Only the flag changes. The stamp from before the reading is kept; on a failed read the flag
	// stays true and the next save warns.
	_known[state_key(filename)].unread = false;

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

// Needs all sections in place, since entities are matched against the loaded models here. "finish"
// goes out last, while load() still holds `_busy`, so its receiver must not call save() or load()
// directly.
void Environment::finishLoad()
{
	_metadata->housekeeping();
	_entityManager->housekeeping();
	_modelManager->housekeeping();
	_entityManager->checkModelsForReferences(model_list(*_modelManager));
	_pathManager->housekeeping();
	Line() << "done.";
	if (progressResponder())
	{
		progressResponder()->sendObject("finish", nullptr);
	}
}

// Empties the managers in place for the sake of the pointers held elsewhere. The records in
// `_known` stay.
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
	// Held for the whole read, so a save started meanwhile waits and does not write a half-loaded
	// project.
	std::lock_guard<std::mutex> busy(_busy);
	return _fileManager->loadFile(name);
}

bool Environment::acceptFile(const std::string &name)
{
	std::lock_guard<std::mutex> busy(_busy);
	return _fileManager->acceptFile(name, false);
}

int Environment::loadFolderFiles()
{
	std::lock_guard<std::mutex> busy(_busy);
	return _fileManager->loadGlobFiles();
}

size_t Environment::addMetadata(const std::string &csvFile)
{
	std::lock_guard<std::mutex> busy(_busy);
	// The type is a set of flags, so the Meta bit is tested on its own.
	if ((File::typeUnknown(csvFile, File::CSV) & File::Meta) == 0)
	{
		throw std::runtime_error("File " + csvFile + " is not readable or "
		                         "is not metadata.");
	}
	CsvFile file(csvFile);
	file.parse();
	*_metadata += file.table();
	// Counts the rows of the CSV table after merging, not those new to the master table: three
	// lines of which two share an id give 2.
	return file.table().rows().size();
}

// A model that fails is reported and passed over, so the list can be shorter than the number of
// models; an empty name is left out as well.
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
			Line() << "Could not export " << m.name() << ": "
			       << err.what();
		}
	}
	return written;
}

namespace
{
// The models' mutex is held until the entities have taken in the models
// too, and the progress bar goes only then: whoever waits for either may
// then read them.
void assign_then_finish(ModelManager &models, EntityManager &entities,
                        const std::function<void()> &assign)
{
	// Views that looked while the mutex was held hear again once it is not.
	auto tell = [&models, &entities] {
		models.Manager<Model>::triggerResponse();
		entities.polymerEntityManager().respond();
		entities.ligandEntityManager().respond();
		models.finishTicker();
	};
	try
	{
		std::lock_guard<std::mutex> lock(models.mutex());
		assign();
		entities.checkModelsForReferences(model_list(models));
	}
	catch (...)
	{
		// The lock_guard has already been released by unwinding when this handler runs, so
		// listeners are told outside the mutex on failure too, and the progress bar does not stay
		// up.
		tell();
		throw;
	}
	tell();
}
}

void Environment::autoModel(const std::atomic<bool> *stop)
{
	Environment &env = environment();
	ModelManager &models = *env._modelManager;
	// `stop` is passed on as a pointer, so the flag must outlive this call.
	assign_then_finish(models, *env._entityManager,
	                   [&models, stop] { models.autoModel(stop); });
}

void Environment::rescanModels(const std::atomic<bool> *stop)
{
	Environment &env = environment();
	ModelManager &models = *env._modelManager;
	assign_then_finish(models, *env._entityManager,
	                   [&models, stop] { models.rescan(stop); });
}

/* purges */

void Environment::purgeInstance(Instance *instance)
{
	Environment &env = environment();
	// Paths and views of the instance let go of it first.
	instance->sendResponse("purge", instance);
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
	// The entity manager, which supplied the pointer, comes last, so the entity still exists while
	// the models let go of it.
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
	// Lower-cased before the lookup, so "ABC1" finds a model kept as "abc1". purgeEntity() takes
	// its name as given.
	to_lower(name);
	Model *model = env._modelManager->model(name);
	if (model == nullptr)
	{
		return;
	}
	for (Instance *instance : model->instances())
	{
		instance->sendResponse("purge", instance);
	}
	// The reverse of purgeEntity(): here the model manager holds the object, so it goes last and
	// the entities still see a live model.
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
