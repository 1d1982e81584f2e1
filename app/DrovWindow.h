// The application window: opens the window, puts the main menu and the
// loading view in place, runs the command interpreter on its thread, runs
// the jobs queued on the window at the start of every tick and owns the
// one window-wide progress bar. Main thread only, except addJob,
// requestProgressBar, requestProgressBarRemoval and requestRedraw, which
// any thread may call.
#ifndef KELVO_APP_DROVWINDOW_H
#define KELVO_APP_DROVWINDOW_H

#include <string>
#include <vector>

#include "toolkit/Window.h"

class CommandHost;
class Dictator;
class ProgressBar;
class Scene;

class DrovWindow : public Window
{
public:
	DrovWindow();
	virtual ~DrovWindow();

	virtual void extraWindowFlags(unsigned int &flags);
	virtual void setup(int argc, char **argv);
	virtual void mainThreadActivities();
	// Raises a flag that the next mainThreadActivities lowers again.
	virtual void resume();

	bool resumed() const
	{
		return _resumed;
	}

	// The state file of the working folder, then the program's arguments.
	static std::vector<std::string> commandList(int argc, char **argv);

	// Where the commands' work goes; set before setup (not owned).
	static void setCommandHost(CommandHost *host)
	{
		_host = host;
	}

	static CommandHost *commandHost()
	{
		return _host;
	}

	static void addJob(std::string command);
	static void requestProgressBar(int ticks, std::string text);
	// Removes that bar if it is still the one on display.
	static void requestProgressBarRemoval(ProgressBar *bar);
	// The current scene is drawn again at the next tick.
	static void requestRedraw();
	// Any thread: the message in a dialog over the main menu, shown when
	// the main menu is (at once when it is current). No window, nothing.
	static void showProblem(std::string message);

	void prepareProgressBar(int ticks, std::string text);
	void removeProgressBar(ProgressBar *only = nullptr);

	// Stops the command thread and joins it; the end of main calls it
	// before the window and the environment go.
	void stopCommands();
	// The status the process ends with as the commands left it: 1 when
	// "exit" ended a run in which a command failed.
	static int exitStatus()
	{
		return _exitStatus;
	}

	ProgressBar *progressBar() const
	{
		return _progressBar;
	}

	Scene *mainMenu() const
	{
		return _mainMenu;
	}

	static Dictator *dictator()
	{
		return _dictator;
	}
private:
	Scene *_mainMenu = nullptr;
	ProgressBar *_progressBar = nullptr;
	bool _resumed = false;
	static Dictator *_dictator;
	static CommandHost *_host;
	static int _exitStatus;
};

#endif
