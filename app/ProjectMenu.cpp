/*
 * Lets the user open a listed project or make a new one from a folder and a name. Both ways end in
 * goToProject, which changes the working folder and queues the loading commands. The navigator and
 * the list are separate scenes that answer through sendObject, and their answers are stored in
 * _folder and _name or acted on at once. _lines holds what the list file says and _names the names
 * taken from it, so additions and deletions change both before the file is written.
 */
#include "app/ProjectMenu.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include <unistd.h>

#include "app/DrovWindow.h"
#include "core/files/FileManager.h"
#include "core/utils/FileReader.h"
#include "toolkit/BadChoice.h"
#include "toolkit/ImageButton.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"
#include "toolkit/TextEntry.h"
#include "toolkit/Window.h"
#include "core/utils/Line.h"

namespace
{
	const char *listFile = "projects.txt";
}

std::function<void(const std::string &)> ProjectMenu::_queueCommand;
std::string ProjectMenu::_startFolder;

void fileTextOrChoose(std::string &text, std::string &fallback)
{
	if (text.empty())
	{
		text = fallback;
	}
}

ProjectMenu::ProjectMenu(Scene *parent) : Scene(parent)
{
	findExistingProjects();
}

std::string ProjectMenu::nameOfLine(const std::string &line)
{
	size_t colon = line.find(':');
	return (colon == std::string::npos) ? line : line.substr(0, colon);
}

// Only the first colon divides the line: "toxin:/data/a:b" gives the name "toxin" and the folder
// "/data/a:b".
std::string ProjectMenu::folderOfLine(const std::string &line)
{
	size_t colon = line.find(':');
	return (colon == std::string::npos) ? line : line.substr(colon + 1);
}

// Starts from empty lists, so it can be called again to read the file afresh. A missing file
// simply leaves no projects. _lines keeps the order of the file, while _names is a sorted set for
// the chooser and the duplicate check.
void ProjectMenu::findExistingProjects()
{
	_lines.clear();
	_names.clear();
	if (file_exists(listFile))
	{
		std::string contents = get_file_contents(listFile);
		for (const std::string &piece : split(contents, '\n'))
		{
			if (!piece.empty())
			{
				_lines.push_back(piece);
			}
		}
	}
	for (const std::string &line : _lines)
	{
		_names.insert(nameOfLine(line));
	}
}

void ProjectMenu::setup()
{
	addTitle("Project menu");
	hideBackButton();

	Text *choose = new Text("Choose existing project", Font::Thin);
	choose->setLeft(0.2, 0.3);
	addObject(choose);
	ImageButton *chooseArrow = ImageButton::arrow(-90, this);
	chooseArrow->setReturnTag("choose_project");
	chooseArrow->setCentre(0.8, 0.3);
	addObject(chooseArrow);

	Text *find = new Text("or find project folder", Font::Thin);
	find->setLeft(0.2, 0.38);
	addObject(find);
	ImageButton *findArrow = ImageButton::arrow(-90, this);
	findArrow->setReturnTag("choose_folder");
	findArrow->setCentre(0.8, 0.38);
	addObject(findArrow);

	addPathOptions();
}

// Builds the part of the menu that depends on the chosen folder, from setup and again on each
// refresh. Its objects are all temporary, so the old ones go first, and _nameEntry is reset with
// them so that "create" cannot read an entry of the earlier layout.
void ProjectMenu::addPathOptions()
{
	deleteTemps();
	_nameEntry = nullptr;
	if (_folder.empty())
	{
		return;
	}

	Text *folder = new Text(_folder, Font::Thin);
	folder->resize(0.6);
	folder->setLeft(0.2, 0.46);
	addTempObject(folder);

	Text *ask = new Text("Choose project name:", Font::Thin);
	ask->setLeft(0.2, 0.54);
	addTempObject(ask);

	if (_name.empty())
	{
		_name = "Enter...";
	}
	TextEntry *entry = new TextEntry(_name, this);
	entry->setReturnTag("enter_name");
	entry->setRight(0.8, 0.54);
	addTempObject(entry);
	_nameEntry = entry;

	TextButton *create = new TextButton("Create", this, false, Font::Thin);
	create->setReturnTag("create");
	create->setLeft(0.8, 0.8);
	addTempObject(create);
}

void ProjectMenu::refresh()
{
	// Once forgotten, neither scene is matched by sendObject or used by showProblem.
	_openNavigator = nullptr;
	_openChooser = nullptr;
	addPathOptions();
}

void ProjectMenu::doThings()
{
	Scene::doThings();
	// chooserAnswered only sets this flag. Going back waits for this pass, so the menu does not
	// leave while the list is still delivering its answer.
	if (_done)
	{
		_done = false;
		back(0);
	}
}

void ProjectMenu::buttonPressed(std::string tag, Button *button)
{
	if (tag == "choose_folder")
	{
		FileNavi *navi = new FileNavi(this);
		_openNavigator = navi;
		// The menu is a responder for two kinds of sender, and the cast picks the base that
		// belongs to this one.
		navi->setResponder(static_cast<Responder<FileNavi> *>(this));
		navi->show();
	}
	else if (tag == "choose_project")
	{
		ChooseHeader *chooser = new ChooseHeader(this, true);
		chooser->setTitle("Choose project");
		chooser->setHeaders(_names);
		chooser->setDeleteMode(true);
		chooser->setResponder(static_cast<Responder<ChooseHeader> *>(this));
		_openChooser = chooser;
		chooser->show();
	}
	else if (tag == "create")
	{
		if (_nameEntry != nullptr)
		{
			// An untouched entry still shows its first text.
			_name = _nameEntry->_scratch.empty() ? _nameEntry->text()
			                                     : _nameEntry->_scratch;
		}
		createProject();
	}
	else
	{
		Scene::buttonPressed(tag, button);
	}
}

void ProjectMenu::sendObject(std::string tag, void *object)
{
	// The object is compared by address and not read. The null check matters because both members
	// are null while nothing is open, and a null object would otherwise match.
	if (object != nullptr && object == static_cast<void *>(_openNavigator))
	{
		_openNavigator = nullptr;
		folderChosen(tag);
	}
	else if (object != nullptr && object == static_cast<void *>(_openChooser))
	{
		chooserAnswered(tag);
	}
	else
	{
		Line() << tag;
	}
}

void ProjectMenu::folderChosen(const std::string &folder)
{
	Line() << folder;
	// A name typed for another folder is dropped, so addPathOptions offers "Enter..." again;
	// choosing the same folder twice keeps it.
	if (folder != _folder)
	{
		_name.clear();
	}
	_folder = folder;
}

void ProjectMenu::chooserAnswered(const std::string &tag)
{
	Line() << tag;
	std::string deleted = Button::tagEnd(tag, "__del_");
	if (!deleted.empty())
	{
		for (size_t i = 0; i < _lines.size(); i++)
		{
			Line() << "end: " << deleted;
			if (nameOfLine(_lines[i]) == deleted)
			{
				// The erase shifts the later lines down, so the loop must end here rather than go
				// on with the old index.
				_lines.erase(_lines.begin() + i);
				_names.erase(deleted);
				writeProjects();
				break;
			}
		}
		// The list stays open, so a later answer from it still counts.
		if (_openChooser != nullptr)
		{
			_openChooser->setHeaders(_names);
			_openChooser->refresh();
		}
		return;
	}

	// Must be cleared before goToProject: showProblem would otherwise take the list as still open
	// and could put the message there instead of on this menu.
	_openChooser = nullptr;

	for (const std::string &line : _lines)
	{
		Line() << tag << " " << line;
		if (nameOfLine(line) == tag)
		{
			_folder = folderOfLine(line);
			Line() << "Path: " << _folder;
			if (goToProject())
			{
				_done = true;
			}
			return;
		}
	}
}

void ProjectMenu::showProblem(const std::string &message)
{
	// Over the project list while it stays open after a deletion; else
	// here, where the user comes back to after a choice.
	Scene *shown = this;
	if (_openChooser != nullptr && Window::_current == _openChooser)
	{
		shown = _openChooser;
	}
	shown->setModal(new BadChoice(shown, message));
}

void ProjectMenu::createProject()
{
	// Only the name has to be unique; two projects may use the same folder.
	if (_names.count(_name) > 0)
	{
		showProblem("Project of same name already exists.");
		return;
	}
	_lines.push_back(_name + ":" + _folder);
	_names.insert(_name);
	// The list file has a relative name, so it must be written before goToProject changes the
	// working folder. A failed write does not stop the move; the result is kept for the notice
	// below.
	bool written = writeProjects();
	if (goToProject())
	{
		back(0);
		if (!written && _previous != nullptr)
		{
			// The chooser goes; the main menu tells of the failed write.
			_previous->setModal(new BadChoice(_previous,
			                                  "Could not write projects.txt; "
			                                  "the project is kept until the "
			                                  "program ends."));
		}
	}
}

bool ProjectMenu::writeProjects()
{
	// The whole file is rewritten from _lines each time, so the list in memory must be complete
	// before this is called.
	std::ofstream out(listFile, std::ios::trunc);
	if (out.is_open())
	{
		for (const std::string &line : _lines)
		{
			if (!line.empty())
			{
				out << line << "\n";
			}
		}
		// Pushes buffered text out now, so that a write error, such as a full disk, shows in the
		// check below.
		out.flush();
	}
	if (!out.is_open() || !out.good())
	{
		// Copied before anything else runs, since later calls may change errno.
		std::string reason = std::strerror(errno);
		showProblem("Could not write projects.txt: " + reason + ".");
		return false;
	}
	return true;
}

bool ProjectMenu::goToProject()
{
	char here[1024] = {0};
	std::string start = (getcwd(here, sizeof(here)) != nullptr) ? here : "";

	// Nothing is stored or queued until the folder has been entered, so a failure leaves the start
	// folder and data folder as they were.
	if (chdir(_folder.c_str()) != 0)
	{
		std::string reason = std::strerror(errno);
		showProblem("Could not open project folder " + _folder + ": " +
		            reason + ".");
		return false;
	}
	_startFolder = start;
	// Names given relative to the start folder still resolve.
	FileManager::_dataDir = start;

	// The order counts: the state file is queued for loading before the command that gets the
	// files.
	for (const char *command : {"environment=kelvo.json",
	                            "get-files-native-app"})
	{
		if (_queueCommand)
		{
			_queueCommand(command);
		}
		else
		{
			DrovWindow::addJob(command);
		}
	}
	return true;
}
