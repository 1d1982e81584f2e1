#include "app/DrovWindow.h"

#include <SDL2/SDL.h>

#include "toolkit/Scene.h"

namespace
{
	// Stands in for the main menu until it exists.
	class FirstScene : public Scene
	{
	public:
		FirstScene() : Scene(nullptr) {}
		virtual void setup() {}
	};
}

DrovWindow::DrovWindow() : Window()
{
}

DrovWindow::~DrovWindow()
{
}

void DrovWindow::extraWindowFlags(unsigned int &flags)
{
	flags |= SDL_WINDOW_RESIZABLE;
}

void DrovWindow::mainThreadActivities()
{
	doJobs();
}

std::vector<std::string> DrovWindow::commandList(int argc, char **argv)
{
	std::vector<std::string> list;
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

	_mainMenu = new FirstScene();
	Window::setCurrentScene(_mainMenu, true);

	_commands = commandList(argc, argv);
}
