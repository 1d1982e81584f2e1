#include "display/GuiAtom.h"

#include <iostream>
#include <stdexcept>

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/WithPos.h"
#include "core/data/VisualPreferences.h"
#include "display/GuiBalls.h"
#include "toolkit/QuarnGL.h"

GuiAtom::GuiAtom()
{
	setName("Gui atom");
	setVertexShaderFile("assets/shaders/simple_point.vsh");
	setFragmentShaderFile("assets/shaders/simple_point.fsh");
	_balls = new GuiBalls(this);
	// Helices, ribbon and thick bonds would come first, in that order.
	_representations.push_back(_balls);
}

GuiAtom::~GuiAtom()
{
	stop();
	for (GuiRepresentation *r : _representations)
	{
		delete r;
	}
	_representations.clear();
	_balls = nullptr;
}

void GuiAtom::watchAtoms(AtomGroup *group)
{
	for (GuiRepresentation *r : _representations)
	{
		r->prepareAtomSpace(group);
	}
	for (GuiRepresentation *r : _representations)
	{
		r->watchAtomGroup(group);
	}
	_atoms.insert(_atoms.end(), group->atomVector().begin(),
	              group->atomVector().end());
	_balls->watchBonds(group);
	checkAtoms();
}

bool GuiAtom::checkAtom(Atom *atom)
{
	if (_multi)
	{
		WithPos wp;
		if (!atom->positionChanged() || !atom->fishPositions(&wp))
		{
			return false;
		}
		for (GuiRepresentation *r : _representations)
		{
			if (updates(r))
			{
				r->updateSinglePosition(atom, wp.ave);
				r->updateMultiPositions(atom, wp);
			}
		}
		return true;
	}

	glm::vec3 p;
	if (!atom->positionChanged() || !atom->fishPosition(&p))
	{
		return false;
	}
	for (GuiRepresentation *r : _representations)
	{
		if (updates(r))
		{
			r->updateSinglePosition(atom, p);
		}
	}
	return true;
}

bool GuiAtom::updates(GuiRepresentation *r) const
{
	if (r == (GuiRepresentation *)_balls)
	{
		return !_ballsOff;
	}
	return !_ribbonOff;
}

bool GuiAtom::checkAtoms()
{
	bool changed = false;
	for (Atom *atom : _atoms)
	{
		try
		{
			changed |= checkAtom(atom);
		}
		catch (const std::runtime_error &err)
		{
			// The failing atom has been marked by its representation; the
			// others of this pass still reach the screen, and so does the mark.
			std::cerr << "Error drawing atom! " << err.what() << ", "
			          << "atom: " << atom->atomName() << std::endl;
			changed = true;
		}
	}

	if (!changed)
	{
		return false;
	}
	for (GuiRepresentation *r : _representations)
	{
		r->finishUpdate();
	}
	if (!_finish)
	{
		for (GuiRepresentation *r : _representations)
		{
			r->forceRender(true, false);
		}
		_uploadPasses++;
	}
	return true;
}

void GuiAtom::startBackgroundWatch()
{
	if (_watch != nullptr)
	{
		return;
	}
	_finish = false;
	_watch = new std::thread(&GuiAtom::backgroundWatch, this);
}

void GuiAtom::backgroundWatch(GuiAtom *me)
{
	while (!me->_finish)
	{
		me->checkAtoms();
		if (me->_finish)
		{
			break;
		}
		SDL_Delay(10);
	}
}

void GuiAtom::stop()
{
	if (_watch == nullptr)
	{
		return;
	}
	_finish = true;
	_watch->join();
	delete _watch;
	_watch = nullptr;
}

void GuiAtom::setDisableBalls(bool disable)
{
	_ballsOff = disable;
	_balls->setDisabled(disable);
}

void GuiAtom::setDisableRibbon(bool disable)
{
	// Ribbon and helices are not drawn yet; only the flag is kept.
	_ribbonOff = disable;
}

void GuiAtom::setMultiBond(bool on)
{
	_multi = on;
	_balls->setMulti(on);
}

void GuiAtom::applyVisuals(VisualPreferences *prefs, Instance *instance)
{
	setDisableRibbon(!prefs->showsCAlpha());
	std::vector<Atom *> picked = prefs->selectBallStickAtoms(_atoms, instance);
	_balls->removeVisuals();
	for (Atom *atom : picked)
	{
		_balls->addVisuals(atom);
	}
	_balls->forceRender(true, false);
}

void GuiAtom::render(QuarnGL *gl)
{
	if (_disabled)
	{
		return;
	}
	gl->setViewChanged();
	glEnable(GL_DEPTH_TEST);
	// No vertices of its own: only the representations draw.
	for (GuiRepresentation *r : _representations)
	{
		r->render(gl);
	}
	glDisable(GL_DEPTH_TEST);
}

glm::vec3 GuiAtom::getCentre()
{
	std::lock_guard<std::mutex> lock(_balls->vertexMutex());
	return _balls->centroid();
}
