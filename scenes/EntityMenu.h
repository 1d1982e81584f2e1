// The paged list of the project's protein entities: "Add entity", then
// one line per entity with its model count, and the tools button once an
// entity exists. It watches the model manager: a change there (from any
// thread) only asks for a refresh, made on the main thread at the next
// frame. Main thread only, except respond().
#ifndef KELVO_SCENES_ENTITYMENU_H
#define KELVO_SCENES_ENTITYMENU_H

#include "core/entities/Manager.h"
#include "toolkit/ListView.h"
#include "toolkit/Responder.h"

class Model;
class PolymerEntity;
class PolymerEntityManager;

// Besides the models it watches the entities: automatic modelling stores
// the models before the entities claim them, so the counts change after
// the last model notification.
class EntityMenu : public ListView, public Responder<Manager<Model> >,
                   public Responder<Manager<PolymerEntity> >
{
public:
	EntityMenu(Scene *parent);
	virtual ~EntityMenu();

	// Either manager changed (any thread): a refresh at the next frame.

	virtual void setup();
	virtual void refresh();
	virtual void buttonPressed(std::string tag, Button *button);
	virtual size_t lineCount();
	// Automatic modelling changes the models and entities on the command
	// thread under the model manager's mutex.
	virtual std::mutex *itemsMutex();
	virtual std::string busyText();
	virtual Renderable *getLine(int i);
	virtual void respond();

	void addToolkit();
private:
	PolymerEntityManager *_manager = nullptr;
};

#endif
