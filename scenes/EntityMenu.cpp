/*
 * Lists the protein entities and keeps the list in step with two managers. The constructor
 * registers with both, and a notification from either reaches respond(), which requests a refresh.
 * The lines come from lineCount() and getLine(), read straight from the entity manager, so no copy
 * has to be kept up to date.
 */
#include "scenes/EntityMenu.h"

#include <iterator>

#include "core/entities/EntityManager.h"
#include "core/entities/ModelManager.h"
#include "core/files/Environment.h"
#include "scenes/AddEntity.h"
#include "scenes/EntityFromSequence.h"
#include "scenes/ToolsButton.h"
#include "toolkit/Box.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"

EntityMenu::EntityMenu(Scene *parent) : ListView(parent)
{
	Environment &env = Environment::environment();
	_manager = &env.entityManager()->polymerEntityManager();
	// Being a responder of two kinds, the menu needs the casts to name the base meant on each
	// side. Both registrations are undone in the destructor, so that neither manager is left with
	// a pointer to a menu that is gone.
	static_cast<Manager<Model> *>(env.modelManager())
	->setResponder(static_cast<Responder<Manager<Model> > *>(this));
	static_cast<Manager<PolymerEntity> *>(_manager)
	->setResponder(static_cast<Responder<Manager<PolymerEntity> > *>(this));
}

EntityMenu::~EntityMenu()
{
	Responder<Manager<Model> >::detachFromSenders();
	Responder<Manager<PolymerEntity> >::detachFromSenders();
}

void EntityMenu::setup()
{
	addTitle("Protein entities");
	ListView::setup();
}

void EntityMenu::refresh()
{
	ListView::refresh();
	addToolkit();
}

void EntityMenu::addToolkit()
{
	if (_manager->objectCount() == 0)
	{
		return;
	}
	Renderable *tools = tools_button::make(this);
	if (tools != nullptr)
	{
		addTempObject(tools);
	}
}

std::mutex *EntityMenu::itemsMutex()
{
	return &Environment::environment().modelManager()->mutex();
}

std::string EntityMenu::busyText()
{
	return "Busy modifying models, please wait";
}

size_t EntityMenu::lineCount()
{
	return _manager->objectCount() + 1;
}

Renderable *EntityMenu::getLine(int i)
{
	if (i == 0)
	{
		TextButton *add = new TextButton("Add entity", this, false, Font::Thin);
		add->setReturnTag("add_entity");
		return add;
	}

	auto it = _manager->objects().begin();
	std::advance(it, i - 1);
	PolymerEntity &entity = *it;

	Box *line = new Box();
	TextButton *name = new TextButton(entity.name(), this, false, Font::Thin);
	name->setReturnTag("entity_" + entity.name());
	name->setLeft(0, 0);
	line->addObject(name);

	Text *models = new Text(std::to_string(entity.models().size()) +
	                        " models", Font::Thin);
	models->setRight(0.6, 0);
	line->addObject(models);
	return line;
}

void EntityMenu::respond()
{
	requestRefresh();
}

void EntityMenu::buttonPressed(std::string tag, Button *button)
{
	if (tag.rfind("entity_", 0) == 0)
	{
		// The tag carries the entity's name, not a pointer, so it is looked up afresh; a name no
		// longer known opens nothing.
		PolymerEntity *entity = _manager->entity(Button::tagEnd(tag, "entity_"));
		if (entity != nullptr)
		{
			(new AddEntity(this, entity))->show();
		}
	}
	else if (tag == "add_entity")
	{
		(new EntityFromSequence(this))->show();
	}
	ListView::buttonPressed(tag, button);
}
