/*
 * Runs a tree of owned drawable objects: entries of _objects may hold objects of their own, so
 * updating, picking, highlighting and tab focus recurse through the same lists. _temps, _chosen
 * and _dragged are extra pointers that own nothing, and removeObject clears them together with the
 * list entry. Jobs queued from other threads wait under _jobMutex until doThingsCircuit reaches
 * this owner.
 */
#include "toolkit/HasRenderables.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "toolkit/Renderable.h"
#include "toolkit/Window.h"
#include "core/utils/Line.h"

HasRenderables::~HasRenderables()
{
	deleteObjects();
}

void HasRenderables::addObject(Renderable *r)
{
	if (r == nullptr)
	{
		return;
	}
	if (hasObject(r))
	{
		throw std::runtime_error("trying to add same object twice");
	}

	// The hook sees r before it is listed or has its delegate; addObjectToFront and insertObject
	// do not call it.
	modify(r);
	_objects.push_back(r);
	if (delegate() != nullptr)
	{
		r->setDelegate(delegate());
	}
}

void HasRenderables::addObjectToFront(Renderable *r)
{
	if (r == nullptr)
	{
		return;
	}
	if (hasObject(r))
	{
		throw std::runtime_error("trying to add same object twice");
	}

	_objects.insert(_objects.begin(), r);
	if (delegate() != nullptr)
	{
		r->setDelegate(delegate());
	}
}

void HasRenderables::insertObject(Renderable *r, int position)
{
	// Out-of-range positions are pinned: 5 in a list of three appends. A null is stored as an
	// empty slot, which is why the walks over _objects test for null.
	position = std::max(0, std::min(position, (int)_objects.size()));
	_objects.insert(_objects.begin() + position, r);
	if (r != nullptr && delegate() != nullptr)
	{
		r->setDelegate(delegate());
	}
}

void HasRenderables::addTempObject(Renderable *r)
{
	if (r == nullptr)
	{
		return;
	}
	addObject(r);
	_temps.push_back(r);
}

bool HasRenderables::hasObject(Renderable *r) const
{
	return std::find(_objects.begin(), _objects.end(), r) != _objects.end();
}

// Keeps focus and drag from pointing at an object that has left the list.
void HasRenderables::forget(Renderable *r)
{
	if (_chosen == r)
	{
		_chosen = nullptr;
	}
	if (_dragged == r)
	{
		_dragged = nullptr;
	}
}

void HasRenderables::removeObject(Renderable *r)
{
	auto t = std::find(_temps.begin(), _temps.end(), r);
	if (t != _temps.end())
	{
		_temps.erase(t);
	}
	auto o = std::find(_objects.begin(), _objects.end(), r);
	if (o != _objects.end())
	{
		_objects.erase(o);
	}
	forget(r);
}

void HasRenderables::deleteLater(Renderable *r)
{
	removeObject(r);
	Window::setDelete(r);
}

void HasRenderables::deleteTemps()
{
	// Loops over a copy because removeObject erases from _temps, which would invalidate the
	// iterator.
	std::vector<Renderable *> temps = _temps;
	for (Renderable *r : temps)
	{
		Window::setDelete(r);
		removeObject(r);
	}
	_temps.clear();
}

void HasRenderables::deleteObjects(bool)
{
	while (!_objects.empty())
	{
		Renderable *r = _objects.back();
		// Unlisted before the delete, so no pointer here still leads to r while its destructor
		// runs.
		removeObject(r);
		delete r;
	}
	_temps.clear();
}

void HasRenderables::transferObjectToOther(Renderable *r,
                                           HasRenderables *other)
{
	// Removing first lets other be this same owner: r then moves to the end instead of throwing. A
	// temp arrives as an ordinary object.
	removeObject(r);
	other->addObject(r);
}

void HasRenderables::doThingsCircuit()
{
	// Re-read the size at every step: objects added on the way are visited.
	for (size_t i = 0; i < _objects.size(); i++)
	{
		if (_objects[i] != nullptr)
		{
			_objects[i]->doThingsCircuit();
		}
	}
	doThings();
	doJobs();
}

Renderable *HasRenderables::findObject(double x, double y)
{
	std::vector<Renderable *> copy = pertinentObjects();
	for (Renderable *r : copy)
	{
		if (r != nullptr)
		{
			r->unMouseOver();
		}
	}

	double depth = -3.4028234663852886e38;
	// The last object in the list is tried first, and what it contains before itself. The first
	// hit returns at once, so list order decides, not depth.
	for (auto it = copy.rbegin(); it != copy.rend(); it++)
	{
		Renderable *r = *it;
		if (r == nullptr)
		{
			continue;
		}
		Renderable *inner = r->findObject(x, y);
		if (inner != nullptr)
		{
			return inner;
		}
		if (r->isSelectable() && !r->isDisabled() &&
		    r->intersectsRay(x, y, &depth))
		{
			return r;
		}
	}
	return nullptr;
}

void HasRenderables::clearHighlights()
{
	for (Renderable *r : _objects)
	{
		if (r != nullptr)
		{
			r->clearHighlights();
			r->unMouseOver();
		}
	}
}

void HasRenderables::addMainThreadJob(const std::function<void()> &job)
{
	if (!job)
	{
		return;
	}
	std::lock_guard<std::mutex> lock(_jobMutex);
	_jobs.push_back(job);
}

void HasRenderables::doJobs()
{
	/* The queue is taken out under the lock and run unlocked, so a job may
	 * queue another job on this owner (it runs at the next call). */
	std::vector<std::function<void()>> jobs;
	{
		std::lock_guard<std::mutex> lock(_jobMutex);
		jobs.swap(_jobs);
	}

	for (size_t i = 0; i < jobs.size(); i++)
	{
		try
		{
			jobs[i]();
		}
		catch (const std::exception &e)
		{
			// Logged here so that the remaining jobs still run.
			Line() << "Error: " << e.what();
		}
	}
}

void HasRenderables::dropJobs()
{
	// Declared outside the locked block so the jobs are destroyed after the lock is released; a
	// destructor of something they hold may then queue a job without deadlock.
	std::vector<std::function<void()>> jobs;
	{
		std::lock_guard<std::mutex> lock(_jobMutex);
		jobs.swap(_jobs);
	}
}

size_t HasRenderables::jobCount()
{
	std::lock_guard<std::mutex> lock(_jobMutex);
	return _jobs.size();
}

bool HasRenderables::doAccessibilityThings(int key, bool shift)
{
	if (key == 13)
	{
		return enter(shift);
	}
	if (key == 9)
	{
		return tab(shift) != nullptr;
	}
	return false;
}

Renderable *HasRenderables::tab(bool shift)
{
	if (_chosen != nullptr)
	{
		_chosen->unMouseOver();
	}
	if (_objects.empty())
	{
		return nullptr;
	}

	int count = (int)_objects.size();
	int c = -1;
	for (int i = 0; i < count; i++)
	{
		if (_objects[i] == _chosen && _chosen != nullptr)
		{
			c = i;
			break;
		}
	}

	int step = shift ? -1 : 1;
	// With nothing chosen c is -1, so tab starts at 0, and shift-tab at -2, which wraps to the
	// last object.
	int pos = c + step;
	// One full round at most, ending on the object chosen before.
	for (int n = 0; n < count; n++, pos += step)
	{
		std::string head = "Next: " + std::to_string(pos) + " - ";
		if (pos >= count)
		{
			pos = 0;
		}
		if (pos < 0)
		{
			pos = count - 1;
		}
		head += " now " + std::to_string(pos) + " - ";

		Renderable *r = _objects[pos];
		if (r == nullptr)
		{
			Line() << head << "Skipping ";
			continue;
		}

		if (r->isSelectable() && !r->isDisabled())
		{
			Line() << head << "Choosing " << r->name();
			_chosen = r;
			r->mouseOver();
			return r;
		}

		if (!r->isSelectable() && !r->isDisabled())
		{
			Line() << head << "Checking inside " << r->name();
			// An unselectable object can take the focus for something inside it. Both levels then
			// remember their own choice, and enter follows that chain.
			if (r->tab(shift) != nullptr)
			{
				_chosen = r;
				return r;
			}
		}

		Line() << (r->isSelectable() || r->isDisabled() ? head : "")
		    << "Skipping " << r->name();
	}

	// Nothing could take the focus, so the old choice stays and gets back the highlight removed at
	// the top.
	if (_chosen != nullptr)
	{
		if (_chosen->isSelectable())
		{
			_chosen->mouseOver();
		}
		return _chosen;
	}
	return nullptr;
}

bool HasRenderables::enter(bool shift)
{
	// True from the inner call means no deeper choice exists, so _chosen itself is the target. If
	// a menu is chosen here and a button inside it, the menu clicks the button and returns false,
	// and the menu is not clicked.
	if (_chosen != nullptr && _chosen->enter(shift))
	{
		_chosen->click(true);
	}
	return _chosen == nullptr;
}
