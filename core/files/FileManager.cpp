/*
 * Keeps the list of project files, sorts them by kind of content and fetches new ones over the
 * network. Globs, single loads and downloads all pass through acceptFile, which checks the name,
 * lists it and tells the responders; addFile and replaceFiles change the list without those
 * checks. Content flags are kept in _types after the first look and compared with _filterType to
 * build the filtered view. Methods ending in Locked expect the caller to hold _mutex, which is not
 * recursive, so they must not call methods that lock it themselves.
 */
#include "core/files/FileManager.h"

#include "core/entities/Model.h"
#include "core/entities/ModelManager.h"
#include "core/files/Environment.h"
#include "core/files/atomic_write.h"
#include "core/files/web_fetch.h"
#include "core/utils/FileReader.h"
#include "core/utils/utf8.h"
#include "core/utils/Line.h"

#include <glob.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>
#include <stdexcept>

// An empty folder name means the folder is not set, and correctFilename then passes over it.
std::string FileManager::_dataDir;
std::string FileManager::_userDir;

static const char *install_folder = "/usr/local/share/drovenel";

FileManager &FileManager::operator=(FileManager &&other)
{
	if (this == &other)
	{
		return *this;
	}
	// Both mutexes are taken together, so two managers assigned to each other at once cannot
	// deadlock. The download thread and its flags are not moved.
	std::scoped_lock lock(_mutex, other._mutex);
	_files = std::move(other._files);
	_filtered = std::move(other._filtered);
	_geometryCache = std::move(other._geometryCache);
	_geometryKnown = other._geometryKnown;
	_types = std::move(other._types);
	_filterType = other._filterType;
	return *this;
}

void FileManager::correctFilename(std::string &name)
{
	if (file_exists(name))
	{
		return;
	}
	// Without a data folder the candidate is the bare name, already known not to exist, so the
	// search falls through to the next folder.
	std::string candidate = _dataDir.empty() ? name : _dataDir + "/" + name;
	if (!file_exists(candidate) && !_userDir.empty())
	{
		candidate = _userDir + "/" + name;
	}
	if (!file_exists(candidate))
	{
		candidate = std::string(install_folder) + "/" + name;
	}
	name = candidate;
}

FileManager::~FileManager()
{
	// Destroying a std::thread that is still joinable ends the program, so the join has to come
	// first.
	joinDownload(true);
}

void FileManager::joinDownload(bool cancel)
{
	if (cancel)
	{
		// Set before the join, so that a running fetch can see it; otherwise the join would wait
		// for the whole download.
		_downloadCancel = true;
	}
	// A thread that has finished its work stays joinable until it is joined, so this also clears
	// up after a completed download.
	if (_downloadThread.joinable())
	{
		_downloadThread.join();
	}
	// Reset only after the join: the next download shares this flag and must not start out
	// cancelled.
	_downloadCancel = false;
}

bool FileManager::startDownload(ThreadStuff *job)
{
	FileManager *fm = Environment::environment().fileManager();
	if (fm->_downloadRunning)
	{
		delete job;
		return false;
	}
	// The previous thread has finished fetching but may not have been joined, and assigning to a
	// joinable std::thread would end the program.
	fm->joinDownload(false);
	job->cancel = &fm->_downloadCancel;
	// Raised before the thread exists. Set afterwards, it could overwrite the false of a thread
	// that finished at once, and no download could start again.
	fm->_downloadRunning = true;
	fm->_downloadThread = std::thread([fm, job]()
	{
		pull_one_url(job);
		fm->_downloadRunning = false;
	});
	return true;
}

bool FileManager::downloading()
{
	return Environment::environment().fileManager()->_downloadRunning;
}

void FileManager::stopDownload()
{
	Environment::environment().fileManager()->joinDownload(true);
}

// The four characters after the second "/" from index 10 on: the structure
// code of ".../db/1abc/1abc_final.pdb". Empty when it is not one.
static std::string code_from_address(const std::string &address)
{
	size_t first = address.find('/', 10);
	if (first == std::string::npos)
	{
		return "";
	}
	size_t second = address.find('/', first + 1);
	// If the first "/" is at index 12 and "db" follows, the second is at 15 and the code fills 16
	// to 19, so the address needs at least 20 characters.
	if (second == std::string::npos || second + 5 > address.size())
	{
		return "";
	}
	std::string code = address.substr(second + 1, 4);
	if (!is_pdb_code(code, true))
	{
		return "";
	}
	to_lower(code);
	return code;
}

void FileManager::acceptDownload(void *address, std::string data)
{
	std::string addr = address ? *static_cast<std::string *>(address) : "";
	std::string code = code_from_address(addr);
	if (data.size() < 6 || data.compare(0, 6, "HEADER") != 0 || code.empty())
	{
		Line() << "Skipping " << addr;
		return;
	}

	std::string filename = code + ".pdb";
	if (file_exists(filename))
	{
		Line() << "filename " << filename << " already exists";
	}
	else
	{
		write_file_atomically(filename, data);
	}
	Line() << filename;
	// Also reached when the file was already on disk, so an existing copy still gets listed.
	Environment::environment().fileManager()->acceptFile(filename, false);
}

void FileManager::prepareDownload(void *address, void *bytes, int length)
{
	// A negative length counts as zero. The text is then cut at its first zero byte: nine bytes of
	// "HEADER", a zero and "xy" leave the six of "HEADER".
	std::string data(static_cast<const char *>(bytes), std::max(length, 0));
	size_t zero = data.find('\0');
	if (zero != std::string::npos)
	{
		data.resize(zero);
	}
	acceptDownload(address, data);
}

bool FileManager::validLocked(const std::string &name)
{
	// The file is looked at only when no flags are kept for the name, and that look happens with
	// the lock held. One bit shared with the filter is enough to match.
	auto it = _types.find(name);
	if (it == _types.end())
	{
		it = _types.emplace(name, File::typeUnknown(name)).first;
	}
	return (it->second & _filterType) != 0;
}

bool FileManager::knownType(const std::string &name, File::Type &type) const
{
	std::lock_guard<std::mutex> lock(_mutex);
	auto it = _types.find(name);
	if (it == _types.end())
	{
		return false;
	}
	type = it->second;
	return true;
}

File::Type FileManager::typeOf(const std::string &name)
{
	File::Type type = File::Nothing;
	if (knownType(name, type))
	{
		return type;
	}
	// A look reads the file: other threads must not wait for it.
	type = File::typeUnknown(name);
	std::lock_guard<std::mutex> lock(_mutex);
	// Another thread may have stored flags for this name during the unlocked look; the later
	// result replaces them.
	_types[name] = type;
	return type;
}

void FileManager::forgetTypes()
{
	std::lock_guard<std::mutex> lock(_mutex);
	_types.clear();
}

bool FileManager::valid(std::string name)
{
	std::lock_guard<std::mutex> lock(_mutex);
	return validLocked(name);
}

void FileManager::preFilter()
{
	std::lock_guard<std::mutex> lock(_mutex);
	for (const std::string &f : _files)
	{
		// The answer is dropped on purpose: the call fills _types, so that later filtering need
		// not read the files.
		validLocked(f);
	}
}

void FileManager::setFilterLocked(File::Type type)
{
	_filterType = type;
	_filtered.clear();
	for (const std::string &f : _files)
	{
		if (type == File::Nothing || validLocked(f))
		{
			_filtered.push_back(f);
		}
	}
	// _files runs from oldest to newest, so the reversal puts the newest name first.
	std::reverse(_filtered.begin(), _filtered.end());
}

void FileManager::setFilterType(File::Type type)
{
	std::lock_guard<std::mutex> lock(_mutex);
	setFilterLocked(type);
}

bool FileManager::hasFile(std::string name)
{
	std::lock_guard<std::mutex> lock(_mutex);
	return std::find(_files.begin(), _files.end(), name) != _files.end();
}

void FileManager::addLocked(const std::string &name)
{
	_files.push_back(name);
	if (_filterType == File::Nothing || validLocked(name))
	{
		_filtered.push_back(name);
	}
}

void FileManager::addFile(std::string name)
{
	std::lock_guard<std::mutex> lock(_mutex);
	addLocked(name);
}

bool FileManager::acceptFile(std::string name, bool force)
{
	// The state file holds UTF-8 only; such a name would fail every save.
	if (!is_utf8(name))
	{
		Line() << "Warning: skipping file " << utf8_printable(name)
		       << ": its name is not valid UTF-8";
		return false;
	}
	bool added = false;
	{
		std::lock_guard<std::mutex> lock(_mutex);
		bool listed = std::find(_files.begin(), _files.end(), name)
		              != _files.end();
		// Forcing skips the tests for an empty, listed or absent name, but not the UTF-8 test
		// above.
		if (force || (!name.empty() && !listed && file_exists(name)))
		{
			addLocked(name);
			added = true;
		}
		_geometryCache.clear();
		_geometryKnown = false;
	}
	// Called after the block has released the lock, because a responder that asks for fileList()
	// would otherwise wait on this same thread forever.
	HasResponder<Responder<FileManager> >::triggerResponse();
	return added;
}

std::set<std::string> FileManager::geometryFiles()
{
	std::lock_guard<std::mutex> lock(_mutex);
	// The set is built on the first call and reused until acceptFile or replaceFiles drops it.
	if (_geometryKnown)
	{
		return _geometryCache;
	}
	setFilterLocked(File::Geometry);
	for (const std::string &f : _filtered)
	{
		if (file_exists(f))
		{
			_geometryCache.insert(f);
		}
	}
	setFilterLocked(File::Nothing);
	_geometryKnown = true;
	return _geometryCache;
}

std::vector<std::string> glob_pattern(const std::string &pattern)
{
	glob_t result;
	// Zeroed so that globfree below has valid fields to work on even when glob fails. The names
	// are copied out before that call frees them, and it precedes the throw so nothing leaks.
	memset(&result, 0, sizeof(result));
	int ret = glob(pattern.c_str(), GLOB_TILDE, nullptr, &result);
	std::vector<std::string> names;
	if (ret == 0)
	{
		for (size_t i = 0; i < result.gl_pathc; i++)
		{
			names.push_back(result.gl_pathv[i]);
		}
	}
	globfree(&result);
	if (ret != 0 && ret != GLOB_NOMATCH)
	{
		throw std::runtime_error("glob() failed with return_value "
		                         + std::to_string(ret) + "\n");
	}
	return names;
}

bool FileManager::is_project_own(const std::string &path)
{
	std::string name = getFilename(path);
	return name == "kelvo.json" || name == "kelvo.json.bak"
	       || name == "projects.txt" || name == "assets"
	       || is_write_temporary(name);
}

int FileManager::loadGlob(const std::string &pattern)
{
	std::vector<std::string> names = glob_pattern(pattern);
	if (names.empty())
	{
		Line() << "No files match " << pattern;
		return 0;
	}
	int added = 0;
	for (const std::string &name : names)
	{
		if (is_project_own(name))
		{
			continue;
		}
		if (acceptFile(name, false))
		{
			added++;
		}
		else if (!file_exists(name))
		{
			Line() << "File " << name << " disappeared before it could "
			       << "be listed";
		}
	}
	return added;
}

int FileManager::loadGlobFiles()
{
	return loadGlob("*");
}

bool FileManager::loadFile(const std::string &name)
{
	if (!file_exists(name))
	{
		Line() << "File not found/accessible: " << name;
		return false;
	}
	// Also false, without a message, when the file exists but is already listed.
	return acceptFile(name, false);
}

// Works in three steps: collect missing names under the lock, deal with their models without it,
// then rebuild the list under it. With a, b and c listed, b and c missing and b used by a model, a
// run without purge leaves a and b, reports one deleted and returns 1.
int FileManager::unloadMissingFiles(bool purge)
{
	std::vector<std::string> missing;
	{
		std::lock_guard<std::mutex> lock(_mutex);
		for (const std::string &f : _files)
		{
			if (!file_exists(f))
			{
				missing.push_back(f);
			}
		}
	}

	ModelManager *models = Environment::environment().modelManager();
	std::set<std::string> keep;
	int deleted = 0;
	for (std::string &name : missing)
	{
		if (purge)
		{
			// Through the environment, so entities and views drop the
			// model's instances before the model itself goes.
			while (Model *m = models->modelUsingFilename(name))
			{
				Line() << "Purging model " << m->name() << ": its file "
				       << name << " has gone";
				Environment::purgeModel(m->name());
			}
		}
		else if (models->modelUsingFilename(name))
		{
			Line() << "Keeping missing file " << name
			       << ", still used by a model";
			keep.insert(name);
			continue;
		}
		deleted++;
	}

	int kept = 0;
	{
		std::lock_guard<std::mutex> lock(_mutex);
		std::set<std::string> gone(missing.begin(), missing.end());
		std::vector<std::string> files;
		// Goes through the current list rather than the earlier one, so names added by another
		// thread in the meantime survive.
		for (const std::string &f : _files)
		{
			if (keep.count(f))
			{
				kept++;
			}
			if (!gone.count(f) || keep.count(f))
			{
				files.push_back(f);
			}
		}
		_files = files;
		setFilterLocked(File::Nothing);
	}
	Line() << "Deleted " << deleted << " files";
	HasResponder<Responder<FileManager> >::triggerResponse();
	return kept;
}

std::vector<std::string> FileManager::fileList() const
{
	std::lock_guard<std::mutex> lock(_mutex);
	return _files;
}

std::vector<std::string> FileManager::filteredList() const
{
	std::lock_guard<std::mutex> lock(_mutex);
	return _filtered;
}

File::Type FileManager::filterType() const
{
	std::lock_guard<std::mutex> lock(_mutex);
	return _filterType;
}

void FileManager::replaceFiles(const std::vector<std::string> &names)
{
	std::lock_guard<std::mutex> lock(_mutex);
	_files = names;
	// The filtered view stays empty until a filter is set or a name is added. Known content flags
	// are kept, and no responder is told.
	_filtered.clear();
	_geometryCache.clear();
	_geometryKnown = false;
}
