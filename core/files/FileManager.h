// The data files the project knows: their names in the order they were
// added, a view of them filtered by kind of content (newest first), the
// resolution of bare names against the data, user and install folders,
// and the set of restraint-dictionary files among them.
//
// The command thread and the download thread add names while the
// interface reads the lists; every member function takes _mutex, and
// readers take copies (fileList(), filteredList()). Responders are told
// after the lock is released.
#ifndef KELVO_FILES_FILEMANAGER_H
#define KELVO_FILES_FILEMANAGER_H

#include "core/entities/Progressor.h"
#include "core/files/File.h"
#include "toolkit/HasResponder.h"
#include "toolkit/Responder.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct ThreadStuff;

class FileManager : public Progressor,
                    public HasResponder<Responder<FileManager> >
{
public:
	FileManager() {}
	/** Takes the other's lists, cache and filter; the observers stay. */
	FileManager &operator=(FileManager &&other);
	/** Stops and joins a download that still runs. */
	~FileManager() override;

	std::string progressName() const override { return "files"; }

	/** Resolves a name in place: as it stands, then under the data folder,
	 *  then the user folder, then the install folder (kept even when the
	 *  file is not there either). */
	static void correctFilename(std::string &name);
	/** Fetches the job's URLs one after another on the download thread,
	 *  each reply going to acceptDownload; the job is the thread's. False,
	 *  and the job deleted, while an earlier download still runs. It and
	 *  stopDownload are called from one thread (the main thread). */
	static bool startDownload(ThreadStuff *job);
	/** Whether the download thread is still fetching. */
	static bool downloading();
	/** Abandons what is left of a download and joins its thread: at exit,
	 *  before the managers go. */
	static void stopDownload();
	/** Writes a downloaded PDB reply as <code>.pdb in the working folder
	 *  and lists it, the code taken from ".../<code>/<file>" of the address
	 *  and checked to be a structure code; an existing file is kept. Any
	 *  other reply is skipped with a message. */
	static void acceptDownload(void *address, std::string data);
	static void prepareDownload(void *address, void *bytes, int length);

	void setFilterType(File::Type type);
	/** The content flags already known for the name; false when none
	 *  have been looked for yet. */
	bool knownType(const std::string &name, File::Type &type) const;
	/** The content flags of the name, looked for (outside the lock) and
	 *  kept when not yet known. */
	File::Type typeOf(const std::string &name);
	/** Forgets every known content flag, so files changed on disk are
	 *  looked at afresh. */
	void forgetTypes();
	void preFilter();
	bool valid(std::string name);
	bool hasFile(std::string name);
	void addFile(std::string name);
	/** Lists an existing, unlisted name (or any name when forced); true
	 *  when it was added. Responders hear of it either way. A name that is
	 *  not UTF-8 is never listed: a warning says so. */
	bool acceptFile(std::string name, bool force = false);
	/** Copy of the restraint-dictionary files that exist. */
	std::set<std::string> geometryFiles();
	/** Every file of the working folder; returns how many were added. */
	int loadGlobFiles();
	/** Every file matching the pattern but the project's own (the state
	 *  file, its backup and temporaries, "projects.txt", "assets"); a
	 *  pattern that matches nothing, a file that disappears before it is
	 *  listed and a name that is not UTF-8 are reported. */
	int loadGlob(const std::string &pattern);
	/** Whether the name is one the project keeps for itself. */
	static bool is_project_own(const std::string &path);
	/** Lists one file; false, with a message naming it, when it does not
	 *  exist. Names with spaces are taken as they stand. */
	bool loadFile(const std::string &name);
	/** Forgets listed files that no longer exist. With purge, models made
	 *  from them go too (through the environment, so entities forget them
	 *  first); without, a name still used by a model is kept. Returns the
	 *  number kept. */
	int unloadMissingFiles(bool purge);

	std::vector<std::string> fileList() const;
	std::vector<std::string> filteredList() const;
	File::Type filterType() const;
	/** Replaces the name list, as the state file holds it. */
	void replaceFiles(const std::vector<std::string> &names);

	static std::string _dataDir;
	static std::string _userDir;

private:
	bool validLocked(const std::string &name);
	void setFilterLocked(File::Type type);
	void addLocked(const std::string &name);

	mutable std::mutex _mutex;
	std::vector<std::string> _files;
	std::vector<std::string> _filtered;
	void joinDownload(bool cancel);

	// Only the environment's file manager downloads; its thread is joined
	// before it is replaced or freed.
	std::thread _downloadThread;
	std::atomic<bool> _downloadRunning{false};
	std::atomic<bool> _downloadCancel{false};
	std::set<std::string> _geometryCache;
	bool _geometryKnown = false;
	std::map<std::string, File::Type> _types;
	File::Type _filterType = File::Nothing;
};

/** Path names matching the pattern (tilde expanded), sorted; empty when
 *  nothing matches. */
std::vector<std::string> glob_pattern(const std::string &pattern);

#endif
