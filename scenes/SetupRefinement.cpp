/*
 * Turns one model into a running refinement. Pressing "create" checks that the model names a data
 * file, prepares a refinement and hands it, with a fresh running flag, to a watching scene; a
 * runtime_error on that path becomes a dialog instead. The refinement made at construction is
 * replaced by each successful preparation, and _obj is kept pointing at whichever one is held.
 */
#include "scenes/SetupRefinement.h"

#include "core/entities/Model.h"
#include "refinement/Refinement.h"
#include "scenes/WatchRefinement.h"
#include "scenes/edition.h"
#include "toolkit/BadChoice.h"
#include "toolkit/Text.h"

#include <stdexcept>

SetupRefinement::SetupRefinement(Scene *parent, Model &model)
: Scene(parent), AddObject<Refinement>(parent), _model(model)
{
	_refinement = std::make_shared<Refinement>();
	_refinement->setModel(&_model);
	_obj = _refinement.get();
}

SetupRefinement::~SetupRefinement()
{
	// The refinement is shared with any watching scene, which joins its
	// thread before letting go; the base must not delete it.
	_obj = nullptr;
}

void SetupRefinement::setup()
{
	addTitle("Refinement: " + _model.name());

	Text *label = new Text("Data file:", Font::Thin);
	label->setLeft(0.2, 0.3);
	addObject(label);

	const std::string file = _model.dataFile();
	Text *name = new Text(file.empty() ? "(not assigned)" : file, Font::Thin);
	name->setRight(0.8, 0.3);
	addObject(name);

	AddObject<Refinement>::setup();
}

void SetupRefinement::checkValues()
{
	if (_model.dataFile().empty())
	{
		throw std::runtime_error("No data file provided by Model.");
	}
}

void SetupRefinement::prepareRefinement()
{
	// Refused before anything is built, so the running refinement keeps its flag and running()
	// goes on reporting it.
	if (running())
	{
		throw std::runtime_error("The refinement of this model is still running.");
	}
	// Each run gets a refinement of its own: preparing one twice would
	// refine every instance twice over.
	auto refinement = std::make_shared<Refinement>();
	refinement->setModel(&_model);
	refinement->loadDiffraction(_model.dataFile());
	refinement->setup();
	// The members change only after loading and setup have returned, so an exception from either
	// leaves the previous refinement, _obj and flag in place.
	_refinement = refinement;
	_obj = _refinement.get();
	_running = std::make_shared<std::atomic<bool>>(false);

	if (edition_hooks().watchRefinement)
	{
		edition_hooks().watchRefinement(this, _refinement, _running);
		return;
	}
	WatchRefinement *watch = new WatchRefinement(this, _refinement, _running);
	watch->show();
	watch->start();
}

void SetupRefinement::buttonPressed(std::string tag, Button *button)
{
	if (tag == "create")
	{
		try
		{
			checkValues();
			prepareRefinement();
		}
		catch (const std::runtime_error &err)
		{
			setModal(new BadChoice(this, err.what()));
		}
	}
	AddObject<Refinement>::buttonPressed(tag, button);
}
