#include "display/DisplayUnit.h"

#include <stdexcept>

#include "core/atoms/AtomContent.h"
#include "core/atoms/AtomGroup.h"
#include "core/data/VisualPreferences.h"
#include "core/entities/Entity.h"
#include "core/entities/Model.h"
#include "display/Display.h"
#include "display/GuiAtom.h"
#include "display/GuiBalls.h"
#include "maps/ArbitraryMap.h"

DisplayUnit::~DisplayUnit()
{
	deleteOwnedMap();
	removeAtomDrawing();
	releaseModel();
}

void DisplayUnit::releaseModel()
{
	if (model == nullptr)
	{
		return;
	}
	// A refinement started on these atoms must not outlive them; while
	// others hold the model its atoms stay, and so may the refinement.
	AtomGroup *group = model->currentAtoms();
	if (group != nullptr && model->loadCount() == 1)
	{
		group->cancelRefinement();
		group->cleanupRefinement();
	}
	if (atoms == group)
	{
		atoms = nullptr;
	}
	model->unload();
	model = nullptr;
}

void DisplayUnit::removeAtomDrawing()
{
	if (guiAtoms == nullptr)
	{
		return;
	}
	// The watcher goes first: it writes into the balls being taken away.
	guiAtoms->stop();
	if (display != nullptr)
	{
		GuiBalls *balls = guiAtoms->balls();
		if (balls->view() == display)
		{
			display->removeResponder(balls);
		}
		display->removeObject(guiAtoms);
	}
	delete guiAtoms;
	guiAtoms = nullptr;
}

void DisplayUnit::deleteOwnedMap()
{
	if (ownsMap)
	{
		delete map;
	}
	map = nullptr;
	ownsMap = false;
}

void DisplayUnit::loadAtoms(AtomGroup *group, Entity *ent)
{
	removeAtomDrawing();
	atoms = group;
	entity = ent;
}

void DisplayUnit::displayAtoms(bool disableBalls, bool disableRibbon)
{
	if (atoms == nullptr)
	{
		throw std::runtime_error("No atoms to display");
	}
	removeAtomDrawing();

	guiAtoms = new GuiAtom();
	guiAtoms->watchAtoms(atoms);
	guiAtoms->checkAtoms();
	guiAtoms->setDisableBalls(disableBalls);
	guiAtoms->setDisableRibbon(disableRibbon);
	guiAtoms->startBackgroundWatch();
	guiAtoms->balls()->setDisplay(display);
	setVisuals();

	if (display != nullptr)
	{
		display->addObject(guiAtoms);
		display->addIndexResponder(guiAtoms->balls());
		display->registerPosition(atoms->initialCentre());
	}
}

void DisplayUnit::loadModel(Model *m)
{
	// A failed load throws before anything of the unit has changed.
	m->load(Model::Full);
	// The old drawing watches the old model's atoms: it goes first.
	removeAtomDrawing();
	releaseModel();
	model = m;
	atoms = m->currentAtoms();
	entity = nullptr;
	displayAtoms(false, false);
}

void DisplayUnit::setVisuals()
{
	if (guiAtoms == nullptr)
	{
		return;
	}
	if (entity != nullptr)
	{
		guiAtoms->applyVisuals(&entity->visualPreferences(), nullptr);
		return;
	}
	VisualPreferences defaults;
	guiAtoms->applyVisuals(&defaults, nullptr);
}

void DisplayUnit::setMultiBondMode(bool on)
{
	if (guiAtoms != nullptr)
	{
		guiAtoms->setMultiBond(on);
	}
}

void DisplayUnit::stopGui()
{
	removeAtomDrawing();
}

void DisplayUnit::loadReflections(Diffraction *data)
{
	diffraction = data;
}

void DisplayUnit::densityFromMap(ArbitraryMap *m)
{
	deleteOwnedMap();
	map = m;
}

void DisplayUnit::makeMapFromDiffraction()
{
	deleteOwnedMap();
	if (diffraction == nullptr)
	{
		return;
	}
	ArbitraryMap *made = new ArbitraryMap(*diffraction);
	try
	{
		made->setupFromDiffraction();
	}
	catch (...)
	{
		delete made;
		throw;
	}
	map = made;
	ownsMap = true;
}

void DisplayUnit::displayDensityFromAtoms()
{
	deleteOwnedMap();
}

void DisplayUnit::refreshDensity(AtomMap *, bool)
{
}

void DisplayUnit::tear(AtomMap *)
{
}

void DisplayUnit::resetDensityMap()
{
	deleteOwnedMap();
}
