/*
 * Builds a form of labelled rows whose buttons report to buttonPressed() by tag. The model itself
 * holds the state: handlers change it, and refreshInfo() copies its values back into the widgets.
 * A file choice takes two steps, since the press only opens the file list and the answer arrives
 * later in sendObject(), which uses the remembered tag to pick the field. create() stores the new
 * model and then makes its polymers and checks references, while edits to a stored model act on it
 * directly and are passed on when the user goes back.
 */
#include "scenes/AddModel.h"

#include <iostream>
#include <stdexcept>

#include "core/entities/EntityManager.h"
#include "core/entities/ModelManager.h"
#include "core/entities/automodel.h"
#include "core/files/Environment.h"
#include "scenes/ChainAssignment.h"
#include "scenes/ModelMetadataView.h"
#include "toolkit/BadChoice.h"
#include "toolkit/ImageButton.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"
#include "toolkit/TextEntry.h"

namespace
{
	const double valueEdge = 0.8;
	const double initialY = 0.3, nameY = 0.38, chainsY = 0.46, dataY = 0.54,
	             metadataY = 0.62;

	// Takes each model by reference, so the pointers lead to the manager's own models and not to
	// copies.
	std::vector<Model *> stored_models()
	{
		std::vector<Model *> list;
		for (Model &m : ModelManager::manager()->models())
		{
			list.push_back(&m);
		}
		return list;
	}
}

AddModel::AddModel(Scene *parent)
: Scene(parent), AddObject<Model>(parent)
{
	_obj = new Model();
	_existing = false;
	_deletable = true;
}

AddModel::AddModel(Scene *parent, Model *model)
: Scene(parent), AddObject<Model>(parent)
{
	_obj = model;
	_existing = true;
	_deletable = true;
}

AddModel::~AddModel()
{
	// Runs while the form is still whole; the base destructor that frees a new model comes after
	// it.
	Responder<FileView>::detachFromSenders();
}

void AddModel::fileTextOrChoose(std::string &text, std::string fallback)
{
	if (text.empty())
	{
		text = fallback;
	}
}

// Places only the label. The value must be positioned by the caller: the arrows before this call,
// the text widgets in refreshInfo().
void AddModel::addRow(double y, std::string label, std::string hover,
                      Renderable *value)
{
	Text *t = new Text(label, Font::Thin);
	t->setLeft(0.2, y);
	if (!hover.empty())
	{
		t->addAltTag(hover);
	}
	addObject(t);
	addObject(value);
}

void AddModel::setup()
{
	addTitle(_existing ? "Model menu - edit model" : "Model menu - Add model");

	KeyValues row = _obj->metadata(nullptr);
	auto title = row.find("title");
	if (title != row.end())
	{
		Text *t = new Text(title->second.text, Font::Thin);
		t->squishToWidth(0.8);
		t->setCentre(0.5, 0.15);
		addObject(t);
	}

	_initialFileButton = new TextButton("Choose...", this, false, Font::Thin);
	_initialFileButton->setReturnTag("choose_initial_file");
	addRow(initialY, "Initialising file:",
	       "Choose best atomic model from other program\n"
	       "Used for topology and initial atom positions", _initialFileButton);

	_nameEntry = new TextEntry("Enter...", this, this);
	_nameEntry->setReturnTag("enter_name");
	addRow(nameY, "Model name:", "Unique identifier for model", _nameEntry);

	ImageButton *chains = ImageButton::arrow(-90, this);
	chains->setReturnTag("chain_assignment");
	chains->setCentre(valueEdge, chainsY);
	addRow(chainsY, "Chain assignment:", "Match each chain to an entity",
	       chains);

	_dataFileButton = new TextButton("Choose...", this, false, Font::Thin);
	_dataFileButton->setReturnTag("choose_data_file");
	addRow(dataY, "Data file:", "", _dataFileButton);

	if (_existing)
	{
		// A stored model keeps its file and its name.
		_initialFileButton->setInert(true);
		_nameEntry->setInert(true);

		ImageButton *meta = ImageButton::arrow(-90, this);
		meta->setReturnTag("metadata");
		meta->setCentre(valueEdge, metadataY);
		addRow(metadataY, "Metadata", "", meta);
	}

	// Needs the three text widgets to exist, and gives them their first real text and position.
	refreshInfo();
	AddObject<Model>::setup();
}

void AddModel::refreshInfo()
{
	// Before setup() the widgets are still null; setup() makes all three before it refreshes, so
	// testing one is enough.
	if (_nameEntry == nullptr)
	{
		return;
	}
	// A local copy takes the fallback, so "Choose..." is shown but never becomes the model's file
	// name.
	std::string data = _obj->dataFile();
	fileTextOrChoose(data, "Choose...");
	_dataFileButton->setText(data);
	// Placed again after each new text, so that the right edge stays at 0.8 whatever the length.
	_dataFileButton->setRight(valueEdge, dataY);

	std::string initial = _obj->filename();
	fileTextOrChoose(initial, "Choose...");
	_initialFileButton->setText(initial);
	_initialFileButton->setRight(valueEdge, initialY);

	std::string name = _obj->name();
	fileTextOrChoose(name, "Enter...");
	_nameEntry->setText(name);
	_nameEntry->setRight(valueEdge, nameY);
}

// The tag here is a file name, not a button's tag; _lastTag tells which field asked for it.
void AddModel::sendObject(std::string tag, void *)
{
	if (_lastTag == "choose_initial_file")
	{
		_obj->setFilename(tag);
	}
	else if (_lastTag == "choose_data_file")
	{
		_obj->setDataFile(tag);
	}
	refreshInfo();
}

void AddModel::chooseFile(File::Type types)
{
	FileView *files = new FileView(this, this, true);
	files->filterForTypes(types);
	files->show();
}

std::string AddModel::deleteQuestion()
{
	return "Delete model " + _obj->name() + " and its molecules?";
}

void AddModel::create()
{
	try
	{
		Model *stored = ModelManager::manager()->insertIfUnique(*_obj);
		// Works on the stored model, because _obj is freed with this scene.
		create_polymers(*stored);
		// The list is read after the insert, so that the check covers the new model too. A
		// runtime_error from these steps is shown and leaves the form open.
		EntityManager::manager()->checkModelsForReferences(stored_models());
	}
	catch (const std::runtime_error &err)
	{
		setModal(new BadChoice(this, err.what()));
		return;
	}
	back(0);
}

void AddModel::buttonPressed(std::string tag, Button *button)
{
	_lastTag = tag;

	if (tag == "choose_initial_file" && !_existing)
	{
		chooseFile(File::MacroAtoms);
	}
	else if (tag == "choose_data_file")
	{
		chooseFile(File::Reflections);
	}
	else if (tag == "enter_name" && !_existing)
	{
		std::cout << "Name: " << _nameEntry->_scratch << std::endl;
		_obj->setName(_nameEntry->_scratch);
		refreshInfo();
	}
	else if (tag == "chain_assignment")
	{
		// The chain scene's constructor throws when the model has no file name yet; the message is
		// shown instead of the scene.
		try
		{
			(new ChainAssignment(this, *_obj, _existing))->show();
		}
		catch (const std::runtime_error &err)
		{
			setModal(new BadChoice(this, err.what()));
		}
	}
	else if (tag == "metadata" && _existing)
	{
		(new ModelMetadataView(this, *_obj))->show();
	}
	else if (tag == "create" && !_existing)
	{
		create();
	}
	else if (tag == "yes_delete" && _existing && _deletable)
	{
		Environment::purgeModel(_obj->name());
		// The purged model must not be used again: the "back" branch tests this pointer before it
		// updates the manager.
		_obj = nullptr;
		back(0);
	}
	else if (tag == "back" && _existing && _obj != nullptr)
	{
		ModelManager::manager()->update(*_obj);
	}

	// The base asks the question for "delete"; a yes comes back to this method as "yes_delete".
	AddObject<Model>::buttonPressed(tag, button);
}
