/*
 * Builds, replaces and takes down the drawings of one unit: atoms, reflections and a density
 * surface. The load and show calls remove the matching old drawing first, then create the new one,
 * fill it and add it to the display if one is set; without a display the drawings are still made.
 * The removal helpers return early or do no harm when there is nothing to remove, so the
 * destructor and the loaders can call them in any state. Atom drawings run a watch thread that
 * reads the atoms, so they go before the model is unloaded.
 */
#include "display/DisplayUnit.h"

#include <algorithm>
#include <stdexcept>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomContent.h"
#include "core/atoms/AtomGroup.h"
#include "core/data/VisualPreferences.h"
#include "core/entities/Entity.h"
#include "core/entities/Model.h"
#include "display/Display.h"
#include "display/GuiAtom.h"
#include "display/GuiBalls.h"
#include "display/GuiDensity.h"
#include "display/GuiRefls.h"
#include "maps/ArbitraryMap.h"

DisplayUnit::~DisplayUnit()
{
	deleteOwnedMap();
	removeDensity();
	removeReflections();
	removeAtomDrawing();
	releaseModel();
}

// Gives back the one load this unit holds and clears the pointer, so a second call does nothing.
void DisplayUnit::releaseModel()
{
	if (model == nullptr)
	{
		return;
	}
	// A refinement started on these atoms must not outlive them; while
	// others hold the model its atoms stay, and so may the refinement.
	AtomGroup *group = model->currentAtoms();
	// A count of 1 means that only this unit's load is left and the unload below is the last; at 2
	// another holder still needs the atoms.
	if (group != nullptr && model->loadCount() == 1)
	{
		group->cancelRefinement();
		group->cleanupRefinement();
	}
	// loadAtoms may have put another group here since the model was loaded; that one is kept.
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
		// The balls belong to guiAtoms and are deleted with it, so they leave the display's
		// responders while they still exist.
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
	// A borrowed map is only forgotten; its owner deletes it.
	map = nullptr;
	ownsMap = false;
}

// A model loaded earlier stays loaded until the next loadModel or the destructor.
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
	// The atom list is filled on this thread before the watch thread starts, because that thread
	// walks it without a lock.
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
		glm::vec3 centre = atoms->initialCentre();
		display->registerPosition(centre);
		// The radius reaches from the centre to the farthest initial position. With the centre 80
		// away, a radius of 20 needs about 73 and the camera stays; 30 needs about 110 and moves
		// it back by about 30.
		float radius = 0;
		for (Atom *a : atoms->atomVector())
		{
			radius = std::max(radius, glm::length(a->initialPosition() - centre));
		}
		display->showWhole(centre, radius);
	}
}

void DisplayUnit::loadModel(Model *m)
{
	// A failed load throws before anything of the unit has changed.
	m->load(Model::Full);
	// The old drawing watches the old model's atoms: it goes first.
	removeAtomDrawing();
	// This clears atoms if they were the old model's, so the new group is set only afterwards.
	releaseModel();
	model = m;
	atoms = m->currentAtoms();
	// Without an entity setVisuals falls back on default preferences.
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

void DisplayUnit::removeReflections()
{
	if (guiRefls == nullptr)
	{
		return;
	}
	if (display != nullptr)
	{
		display->removeObject(guiRefls);
	}
	delete guiRefls;
	guiRefls = nullptr;
}

void DisplayUnit::loadReflections(Diffraction *data)
{
	removeReflections();
	guiRefls = new GuiRefls();
	guiRefls->populateFromDiffraction(data);
	// Kept for makeMapFromDiffraction; the unit does not delete it.
	diffraction = data;
	if (display != nullptr)
	{
		display->addObject(guiRefls);
	}
}

void DisplayUnit::removeDensity()
{
	if (guiDensity == nullptr)
	{
		return;
	}
	if (display != nullptr)
	{
		display->removeObject(guiDensity);
	}
	delete guiDensity;
	guiDensity = nullptr;
}

// Overwrites guiDensity, so callers make sure first that there is no surface; an old one would be
// lost while still in the display.
void DisplayUnit::addDensity()
{
	guiDensity = new GuiDensity();
	if (display != nullptr)
	{
		display->addObject(guiDensity);
	}
}

void DisplayUnit::ensureDensity()
{
	if (guiDensity == nullptr)
	{
		addDensity();
		guiDensity->setAtomGroup(atoms);
	}
}

void DisplayUnit::densityFromMap(ArbitraryMap *m)
{
	// The unit's own map shown again stays the unit's.
	const bool keep = ownsMap && m == map && m != nullptr;
	// Deleting the unit's own map here when it is passed in again would leave populateFromMap
	// reading freed memory.
	if (!keep)
	{
		deleteOwnedMap();
	}
	removeDensity();
	map = m;
	ownsMap = keep;
	addDensity();
	guiDensity->populateFromMap(m);
}

void DisplayUnit::makeMapFromDiffraction()
{
	deleteOwnedMap();
	removeDensity();
	if (diffraction == nullptr)
	{
		return;
	}
	// The map stays local until its setup succeeds: if that throws, the unit is left without map
	// or surface and the caller gets the exception.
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
	addDensity();
	guiDensity->populateFromMap(made);
	if (guiRefls != nullptr)
	{
		guiRefls->setDisabled(true);
	}
}

void DisplayUnit::displayDensityFromAtoms()
{
	deleteOwnedMap();
	removeDensity();
	addDensity();
	guiDensity->setAtomGroup(atoms);
}

void DisplayUnit::refreshDensity(AtomMap *m, bool twoSided)
{
	// An existing surface is reused rather than rebuilt, which keeps a map torn off earlier in
	// effect.
	ensureDensity();
	guiDensity->fromAtomMap(m, twoSided);
}

void DisplayUnit::tear(AtomMap *m)
{
	ensureDensity();
	guiDensity->tear(m);
}

void DisplayUnit::resetDensityMap()
{
	deleteOwnedMap();
	removeDensity();
}
