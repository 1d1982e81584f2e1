// The one program-wide holder of the working state: the file, model,
// entity and path managers and the master metadata, saved together as the
// state file and restored from it, and the operations that must touch
// several managers at once (automatic modelling and rescans followed by
// the entities' reference check; purges of a model, entity, instance,
// rule or path everywhere it is known).
//
// No lock of its own: load, save and the commands run on the command
// thread (or the main thread for the menus), one at a time; save holds the
// model manager's mutex while it builds the document, so it never reads
// models that automatic modelling is changing.
#ifndef KELVO_FILES_ENVIRONMENT_H
#define KELVO_FILES_ENVIRONMENT_H

#include "core/entities/Progressor.h"
#include "toolkit/Responder.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class EntityManager;
class FileManager;
class Instance;
class Metadata;
class ModelManager;
class Path;
class PathManager;
class Rule;

class Environment
{
public:
	virtual ~Environment();

	/** The one environment, built on first use. */
	static Environment &environment();

	FileManager *fileManager() { return _fileManager.get(); }
	ModelManager *modelManager() { return _modelManager.get(); }
	EntityManager *entityManager() { return _entityManager.get(); }
	PathManager *pathManager() { return _pathManager.get(); }
	Metadata *metadata() { return _metadata.get(); }

	/** Writes the whole state as JSON to the file (a temporary file
	 *  renamed over it, written through a symbolic link, keeping the old
	 *  file's permissions and the old file itself as <file>.bak). Waits
	 *  for a running load, "add" or "load" command. Unless overwrite is
	 *  set, refuses (throws) when saveWarning gives a reason. Throws
	 *  std::runtime_error naming the file when the state cannot be
	 *  serialised (a text that is not UTF-8, a number that is not finite)
	 *  or written; the old file is then left as it was. */
	void save(const std::string &filename = "kelvo.json",
	          bool overwrite = false);
	/** Why saving to the file would need the user's word, or "": the file
	 *  could not be read when it was loaded, or another program wrote it
	 *  since this one loaded, looked for or saved it. Waits as save does. */
	std::string saveWarning(const std::string &filename = "kelvo.json");
	/** Restores the state from the file. A missing file is only reported.
	 *  A file that is not JSON or whose records are rejected throws
	 *  std::runtime_error naming the file, and the state stays as it was:
	 *  everything is read into fresh managers before any is replaced.
	 *  Temporary files a killed save left beside it are removed. */
	void load(const std::string &filename);
	/** Empties every manager and the master metadata. */
	void clear();

	/** The "load=" command: lists an existing file (spaces allowed);
	 *  false, reported, when there is none. */
	bool loadFile(const std::string &name);
	/** The same without a word: true when the existing name was added. */
	bool acceptFile(const std::string &name);
	/** "get-files-native-app": every file of the working folder. */
	int loadFolderFiles();
	/** The "add=" command: merges a metadata CSV file into the master
	 *  metadata, keeping the values already held. Throws naming the file
	 *  when it is not a metadata table ("File … is not readable or is not
	 *  metadata."), or cannot be read (not UTF-8 among them); nothing is
	 *  merged then. Returns the number of rows read. */
	size_t addMetadata(const std::string &csvFile);
	/** The "export" command: every model written as prefix_<model>.pdb in
	 *  the working folder; returns the names written. A model that fails is
	 *  reported and the others go on. */
	std::vector<std::string> exportModels(const std::string &prefix = "kelvo");

	/** "automodel" and "rescan", then the entities' reference check. */
	// A stop flag that becomes true ends the run after the current file
	// (or model); what is made so far is kept.
	static void autoModel(const std::atomic<bool> *stop = nullptr);
	static void rescanModels(const std::atomic<bool> *stop = nullptr);

	static void purgeInstance(Instance *instance);
	static void purgeEntity(std::string name);
	static void purgeRule(Rule &rule);
	/** Any letter case; instances are told "purge" first. */
	static void purgeModel(std::string name);
	static void purgePath(Path &path);
	static size_t entityCount();

	/** The progress view; not owned (Progressor holds the slot). */
	static void setProgressResponder(Responder<Progressor> *responder);
	static Responder<Progressor> *progressResponder();

	std::string shadingImage = "assets/images/pencil_shading.png";
	std::string colourSchemeImage = "assets/images/colour_scheme.png";

private:
	Environment();
	Environment(const Environment &) = delete;
	Environment &operator=(const Environment &) = delete;

	void finishLoad();
	// What this program last knew of a state file it loaded, looked for
	// or saved, keyed by the file written to.
	struct Known
	{
		bool exists = false;
		unsigned long long dev = 0, ino = 0;
		long long size = 0, mtimeSec = 0, mtimeNsec = 0;
		bool unread = false;
	};
	static Known stamp(const std::string &target);
	void remember(const std::string &filename, bool unread);
	std::string warningLocked(const std::string &filename);
	std::unique_lock<std::mutex> waitUntilIdle(const std::string &what);

	// Held by the commands that change the state while they run, and by
	// save, so a save from the menu waits for them instead of racing.
	std::mutex _busy;
	std::map<std::string, Known> _known;

	std::unique_ptr<Metadata> _metadata;
	std::unique_ptr<FileManager> _fileManager;
	std::unique_ptr<PathManager> _pathManager;
	std::unique_ptr<ModelManager> _modelManager;
	std::unique_ptr<EntityManager> _entityManager;
};

#endif
