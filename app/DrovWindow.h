// The application window: opens the window, puts the first scene in place,
// keeps the command list for the interpreter and runs the jobs queued on
// the window at the start of every tick. Main thread only, except the jobs
// queued with addMainThreadJob.
#ifndef KELVO_APP_DROVWINDOW_H
#define KELVO_APP_DROVWINDOW_H

#include <string>
#include <vector>

#include "toolkit/Window.h"

class Scene;

class DrovWindow : public Window
{
public:
	DrovWindow();
	virtual ~DrovWindow();

	virtual void extraWindowFlags(unsigned int &flags);
	virtual void setup(int argc, char **argv);
	virtual void mainThreadActivities();

	// The state file of the working folder, then the program's arguments.
	static std::vector<std::string> commandList(int argc, char **argv);

	const std::vector<std::string> &commands() const
	{
		return _commands;
	}

	Scene *mainMenu() const
	{
		return _mainMenu;
	}
private:
	Scene *_mainMenu = nullptr;
	std::vector<std::string> _commands;
};

#endif
