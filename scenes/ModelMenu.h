// The paged list of the project's models: a model's name opens its form,
// its eye shows its atoms with the density of its diffraction data, and
// "Add model..." makes a new one; the tools button is there once an
// entity exists. It watches the model manager: a change there (from any
// thread) only asks for a refresh at the next frame. Main thread only,
// except respond().
#ifndef KELVO_SCENES_MODELMENU_H
#define KELVO_SCENES_MODELMENU_H

#include <string>

#include "core/entities/Manager.h"
#include "toolkit/ListView.h"
#include "toolkit/Responder.h"

class Display;
class Model;
class ModelManager;

class ModelMenu : public ListView, public Responder<Manager<Model> >
{
public:
	ModelMenu(Scene *parent);
	virtual ~ModelMenu();

	virtual void setup();
	virtual void refresh();
	virtual size_t lineCount();
	// Automatic modelling changes the models and entities on the command
	// thread under the model manager's mutex.
	virtual std::mutex *itemsMutex();
	virtual std::string busyText();
	virtual Renderable *getLine(int i);
	virtual void buttonPressed(std::string tag, Button *button);
	virtual void respond();

	void addAutomodelButton();
	// The model in a display of its own with its density; throws
	// std::runtime_error when it cannot be shown, leaving nothing behind.
	Display *refineModel(std::string name);
private:
	ModelManager *_manager = nullptr;
};

#endif
