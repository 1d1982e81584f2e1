#include "display/Display.h"

#include "core/atoms/AtomGroup.h"
#include "display/DisplayUnit.h"
#include "display/GuiAtom.h"

#include <cmath>
#include "toolkit/FloatingText.h"
#include "toolkit/TextButton.h"

Display::Display(Scene *parent)
: Scene(parent), Mouse2D(parent), Mouse3D(parent),
  HasResponder<Responder<Display> >(), IndexResponseView(parent)
{
	_slabbing = true;
	_farSlab = 80;
	// Frames are drawn when something changed: the units' drawings say
	// when their atoms moved, the camera when the mouse turned it
	// (doThings).
	setAlwaysRender(false);
	shiftToCentre(glm::vec3(0.f), 80);
}

void Display::doThings()
{
	Mouse3D::doThings();
	// Turns and moves the mouse asked for since the last frame.
	updateCamera();
	// Objects added or taken away (by derived scenes too) are drawn.
	if (objectCount() != _objectsDrawn)
	{
		_objectsDrawn = objectCount();
		_viewChanged = true;
	}
	for (DisplayUnit *unit : _units)
	{
		if (unit->guiAtoms != nullptr && unit->guiAtoms->needsDrawing())
		{
			_viewChanged = true;
		}
	}
}

void Display::showWhole(glm::vec3 const &centre, float radius)
{
	// The sphere fits the window's height (its narrower side) with a margin.
	const float halfHeight = glm::radians(17.5f);
	float needed = 1.1f * radius / std::sin(halfHeight);
	glm::vec4 eye = modelMatrix() * glm::vec4(centre, 1.f);
	float distance = -eye.z;
	if (needed > distance)
	{
		shiftToCentre(centre, needed - distance);
	}
}

Display::~Display()
{
	// Units may share atoms: every watch thread ends before any unit frees
	// what another one's thread still reads.
	stopGui();
	finishRefinements();
	for (DisplayUnit *unit : _units)
	{
		delete unit;
	}
	_units.clear();
	removeLabel();
}

void Display::finishRefinements()
{
	for (DisplayUnit *unit : _units)
	{
		if (unit->atoms != nullptr && _refined.count(unit->atoms))
		{
			unit->atoms->cancelRefinement();
			unit->atoms->cleanupRefinement();
		}
	}
	_refined.clear();
}

void Display::setup()
{
	// The index target makes the balls pickable.
	IndexResponseView::setup();
	if (_postProcessing)
	{
		preparePingPongBuffers();
	}
}

void Display::addDisplayUnit(DisplayUnit *unit)
{
	_units.push_back(unit);
}

void Display::registerPosition(glm::vec3 const &p)
{
	shiftToCentre(p, 0);
}

void Display::stopGui()
{
	for (DisplayUnit *unit : _units)
	{
		unit->stopGui();
	}
}

void Display::tieButton()
{
	TextButton *b = new TextButton("Tie up with bonds", this);
	b->setReturnTag("recalculate");
	b->resize(0.8);
	b->setCentre(0.5, 0.85);
	addObject(b);
}

void Display::removeLabel()
{
	if (_label == nullptr)
	{
		return;
	}
	removeObject(_label);
	delete _label;
	_label = nullptr;
	_viewChanged = true;
}

void Display::supplyFloatingText(FloatingText *label)
{
	if (label == _label)
	{
		return;
	}
	removeLabel();
	_label = label;
	addObject(label);
	_viewChanged = true;
}

void Display::interactedWithNothing(bool, bool hover)
{
	if (hover)
	{
		removeLabel();
	}
}

void Display::buttonPressed(std::string tag, Button *button)
{
	if (tag == "back")
	{
		triggerResponse();
	}
	Scene::buttonPressed(tag, button);

	if (tag == "recalculate")
	{
		for (DisplayUnit *unit : _units)
		{
			if (unit->atoms != nullptr)
			{
				unit->atoms->recalculate();
			}
		}
		if (button != nullptr)
		{
			button->setReturnTag("refine_positions");
		}
	}
	else if (tag == "refine_positions")
	{
		for (DisplayUnit *unit : _units)
		{
			if (unit->atoms != nullptr)
			{
				unit->atoms->refinePositions(false, true);
				_refined.insert(unit->atoms);
			}
		}
	}
}
