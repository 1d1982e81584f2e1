/*
 * Walks through folders as a paged list. _entries holds the two fixed entries first and full paths
 * from index 2 on; getLine() shows them without the folder's prefix, and that short text is also
 * the tag, which formNextPath() joins to _path again. getPathContents() then replaces path and
 * entries together.
 */
#include "scenes/FileNavi.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <dirent.h>

#include "core/files/FileManager.h"
#include "core/utils/FileReader.h"
#include "toolkit/BadChoice.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"

namespace
{
	const char *chooseEntry = "[choose]";
	const char *upEntry = "..";

	// What goes before an entry's own name in the folder's listing.
	std::string prefixOf(const std::string &path)
	{
		return (path == "/") ? path : path + "/";
	}

	void check_readable(const std::string &path)
	{
		DIR *dir = opendir(path.c_str());
		if (dir == nullptr)
		{
			// The reason is copied at once, before later calls can change errno.
			std::string reason = std::strerror(errno);
			throw std::runtime_error("Could not read folder " + path + ": " +
			                         reason + ".");
		}
		closedir(dir);
	}
}

FileNavi::FileNavi(Scene *parent) : ListView(parent)
{
	try
	{
		getPathContents("");
	}
	catch (const std::runtime_error &)
	{
		// An unreadable home folder still offers a way up.
		_entries = {chooseEntry, upEntry};
	}
}

FileNavi::~FileNavi()
{
}

void FileNavi::getPathContents(std::string path)
{
	if (path.empty())
	{
		const char *home = getenv("HOME");
		path = (home != nullptr && home[0] != '\0') ? home : "/";
	}
	// Trailing slashes go, so "/home/a/" becomes "/home/a", but the size test leaves the root as
	// "/".
	while (path.size() > 1 && path.back() == '/')
	{
		path.pop_back();
	}

	// Nothing changes until the new folder has been listed.
	check_readable(path);
	std::vector<std::string> listed = glob_pattern(prefixOf(path) + "*");

	_start = 0;
	_path = path;
	_entries = {chooseEntry, upEntry};
	_entries.insert(_entries.end(), listed.begin(), listed.end());
}

std::string FileNavi::formNextPath(std::string name) const
{
	if (name == upEntry)
	{
		// Up from a folder just under the root is the root, never the
		// empty path (which names the home folder).
		size_t slash = _path.rfind('/');
		if (slash == std::string::npos)
		{
			return _path;
		}
		// "/home/a" has its last slash at 5 and gives "/home"; "/home" has it at 0 and gives "/".
		return (slash == 0) ? "/" : _path.substr(0, slash);
	}
	return prefixOf(_path) + name;
}

void FileNavi::setup()
{
	addTitle("File navigator");
	_pathLabel = new Text(_path, Font::Thin);
	_pathLabel->resize(0.5);
	_pathLabel->setCentre(0.5, 0.2);
	addObject(_pathLabel);
	ListView::setup();
}

void FileNavi::refresh()
{
	if (_pathLabel != nullptr)
	{
		_pathLabel->setText(_path);
	}
	ListView::refresh();
}

size_t FileNavi::lineCount()
{
	return _entries.size();
}

Renderable *FileNavi::getLine(int i)
{
	const std::string &entry = _entries[i];
	std::string text = entry;
	std::string prefix = prefixOf(_path);
	// The index test comes first, so the two fixed entries are not taken for paths. In "/home/a",
	// the entry "/home/a/data" is shown as "data".
	if (i >= 2 && entry.compare(0, prefix.size(), prefix) == 0)
	{
		text = entry.substr(prefix.size());
	}

	TextButton *button = new TextButton(text, this, false, Font::Thin);
	button->setReturnTag(text);
	// Marks the button as a folder entry. buttonPressed() passes presses without this mark to the
	// base list, whatever their tag, so a file name cannot be confused with one of its tags.
	button->setReturnObject(this);
	if (i >= 2 && !is_directory(entry))
	{
		button->setInert(true);
		button->setAlpha(-0.4);
	}
	return button;
}

void FileNavi::buttonPressed(std::string tag, Button *button)
{
	if (button == nullptr || button->returnObject() != this)
	{
		ListView::buttonPressed(tag, button);
		return;
	}

	if (tag == chooseEntry)
	{
		// The path is sent while the scene is still in place, and nothing follows back(0) but the
		// return.
		sendResponse(_path, this);
		back(0);
		return;
	}

	try
	{
		getPathContents(formNextPath(tag));
	}
	catch (const std::runtime_error &err)
	{
		setModal(new BadChoice(this, err.what()));
		return;
	}
	refresh();
}
