#include "display/Display.h"

#include "core/atoms/AtomGroup.h"
#include "display/DisplayUnit.h"
#include "toolkit/FloatingText.h"
#include "toolkit/TextButton.h"

Display::Display(Scene *parent)
: Scene(parent), Mouse2D(parent), Mouse3D(parent),
  HasResponder<Responder<Display> >(), IndexResponseView(parent)
{
	_slabbing = true;
	_farSlab = 80;
	// The molecules move while they are shown.
	setAlwaysRender(true);
	shiftToCentre(glm::vec3(0.f), 80);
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
