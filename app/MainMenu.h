// The first scene and the root of every other: the title, the file menu
// (save the state file, options), four pictures that open the loaded
// files, the protein entities, the models and the metadata, and the
// datasets. Main thread.
#ifndef KELVO_APP_MAINMENU_H
#define KELVO_APP_MAINMENU_H

#include "toolkit/Scene.h"

class MainMenu : public Scene
{
public:
	MainMenu();

	virtual void setup();
	virtual void buttonPressed(std::string tag, Button *button);
private:
	void openPicture(std::string image, std::string tag, double size,
	                 double x, double y, std::string caption);
	// Scenes that later parts of the program provide.
	// Asks first when the state file may hold what this save would lose.
	void save(bool overwrite);
};

#endif
