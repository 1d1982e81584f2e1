/*
 * Lists the models held by the model manager and acts on them through button tags that carry the
 * model's name. A line is built from the manager's current contents, and a pressed button looks
 * its model up again by name instead of keeping a pointer. The eye leads to refineModel(), whose
 * failures are shown as a message over the menu.
 */
#include "scenes/ModelMenu.h"

#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "core/entities/ModelManager.h"
#include "core/files/Environment.h"
#include "core/utils/FileReader.h"
#include "display/Display.h"
#include "display/DisplayUnit.h"
#include "maps/ArbitraryMap.h"
#include "scenes/AddModel.h"
#include "scenes/ToolsButton.h"
#include "toolkit/BadChoice.h"
#include "toolkit/Box.h"
#include "toolkit/ImageButton.h"
#include "toolkit/TextButton.h"

ModelMenu::ModelMenu(Scene *parent) : ListView(parent)
{
	_manager = Environment::environment().modelManager();
	static_cast<Manager<Model> *>(_manager)
	->setResponder(static_cast<Responder<Manager<Model> > *>(this));
}

ModelMenu::~ModelMenu()
{
	// The manager outlives the menu and would otherwise still call respond() on it.
	Responder<Manager<Model> >::detachFromSenders();
}

void ModelMenu::setup()
{
	addTitle("Model menu");
	ListView::setup();
}

void ModelMenu::refresh()
{
	ListView::refresh();
	addAutomodelButton();
}

void ModelMenu::addAutomodelButton()
{
	if (Environment::entityCount() == 0)
	{
		return;
	}
	Renderable *tools = tools_button::make(this);
	// There may be no tools button to show; the menu then goes without.
	if (tools != nullptr)
	{
		addTempObject(tools);
	}
}

std::mutex *ModelMenu::itemsMutex()
{
	return &Environment::environment().modelManager()->mutex();
}

std::string ModelMenu::busyText()
{
	return "Busy modifying models, please wait";
}

size_t ModelMenu::lineCount()
{
	return _manager->objectCount() + 1;
}

Renderable *ModelMenu::getLine(int i)
{
	if (i >= (int)_manager->objectCount())
	{
		TextButton *add = new TextButton("Add model...", this, false,
		                                 Font::Thin);
		add->setReturnTag("add");
		return add;
	}

	Model *model = _manager->object(i);
	Box *line = new Box();
	TextButton *name = new TextButton(model->name(), this, false, Font::Thin);
	name->setReturnTag("model_" + model->name());
	name->setLeft(0, 0);
	line->addObject(name);

	ImageButton *eye = new ImageButton("assets/images/eye.png", this);
	eye->setReturnTag("refine_" + model->name());
	eye->resize(0.06);
	eye->setRight(0.6, 0);
	line->addObject(eye);
	return line;
}

void ModelMenu::respond()
{
	requestRefresh();
}

Display *ModelMenu::refineModel(std::string name)
{
	// Names are looked up in lower case, here and in buttonPressed(), so the error below shows the
	// lowered name.
	to_lower(name);
	Model *model = _manager->model(name);
	if (model == nullptr)
	{
		throw std::runtime_error("No model named " + name);
	}

	// A failed attempt frees what it made: the display, its unit and with
	// it the unit's load of the model.
	std::unique_ptr<Display> display(new Display(this));
	DisplayUnit *unit = new DisplayUnit();
	unit->display = display.get();
	display->addDisplayUnit(unit);
	unit->loadModel(model);
	display->tieButton();

	std::unique_ptr<ArbitraryMap> map(new ArbitraryMap(model->dataFile()));
	// An empty map is dropped and the atoms are shown without density.
	if (map->nn() > 0)
	{
		unit->densityFromMap(map.get());
		// Ownership moves only after densityFromMap() has returned: if it throws, the local
		// pointer still frees the map; afterwards the unit does.
		unit->ownsMap = true;
		map.release();
	}
	Display *shown = display.release();
	shown->show();
	return shown;
}

void ModelMenu::buttonPressed(std::string tag, Button *button)
{
	ListView::buttonPressed(tag, button);

	if (tag == "add")
	{
		(new AddModel(this))->show();
	}
	else if (tag.rfind("model_", 0) == 0)
	{
		std::string name = Button::tagEnd(tag, "model_");
		to_lower(name);
		Model *model = _manager->model(name);
		// The model may have gone since the line was drawn; the press is then ignored.
		if (model != nullptr)
		{
			(new AddModel(this, model))->show();
		}
	}
	else if (tag.rfind("refine_", 0) == 0)
	{
		std::cout << "Refine model" << std::endl;
		try
		{
			// tagEnd() strips the prefix, so "refine_abc" asks for model "abc".
			refineModel(Button::tagEnd(tag, "refine_"));
		}
		catch (const std::runtime_error &err)
		{
			setModal(new BadChoice(this, err.what()));
		}
	}
}
