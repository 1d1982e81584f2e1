// The project chooser shown first when the program runs as a desktop
// application: a project is a named working folder listed in
// "projects.txt" of the start folder, one "name:folder" line each. The
// user picks a listed project (or deletes one) or picks a folder and
// names a new project; going to a project moves into its folder and
// queues the loading of its state file and files. Names are compared
// whole. Main thread only.
#ifndef KELVO_APP_PROJECTMENU_H
#define KELVO_APP_PROJECTMENU_H

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "scenes/ChooseHeader.h"
#include "scenes/FileNavi.h"
#include "toolkit/Responder.h"
#include "toolkit/Scene.h"

class TextEntry;

void fileTextOrChoose(std::string &text, std::string &fallback);

class ProjectMenu : public Scene, public Responder<FileNavi>,
                    public Responder<ChooseHeader>
{
public:
	ProjectMenu(Scene *parent);

	virtual void setup();
	virtual void refresh();
	virtual void doThings();
	virtual void buttonPressed(std::string tag, Button *button);
	// Answers of the folder navigator and the project list opened here,
	// told apart by the object, which is the scene that answers.
	virtual void sendObject(std::string tag, void *object);

	void findExistingProjects();
	// False, with the reason shown, when the file cannot be written.
	bool writeProjects();
	void addPathOptions();
	void createProject();
	// False, with the reason shown, when the folder cannot be entered.
	bool goToProject();

	// The folder navigator's answer: the chosen folder.
	void folderChosen(const std::string &folder);
	// The project list's answer: a name, or "__del_" and a confirmed name;
	// after a deletion the list stays open and shows the names left.
	void chooserAnswered(const std::string &tag);

	// A line's name (before the first ":") and folder (after it, or the
	// whole line when it has none).
	static std::string nameOfLine(const std::string &line);
	static std::string folderOfLine(const std::string &line);

	const std::vector<std::string> &lines() const
	{
		return _lines;
	}

	const std::set<std::string> &names() const
	{
		return _names;
	}

	const std::string &folder() const
	{
		return _folder;
	}

	TextEntry *nameEntry() const
	{
		return _nameEntry;
	}

	bool done() const
	{
		return _done;
	}

	FileNavi *openNavigator() const
	{
		return _openNavigator;
	}

	ChooseHeader *openChooser() const
	{
		return _openChooser;
	}

	// The folder the program was in before the last move into a project.
	static const std::string &startFolder()
	{
		return _startFolder;
	}

	// Where going to a project queues its commands; when empty, on the
	// application window's command interpreter.
	static std::function<void(const std::string &)> _queueCommand;
private:
	void showProblem(const std::string &message);

	std::vector<std::string> _lines;
	std::set<std::string> _names;
	std::string _folder;
	std::string _name;
	TextEntry *_nameEntry = nullptr;
	FileNavi *_openNavigator = nullptr;
	ChooseHeader *_openChooser = nullptr;
	bool _done = false;

	static std::string _startFolder;
};

#endif
