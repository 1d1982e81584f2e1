/*
 * Shows atoms, reflections or density through one display unit and switches between them by button
 * tags. Atoms given before setup wait in _pending and are loaded there; loadAtoms stops the old
 * drawing before replacing the group, then builds and starts a new one. loadDiffraction adds the
 * wedge and Fourier buttons, and _showingRefls records whether the cloud or its map is up, which
 * decides what the next Fourier press does. Tags without a branch of their own go on to the base
 * view.
 */
#include "earlier/Display.h"

#include "core/atoms/AtomGroup.h"
#include "core/data/VisualPreferences.h"
#include "display/DisplayUnit.h"
#include "display/GuiAtom.h"
#include "display/GuiRefls.h"
#include "maps/Diffraction.h"
#include "toolkit/ImageButton.h"
#include "toolkit/TextButton.h"

namespace earlier
{

Display::Display(Scene *parent)
: Scene(parent), Mouse2D(parent), ::Display(parent)
{
	_unit = new DisplayUnit();
	_unit->display = this;
	addDisplayUnit(_unit);
}

Display::~Display()
{
	// The watch thread reads the atoms: it ends before they go.
	stopGui();
	// The unit must not keep pointers to a group deleted just below or to data released with
	// _keptData after this body.
	_unit->atoms = nullptr;
	_unit->diffraction = nullptr;
	if (_ownsAtoms)
	{
		delete _atoms;
	}
	_atoms = nullptr;
}

void Display::keep(Diffraction *data)
{
	_keptData.reset(data);
}

void Display::keep(AtomGroup *group)
{
	_ownsAtoms = true;
	_pending = group;
}

void Display::setup()
{
	if (_pending != nullptr && _atoms == nullptr)
	{
		loadAtoms(_pending);
		_pending = nullptr;
	}
	::Display::setup();
}

void Display::loadAtoms(AtomGroup *group)
{
	_unit->stopGui();
	// Reloading the same group must not delete it, as it is used again right below.
	if (_ownsAtoms && _atoms != group)
	{
		delete _atoms;
	}
	_atoms = group;
	_unit->loadAtoms(group, nullptr);
	// A null group just clears the view and leaves _firstView as it was, so it does not use up the
	// long first camera move.
	if (group == nullptr)
	{
		return;
	}

	GuiAtom *drawing = new GuiAtom();
	drawing->watchAtoms(group);
	drawing->checkAtoms();
	drawing->setDisableBalls(false);
	drawing->setDisableRibbon(false);
	drawing->startBackgroundWatch();
	_unit->guiAtoms = drawing;

	VisualPreferences prefs;
	prefs.setShowsCAlpha(false);
	drawing->applyVisuals(&prefs, nullptr);

	_unit->displayDensityFromAtoms();

	glm::vec3 centre = group->initialCentre();
	shiftToCentre(centre, _firstView ? 240.f : 0.f);
	_firstView = false;

	addObject(drawing);
	if (_ownsAtoms)
	{
		tieButton();
	}
}

void Display::loadDiffraction(Diffraction *data)
{
	_unit->loadReflections(data);
	shiftToCentre(glm::vec3(0.f), 10);
	wedgeButtons();
	_showingRefls = true;
}

void Display::densityFromMap(ArbitraryMap *map)
{
	_unit->densityFromMap(map);
}

void Display::makeMapFromDiffraction()
{
	_unit->makeMapFromDiffraction();
	_showingRefls = false;
}

void Display::resetDensityMap()
{
	_unit->resetDensityMap();
}

void Display::setMultiBondMode(bool on)
{
	_unit->setMultiBondMode(on);
}

void Display::stop()
{
	_unit->stopGui();
}

Renderable *Display::imageButton(const std::string &image,
                                 const std::string &tag,
                                 double scale, double x, double y)
{
	ImageButton *b = new ImageButton(image, this);
	b->setReturnTag(tag);
	b->resize(scale);
	b->setCentre(x, y);
	addObject(b);
	return b;
}

void Display::wedgeButtons()
{
	if (_halfWedge != nullptr)
	{
		return;
	}
	_halfWedge = imageButton("assets/images/orange.png", "half_wedge",
	                         0.16, 0.9, 0.1);
	_fullWedge = imageButton("assets/images/lemon.png", "full_wedge",
	                         0.16, 0.9, 0.1);
	// Both buttons share one spot, so just one may be enabled; half wedge is offered first.
	_fullWedge->setDisabled(true);
	fftButton();
}

void Display::fftButton()
{
	if (_fft != nullptr)
	{
		return;
	}
	TextButton *b = new TextButton("Fourier", this);
	b->setReturnTag("fft");
	b->setRight(0.95, 0.25);
	addObject(b);
	_fft = b;
}

void Display::mechanicsButton()
{
	if (_mechanics == nullptr)
	{
		_mechanics = imageButton("assets/images/torsion.png", "mechanics",
		                         0.1, 0.94, 0.24);
	}
}

void Display::densityButton()
{
	if (_density == nullptr)
	{
		_density = imageButton("assets/images/density.png", "density",
		                       0.15, 0.94, 0.12);
	}
}

void Display::buttonPressed(std::string tag, Button *button)
{
	if (tag == "back" && _atoms != nullptr)
	{
		// Watching ends before refinement is cancelled, and with no return here the base view
		// still handles the tag.
		_unit->stopGui();
		_atoms->cancelRefinement();
	}
	if (tag == "fft")
	{
		if (_showingRefls)
		{
			makeMapFromDiffraction();
		}
		else
		{
			resetDensityMap();
			if (_unit->guiRefls != nullptr)
			{
				_unit->guiRefls->setDisabled(false);
			}
			_showingRefls = true;
		}
		return;
	}
	if (tag == "half_wedge" || tag == "full_wedge")
	{
		// Pressing one hides it and uncovers the other: half_wedge sets slice 1 and full_wedge
		// sets slice -1.
		const bool half = (tag == "half_wedge");
		_halfWedge->setDisabled(half);
		_fullWedge->setDisabled(!half);
		if (_unit->guiRefls != nullptr)
		{
			_unit->guiRefls->setSlice(half ? 1 : -1);
		}
		return;
	}
	if (tag == "mechanics")
	{
		if (_atoms != nullptr)
		{
			_atoms->writeToFile("tmp.pdb");
		}
		return;
	}
	if (tag == "recalculate")
	{
		if (_atoms != nullptr)
		{
			_atoms->recalculate();
		}
		mechanicsButton();
		if (button != nullptr)
		{
			removeObject(button);
			// The button may still be running the click that led here, so its deletion is
			// deferred.
			deleteLater(button);
		}
		TextButton *b = new TextButton("Refine model positions", this);
		b->setReturnTag("refine_positions");
		b->resize(0.8);
		b->setCentre(0.5, 0.85);
		addObject(b);
		return;
	}
	::Display::buttonPressed(tag, button);
}

// Scene and Mouse2D are virtual bases, so this most derived class has to construct them itself;
// what Display's own initialisers pass to them is ignored here.
SandboxView::SandboxView(Scene *parent)
: Scene(parent), Mouse2D(parent), Display(parent)
{
}

}
