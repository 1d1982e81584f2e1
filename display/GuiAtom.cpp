#include "display/GuiAtom.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include <GL/glew.h>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/WithPos.h"
#include "core/data/VisualPreferences.h"
#include "display/GuiBalls.h"
#include "display/GuiBond.h"
#include "display/GuiHelices.h"
#include "display/GuiRibbon.h"
#include "display/GuiThickBond.h"
#include "toolkit/QuarnGL.h"
#include "core/utils/Line.h"

GuiAtom::GuiAtom()
{
	setName("Gui atom");
	setVertexShaderFile("assets/shaders/simple_point.vsh");
	setFragmentShaderFile("assets/shaders/simple_point.fsh");
	_balls = new GuiBalls(this);
	_ribbon = new GuiRibbon(this);
	_helices = new GuiHelices(this);
	_thickBonds = new GuiThickBond(this);
	_representations = {_helices, _ribbon, _thickBonds, _balls};
	setDisableRibbon(true);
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
	_ribbon = nullptr;
	_helices = nullptr;
	_thickBonds = nullptr;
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
	_ribbon->convert();
	checkAtoms();
}

bool GuiAtom::checkAtom(Atom *atom)
{
	WithPos wp;
	return checkAtom(atom, wp);
}

bool GuiAtom::checkAtom(Atom *atom, WithPos &wp, PassMutexes *pass)
{
	if (_multi)
	{
		if (!atom->positionChanged() || !atom->fishPositions(&wp))
		{
			return false;
		}
		if (pass != nullptr && !pass->holding)
		{
			holdMutexes(*pass);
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
	if (pass != nullptr && !pass->holding)
	{
		holdMutexes(*pass);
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

void GuiAtom::holdMutexes(PassMutexes &pass)
{
	/* Every update of the pass goes under these, so each is taken once
	 * rather than at every atom; the main thread's uploads, which only
	 * try them, wait for the pass's end. */
	std::mutex *mutexes[5] = {&_helices->vertexMutex(),
	                          &_ribbon->vertexMutex(),
	                          &_thickBonds->vertexMutex(),
	                          &_balls->vertexMutex(),
	                          &_balls->bonds()->vertexMutex()};
	for (int i = 0; i < 5; i++)
	{
		pass.held[i] = std::unique_lock<std::mutex>(*mutexes[i]);
	}
	pass.holding = true;
	GuiRepresentation::setPassHoldsMutexes(true);
}

GuiAtom::PassMutexes::~PassMutexes()
{
	if (holding)
	{
		GuiRepresentation::setPassHoldsMutexes(false);
	}
}

void GuiAtom::releaseMutexes(PassMutexes &pass)
{
	if (!pass.holding)
	{
		return;
	}
	GuiRepresentation::setPassHoldsMutexes(false);
	for (int i = 4; i >= 0; i--)
	{
		pass.held[i].unlock();
	}
	pass.holding = false;
}

bool GuiAtom::updates(GuiRepresentation *r) const
{
	if (r == (GuiRepresentation *)_balls)
	{
		return !_ballsOff;
	}
	if (r == (GuiRepresentation *)_thickBonds)
	{
		return !_ballsOff && !_multiShown;
	}
	return !_ribbonOff;
}

bool GuiAtom::checkAtoms()
{
	bool changed = false;
	WithPos wp;
	PassMutexes pass;
	// How many atoms ahead the representations' look-ups are asked for,
	// once atoms are seen moving (a still pass only reads the atoms).
	const size_t ahead = 8;
	for (size_t i = 0; i < _atoms.size(); i++)
	{
		Atom *atom = _atoms[i];
		if (changed && i + ahead < _atoms.size())
		{
			for (GuiRepresentation *r : _representations)
			{
				r->prefetchAtom(_atoms[i + ahead]);
			}
		}
		GuiRepresentation::setUpdatingAtom((int)i);
		try
		{
			changed |= checkAtom(atom, wp, &pass);
		}
		catch (const std::runtime_error &err)
		{
			// The failing atom has been marked by its representation; the
			// others of this pass still reach the screen, and so does the mark.
			Line(std::cerr) << "Error drawing atom! " << err.what() << ", "
			                << "atom: " << atom->atomName();
			changed = true;
		}
	}
	GuiRepresentation::setUpdatingAtom(-1);
	releaseMutexes(pass);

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
		std::unique_lock<std::mutex> lock(me->_pauseMutex);
		me->_pause.wait_for(lock, std::chrono::milliseconds(10),
		                    [me] { return me->_finish.load(); });
	}
}

void GuiAtom::stop()
{
	if (_watch == nullptr)
	{
		return;
	}
	{
		// Set under the pause's lock: the thread cannot miss the wake-up
		// between its check and its wait.
		std::lock_guard<std::mutex> lock(_pauseMutex);
		_finish = true;
	}
	_pause.notify_all();
	_watch->join();
	delete _watch;
	_watch = nullptr;
}

bool GuiAtom::needsDrawing()
{
	int changes = _uploadPasses + _visualChanges;
	bool changed = (changes != _changesDrawn);
	_changesDrawn = changes;
	if (changed)
	{
		return true;
	}
	/* An upload put off because the watcher held the arrays is still due;
	 * a drawing that is off uploads when it is shown again. */
	for (GuiRepresentation *r : _representations)
	{
		if (r->isDisabled())
		{
			continue;
		}
		if (r->pendingVertices() || r->pendingIndices())
		{
			return true;
		}
		for (Renderable *child : r->objects())
		{
			if (child != nullptr && !child->isDisabled()
			    && (child->pendingVertices() || child->pendingIndices()))
			{
				return true;
			}
		}
	}
	return false;
}

void GuiAtom::setDisableBalls(bool disable)
{
	_visualChanges++;
	_ballsOff = disable;
	_balls->setDisabled(disable);
	_thickBonds->setDisabled(disable || _multiShown);
}

void GuiAtom::setDisableRibbon(bool disable)
{
	_visualChanges++;
	_ribbonOff = disable;
	_ribbon->setDisabled(disable);
	_helices->setDisabled(disable);
}

void GuiAtom::setMultiBond(bool on)
{
	_visualChanges++;
	_multi = on;
	_multiShown = on;
	_balls->setMulti(on);
	_thickBonds->setDisabled(on || _ballsOff);
}

void GuiAtom::applyVisuals(VisualPreferences *prefs, Instance *instance)
{
	_visualChanges++;
	setDisableRibbon(!prefs->showsCAlpha());
	std::vector<Atom *> picked = prefs->selectBallStickAtoms(_atoms, instance);
	_thickBonds->removeVisuals();
	_balls->removeVisuals();
	for (Atom *atom : picked)
	{
		_balls->addVisuals(atom);
		_thickBonds->addVisuals(atom);
	}
	_balls->forceRender(true, false);
	_thickBonds->forceRender(true, false);
}

void GuiAtom::render(QuarnGL *gl)
{
	if (_disabled)
	{
		return;
	}
	glEnable(GL_DEPTH_TEST);
	GLboolean blend = glIsEnabled(GL_BLEND);
	// No vertices of its own: only the representations draw.
	for (GuiRepresentation *r : _representations)
	{
		/* The rings of the tube and of the helix slabs turn with their
		 * axes, so their triangles wind clockwise seen from outside: the
		 * far side, which the near side covers, is left out before it is
		 * rasterised. Both are opaque: blending them would read the
		 * picture under every pixel only to keep none of it. */
		bool solid = (r == (GuiRepresentation *)_ribbon
		              || r == (GuiRepresentation *)_helices);
		/* The bonds' picture is opaque and a shown band's alpha is 1:
		 * blending would keep nothing of what lies under them either. */
		bool opaque = solid || r == (GuiRepresentation *)_thickBonds;
		if (solid)
		{
			glEnable(GL_CULL_FACE);
			glCullFace(GL_FRONT);
		}
		if (opaque)
		{
			glDisable(GL_BLEND);
		}
		r->render(gl);
		if (solid)
		{
			glDisable(GL_CULL_FACE);
		}
		if (opaque && blend)
		{
			glEnable(GL_BLEND);
		}
	}
	glDisable(GL_DEPTH_TEST);
}

glm::vec3 GuiAtom::getCentre()
{
	std::lock_guard<std::mutex> lock(_balls->vertexMutex());
	return _balls->centroid();
}
