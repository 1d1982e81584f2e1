/*
 * Turns an arrow of a cluster plot into a torsion or atom-motion vector and opens an explorer or a
 * route for it. followShown copies the arrow state from the shown axes; buttonPressed then picks
 * the loader for the current arrow, which builds the vector, joins it to the cluster's headers and
 * gives it to a new scene. Which typed cluster pointer is set decides the kind of vector and
 * explorer. The loaders return without effect until followShown has been given shown axes, and
 * runtime errors inside them end as a message on the current window.
 */
#include "earlier/Axes.h"

#include <memory>
#include <stdexcept>

#include "core/data/RAMovement.h"
#include "core/data/TorsionData.h"
#include "core/entities/Instance.h"
#include "motion/PlausibleRoute.h"
#include "scenes/kspace/Atom2AtomExplorer.h"
#include "scenes/kspace/Axes.h"
#include "scenes/kspace/AxisExplorer.h"
#include "scenes/kspace/ClusterView.h"
#include "scenes/kspace/ConfSpaceView.h"
#include "scenes/paths/RouteExplorer.h"
#include "toolkit/BadChoice.h"
#include "toolkit/Window.h"

namespace earlier
{

Axes::Axes(TorsionCluster *cluster, Instance *reference)
: _torsions(cluster), _general(cluster), _reference(reference)
{
}

Axes::Axes(PositionalCluster *cluster, Instance *reference)
: _positions(cluster), _general(cluster), _reference(reference)
{
}

// With neither typed pointer set, explorerFor gives an empty string and both vector getters return
// empty results.
Axes::Axes(KelvoCluster *cluster, Instance *reference)
: _general(cluster), _reference(reference)
{
}

std::string Axes::explorerFor(int) const
{
	if (_torsions != nullptr)
	{
		return "axis";
	}
	if (_positions != nullptr)
	{
		return "atom2atom";
	}
	return "";
}

std::vector<std::pair<std::string, std::string>> Axes::menuEntries() const
{
	std::vector<std::pair<std::string, std::string>> entries;
	if (_reference == nullptr || _general == nullptr)
	{
		return entries;
	}
	// An entry that would open nothing is not offered.
	if (!explorerFor(_current).empty())
	{
		entries.push_back({"explore axis", "explore_axis"});
	}
	entries.push_back({"reorient", "reorient"});
	entries.push_back({"reflect", "reflect"});
	if (_colourRule)
	{
		entries.push_back({"match colour", "match_colour"});
	}
	if (_targets[_current] != nullptr)
	{
		entries.push_back({"reset", "reset"});
		entries.push_back({"find route", "route"});
	}
	return entries;
}

RTAngles Axes::withHeaders(const std::vector<Angular> &angles)
{
	RTAngles out;
	const std::vector<ResidueTorsion> &headers = _torsions->objectGroup().headers;
	for (size_t i = 0; i < headers.size(); i++)
	{
		// The result has one entry per header: with five headers and three angles the last two get
		// zero, and surplus angles are dropped.
		out.entries().push_back({headers[i], i < angles.size() ? angles[i] : Angular(0)});
	}
	return out;
}

RTAngles Axes::getTorsionVector(int axis)
{
	if (_torsions == nullptr)
	{
		return RTAngles();
	}
	// The direction weights the raw vectors found through axis(0) to axis(2): (0.5, 0.5, 0) gives
	// half the first plus half the second.
	return withHeaders(vectorFrom<Angular>(_dirs[axis], _torsions));
}

RTAngles Axes::directTorsionVector(int axis)
{
	if (_torsions == nullptr)
	{
		return RTAngles();
	}
	MetadataGroup &group = _torsions->objectGroup();
	int from = group.indexOfObject(_reference);
	int to = group.indexOfObject(_targets[axis]);
	// A negative index means the molecule has no row in the group, so no difference can be taken
	// and the arrow's own direction stands in.
	if (_targets[axis] == nullptr || from < 0 || to < 0)
	{
		return getTorsionVector(axis);
	}
	return withHeaders(_torsions->rawVector(from, to));
}

std::vector<Posular> Axes::getPositionalVector(int axis)
{
	if (_positions == nullptr)
	{
		return {};
	}
	return vectorFrom<Posular>(_dirs[axis], _positions);
}

void Axes::followShown(::Axes *shown)
{
	// Null only detaches: the arrow state copied earlier stays, but the loaders stop at their
	// check of _shown.
	_shown = shown;
	if (shown == nullptr)
	{
		return;
	}
	// These are copies, so later changes to the shown axes are seen only after another call.
	_current = shown->currentAxis();
	for (int k = 0; k < 3; k++)
	{
		_targets[k] = shown->target(k);
		_dirs[k] = shown->direction(k);
	}
	_colourRule = shown->scene() != nullptr &&
	              shown->scene()->colourRule() != nullptr;
}

void Axes::buttonPressed(const std::string &tag)
{
	// The arrays hold three arrows, so another index must not reach the loaders, which do not
	// check it.
	if (_current < 0 || _current > 2)
	{
		return;
	}
	if (tag == "explore_axis" && _torsions != nullptr)
	{
		loadAxisExplorer(_current);
	}
	else if (tag == "explore_axis" && _positions != nullptr)
	{
		loadAtom2AtomExplorer(_current);
	}
	else if (tag == "route")
	{
		route(_current);
	}
}

namespace
{
	void refuse_on_current(const std::string &why)
	{
		if (Window::_current != nullptr)
		{
			Window::_current->setModal(new BadChoice(Window::_current, why));
		}
	}

	Instance *instance_of(HasMetadata *molecule)
	{
		// The cast gives null for a null pointer as well as for another type, so both raise the
		// error that the loaders report.
		Instance *instance = dynamic_cast<Instance *>(molecule);
		if (instance == nullptr)
		{
			throw std::runtime_error("These axes have no molecule to explore.");
		}
		return instance;
	}
}

void Axes::loadAxisExplorer(int axis)
{
	if (_shown == nullptr || _torsions == nullptr)
	{
		return;
	}
	try
	{
		RTAngles angles = getTorsionVector(axis);
		// The explorer's atom motions come from the shared decomposition,
		// whose inversion thread must be done with its data set.
		ConfSpaceView *scene = _shown->scene();
		if (scene != nullptr && scene->shownView() != nullptr)
		{
			scene->shownView()->waitForInvert();
		}
		AxisExplorer *explorer = new AxisExplorer(scene, instance_of(_reference),
		                                          angles);
		explorer->setCluster(_shown->cluster());
		// Data of another kind is passed as null.
		explorer->setTorsionData(dynamic_cast<TorsionData *>(_shown->data()));
		explorer->setPendingTitle(_shown->titleForAxis(axis));
		explorer->show();
	}
	catch (const std::runtime_error &err)
	{
		refuse_on_current(err.what());
	}
}

void Axes::loadAtom2AtomExplorer(int axis)
{
	if (_shown == nullptr || _positions == nullptr)
	{
		return;
	}
	try
	{
		std::vector<Posular> motions = getPositionalVector(axis);
		if (motions.empty())
		{
			return;
		}
		RAMovement movement;
		const std::vector<Atom3DPosition> &headers =
		    _positions->objectGroup().headers;
		for (size_t i = 0; i < headers.size(); i++)
		{
			movement.addAtom3DPosition(headers[i], i < motions.size()
			                                       ? motions[i] : Posular());
		}
		Atom2AtomExplorer *explorer =
		    new Atom2AtomExplorer(_shown->scene(), instance_of(_reference),
		                          movement);
		explorer->setPendingTitle(_shown->titleForAxis(axis));
		explorer->show();
	}
	catch (const std::runtime_error &err)
	{
		refuse_on_current(err.what());
	}
}

void Axes::route(int axis)
{
	if (_shown == nullptr || _targets[axis] == nullptr)
	{
		return;
	}
	try
	{
		RTAngles angles = directTorsionVector(axis);
		std::unique_ptr<PlausibleRoute> made(
		    new PlausibleRoute(instance_of(_reference),
		                       instance_of(_targets[axis]), angles));
		// Set only after the route was built, so a refused route leaves the flag as it was.
		ConfSpaceView::_madePaths = true;
		RouteExplorer *explorer = new RouteExplorer(_shown->scene(),
		                                            std::move(made));
		explorer->show();
	}
	catch (const std::runtime_error &err)
	{
		refuse_on_current(err.what());
	}
}

}
