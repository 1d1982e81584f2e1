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

#include <pthread.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class FileManager : public Progressor,
                    public HasResponder<Responder<FileManager> >
{
public:
	FileManager() {}
	/** Takes the other's lists, cache and filter; the observers stay. */
	FileManager &operator=(FileManager &&other);
	~FileManager() override = default;

	std::string progressName() const override { return "files"; }

	/** Resolves a name in place: as it stands, then under the data folder,
	 *  then the user folder, then the install folder (kept even when the
	 *  file is not there either). */
	static void correctFilename(std::string &name);
	static pthread_t *thread();
	/** Writes a downloaded PDB reply as <id>.pdb in the working folder and
	 *  lists it; any other reply is skipped with a message. */
	static void acceptDownload(void *address, std::string data);
	static void prepareDownload(void *address, void *bytes, int length);

	void setFilterType(File::Type type);
	void preFilter();
	bool valid(std::string name);
	bool hasFile(std::string name);
	void addFile(std::string name);
	/** Lists an existing, unlisted name (or any name when forced); true
	 *  when it was added. Responders hear of it either way. */
	bool acceptFile(std::string name, bool force = false);
	/** Copy of the restraint-dictionary files that exist. */
	std::set<std::string> geometryFiles();
	/** Every file of the working folder; returns how many were added. */
	int loadGlobFiles();
	/** Every file matching the pattern; a pattern that matches nothing and
	 *  a file that disappears before it is listed are reported. */
	int loadGlob(const std::string &pattern);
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
	pthread_t _downloadThread{};
	std::set<std::string> _geometryCache;
	bool _geometryKnown = false;
	std::map<std::string, File::Type> _types;
	File::Type _filterType = File::Nothing;
};

/** Path names matching the pattern (tilde expanded), sorted; empty when
 *  nothing matches. */
std::vector<std::string> glob_pattern(const std::string &pattern);

#endif
