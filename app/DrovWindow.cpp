/*
 * Joins the window, the command thread and the progress bar. setup puts the first scenes in place
 * and then starts the interpreter, which needs the command host to be set beforehand. Requests
 * that may come from other threads do not touch the scenes: they queue a job, which runs on the
 * main thread from mainThreadActivities. On the way out the command thread is joined before
 * anything else is released.
 */
#include "app/DrovWindow.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include <SDL2/SDL.h>

#include "app/CommandHost.h"
#include "app/Dictator.h"
#include "app/MainMenu.h"
#include "app/ProgressBar.h"
#include "app/ProgressView.h"
#include "app/ProjectMenu.h"
#include "app/Reporter.h"
#include "app/Toolkit.h"
#include "scenes/ProgressRequest.h"
#include "scenes/ToolsButton.h"
#include "scenes/kspace/ConfSpaceView.h"
#include "scenes/kspace/SavedSpace.h"
#include "core/entities/Progressor.h"
#include "core/files/FileManager.h"
#include "toolkit/BadChoice.h"
#include "toolkit/progress_request.h"

Dictator *DrovWindow::_dictator = nullptr;
CommandHost *DrovWindow::_host = nullptr;
int DrovWindow::_exitStatus = 0;

DrovWindow::DrovWindow() : Window()
{
}

DrovWindow::~DrovWindow()
{
	// Comes first because a command still running may queue jobs on this window.
	stopCommands();
	// Downloads list their files with the file manager: before it goes.
	FileManager::stopDownload();
	// The Kelvo spaces' drawings free OpenGL names: before the context goes.
	SavedSpace::_defaultSpace.clear();
	ConfSpaceView::forgetSavedSpaces(nullptr);
	// The responder is shared by the whole program and would keep pointing at the bar. It is left
	// alone when something else has registered since.
	if (_progressBar != nullptr && Progressor::progressResponder() ==
	    static_cast<Responder<Progressor> *>(_progressBar))
	{
		Progressor::setProgressResponder(nullptr);
	}
}

void DrovWindow::stopCommands()
{
	if (_dictator == nullptr)
	{
		return;
	}
	_dictator->stop();
	_dictator->wait();
	// Read after the join, so that a last "exit" counts, and before the interpreter is deleted. A
	// second call returns at the null test above and keeps this value.
	_exitStatus = _dictator->exitStatus();
	delete _dictator;
	_dictator = nullptr;
}

void DrovWindow::extraWindowFlags(unsigned int &flags)
{
	flags |= SDL_WINDOW_RESIZABLE;
}

void DrovWindow::mainThreadActivities()
{
	// Lowered before the jobs run, so a resume made by one of them lasts until the next tick.
	_resumed = false;
	doJobs();
}

void DrovWindow::resume()
{
	_resumed = true;
}

std::vector<std::string> DrovWindow::commandList(int argc, char **argv)
{
	std::vector<std::string> list;
	// Goes first so that the arguments act on the restored environment: "load=a.pdb" on the
	// command line gives "environment=kelvo.json", then "load=a.pdb".
	list.push_back("environment=kelvo.json");
	for (int i = 1; i < argc; i++)
	{
		list.push_back(argv[i]);
	}
	return list;
}

void DrovWindow::setup(int argc, char **argv)
{
	windowSetup();
	set_progress_bar_requester(&DrovWindow::requestProgressBar);

	// The lists' tools button runs its commands through this window.
	tools_button::setMaker([](Scene *scene) -> Renderable * {
		// The host is read when the button makes its scene, not during setup. The cast gives null
		// for a host that does not implement Counts.
		Toolkit *tools = new Toolkit(scene, dynamic_cast<Toolkit::Counts *>(_host));
		tools->setReturnTag("tools");
		return tools;
	});
	progress_bar::setRequest(&DrovWindow::requestProgressBar);

	_mainMenu = new MainMenu();
	Window::setCurrentScene(_mainMenu, true);

	// The project chooser takes the loading view's place when the program
	// runs as the platform's application; the first tick shows it.
	if (getenv("MAC_NATIVE_APP") != nullptr)
	{
		Window::_next = new ProjectMenu(_mainMenu);
	}
	else
	{
		ProgressView *view = new ProgressView(_mainMenu);
		view->attachToEnvironment();
		view->show();
		Window::_next = view;
	}

	if (_host == nullptr)
	{
		throw std::runtime_error("The program has no environment to run "
		                         "commands on");
	}
	_dictator = new Dictator(_host);
	_dictator->setQuit([] { Window::requestQuit(); });
	_dictator->setArgs(commandList(argc, argv));
	_dictator->setup();
	// Started last, because the first command may run at once and ask for a progress bar, which
	// needs the requesters set above.
	_dictator->start();
}

void DrovWindow::addJob(std::string command)
{
	// Before setup and after stopCommands there is no interpreter, and the command is dropped.
	if (_dictator != nullptr)
	{
		_dictator->addArg(command);
	}
}

void DrovWindow::requestProgressBar(int ticks, std::string text)
{
	DrovWindow *w = dynamic_cast<DrovWindow *>(Window::_myWindow);
	if (w == nullptr)
	{
		return;
	}
	// The job runs after this call has returned, so it holds copies of the number and the text.
	w->addMainThreadJob([w, ticks, text] { w->prepareProgressBar(ticks, text); });
}

void DrovWindow::requestProgressBarRemoval(ProgressBar *bar)
{
	DrovWindow *w = dynamic_cast<DrovWindow *>(Window::_myWindow);
	if (w == nullptr)
	{
		return;
	}
	w->addMainThreadJob([w, bar] { w->removeProgressBar(bar); });
}

void DrovWindow::requestRedraw()
{
	Window *w = Window::_myWindow;
	if (w == nullptr)
	{
		return;
	}
	w->addMainThreadJob([]
	{
		// Looked up when the job runs, since the scene may have changed after the request.
		if (Window::_current != nullptr)
		{
			Window::_current->setViewChanged();
		}
	});
}

void DrovWindow::showProblem(std::string message)
{
	DrovWindow *w = dynamic_cast<DrovWindow *>(Window::_myWindow);
	if (w == nullptr)
	{
		return;
	}
	w->addMainThreadJob([w, message]
	{
		if (w->_mainMenu != nullptr)
		{
			w->_mainMenu->setModal(new BadChoice(w->_mainMenu, message));
		}
	});
}

void DrovWindow::prepareProgressBar(int ticks, std::string text)
{
	// Called without an argument it removes whatever bar is there, which keeps the window to one
	// at a time.
	removeProgressBar();

	ProgressBar *bar = new ProgressBar(text);
	Progressor::setProgressResponder(bar);
	_progressBar = bar;
	addObject(bar);
	bar->setMaxTicks(ticks);
	if (Window::_current != nullptr)
	{
		Window::_current->setViewChanged();
	}
}

void DrovWindow::removeProgressBar(ProgressBar *only)
{
	// The given pointer is only compared, never followed, so a late request for a bar already
	// replaced does nothing.
	if (_progressBar == nullptr || (only != nullptr && only != _progressBar))
	{
		return;
	}
	removeObject(_progressBar);
	if (Progressor::progressResponder() ==
	    static_cast<Responder<Progressor> *>(_progressBar))
	{
		Progressor::setProgressResponder(nullptr);
	}
	Window::setDelete(_progressBar);
	_progressBar = nullptr;
	if (Window::_current != nullptr)
	{
		Window::_current->setViewChanged();
	}
}
