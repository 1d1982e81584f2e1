/*
 * Turns an entry picked in an axis arrow's menu into a new scene. Overloads picked by the data
 * set's type build two hooks, one adding menu entries and one matching the tag of the picked
 * entry. Exploring adds up the data set's weighted differences along the displayed axes, pairs
 * each sum with its column's header and hands the list to an explorer of the axes' reference
 * molecule. Finding a route takes the two molecules from the data set's objects instead. Runtime
 * errors thrown on the way end as a message over the current scene.
 */
#include "scenes/kspace/AxisRequests.h"

#include <memory>
#include <stdexcept>

#include "core/data/BFactorData.h"
#include "core/data/PathData.h"
#include "core/data/PositionData.h"
#include "core/data/RAMovement.h"
#include "core/data/RTAngles.h"
#include "core/data/TorsionData.h"
#include "core/entities/Instance.h"
#include "core/utils/ClusterSVD.h"
#include "motion/NewPath.h"
#include "motion/PlausibleRoute.h"
#include "scenes/kspace/Atom2AtomExplorer.h"
#include "scenes/kspace/Axes.h"
#include "scenes/kspace/AxisExplorer.h"
#include "scenes/kspace/ClusterView.h"
#include "scenes/kspace/ConfSpaceView.h"
#include "scenes/paths/RouteExplorer.h"
#include "toolkit/BadChoice.h"
#include "toolkit/Menu.h"
#include "toolkit/Window.h"

namespace
{
	// Overloaded on the column type so that vectorFrom can add up either kind with one expression:
	// a = 10, f = 0.5 and b = 4 give 12.
	Posular scaled_sum(const Posular &a, float f, const Posular &b)
	{
		return Posular(glm::vec3(a) + f * glm::vec3(b));
	}

	Angular scaled_sum(const Angular &a, float f, const Angular &b)
	{
		return Angular(a.value + f * b.value);
	}

	// The current arrow's direction, or zero with no arrow chosen.
	glm::vec3 current_direction(Axes *axes)
	{
		// With no arrow chosen the zero vector still gives vectorFrom a full-length result, each
		// term being multiplied by 0, so an explorer can open without any change along its axis.
		int a = axes->currentAxis();
		return (a >= 0 && a <= 2) ? axes->direction(a) : glm::vec3(0.f);
	}

	// The shown cloud's inversion thread reworks the data set that an
	// axis vector reads: it must have finished first.
	void wait_for_inversion(Axes *axes)
	{
		ConfSpaceView *view = axes ? axes->scene() : nullptr;
		if (view != nullptr && view->shownView() != nullptr)
		{
			view->shownView()->waitForInvert();
		}
	}

	// Where a request's sentence is shown: the scene of the axes, or the
	// window's current scene.
	void show_refusal(Axes *axes, const std::string &message)
	{
		// The catch blocks pass null axes, which puts their message on the window's current scene.
		// With no scene at all the message is dropped.
		Scene *scene = axes && axes->scene() ? (Scene *)axes->scene()
		                                     : Window::_current;
		if (scene != nullptr)
		{
			scene->setModal(new BadChoice(scene, message));
		}
	}
}

template <class V, class C, class D>
std::vector<V> vectorFrom(glm::vec3 d, C *cluster, D *data)
{
	std::vector<V> result;
	// An empty result means there was nothing to read. explorePositionAxis then stops, while
	// exploreTorsionAxis carries on with zero angles.
	if (cluster == nullptr || data == nullptr)
	{
		return result;
	}
	// A cluster with fewer than three rows ends the loop early, and the remaining components of d
	// are ignored.
	for (size_t k = 0; k < 3 && k < cluster->rows(); k++)
	{
		// Displayed axis k need not be the cluster's own axis k: axis() translates it before the
		// weights are fetched.
		std::vector<float> w = cluster->weights((int)cluster->axis((int)k));
		std::vector<V> v = data->weightedDifferences(w);
		if (result.empty())
		{
			// The first axis sets the length. For d = (1, 0, -2) and a column whose differences
			// are 4, 7 and 1, the sum is 4 + 0 - 2 = 2.
			result.assign(v.size(), V());
		}
		for (size_t j = 0; j < v.size() && j < result.size(); j++)
		{
			result[j] = scaled_sum(result[j], d[k], v[j]);
		}
	}
	return result;
}

// The template's body is visible in this source alone, so other sources link against these two
// instantiations; another data kind needs its own here and a matching extern line in the header.
template std::vector<Posular>
vectorFrom<Posular, ClusterSVD, PositionData>(glm::vec3, ClusterSVD *,
                                              PositionData *);
template std::vector<Angular>
vectorFrom<Angular, ClusterSVD, TorsionData>(glm::vec3, ClusterSVD *,
                                             TorsionData *);

void exploreTorsionAxis(Axes *axes, TorsionData *data)
{
	try
	{
		// Must come before vectorFrom, which reads the data set that the inversion thread may
		// still be changing.
		wait_for_inversion(axes);
		std::vector<Angular> angles =
		    vectorFrom<Angular, ClusterSVD, TorsionData>(
		        current_direction(axes), axes->cluster(), data);
		RTAngles vector;
		const std::vector<ResidueTorsion> &headers = data->headers;
		for (size_t i = 0; i < headers.size(); i++)
		{
			// Each header gets an entry, with 0 where no angle was computed, so angles stay
			// matched to their torsions by position.
			vector.addResidueTorsion(headers[i], i < angles.size()
			                                     ? angles[i] : Angular(0));
		}

		Instance *molecule = dynamic_cast<Instance *>(axes->reference());
		// The reference may be null or another kind of object; both fail the cast and end in the
		// message below.
		if (molecule == nullptr)
		{
			throw std::runtime_error("The reference of these axes is no "
			                         "molecule to explore.");
		}
		AxisExplorer *explorer = new AxisExplorer(axes->scene(), molecule,
		                                          vector);
		// The cluster, the data and the title are handed over before show() puts the explorer on
		// screen.
		explorer->setCluster(axes->cluster());
		explorer->setTorsionData(data);
		explorer->setPendingTitle(axes->titleForAxis(-1));
		explorer->show();
	}
	catch (const std::runtime_error &err)
	{
		show_refusal(nullptr, err.what());
	}
}

void explorePositionAxis(Axes *axes, PositionData *data)
{
	try
	{
		wait_for_inversion(axes);
		std::vector<Posular> motions =
		    vectorFrom<Posular, ClusterSVD, PositionData>(
		        current_direction(axes), axes->cluster(), data);
		// Without motions the request ends quietly, with neither an explorer nor a message.
		if (motions.empty())
		{
			return;
		}
		RAMovement movement;
		const std::vector<Atom3DPosition> &headers = data->headers;
		for (size_t i = 0; i < headers.size(); i++)
		{
			movement.addAtom3DPosition(headers[i], i < motions.size()
			                                       ? motions[i] : Posular());
		}
		Instance *molecule = dynamic_cast<Instance *>(axes->reference());
		if (molecule == nullptr)
		{
			throw std::runtime_error("The reference of these axes is no "
			                         "molecule to explore.");
		}
		Atom2AtomExplorer *explorer = new Atom2AtomExplorer(axes->scene(),
		                                                    molecule,
		                                                    movement);
		explorer->setPendingTitle(axes->titleForAxis(-1));
		explorer->show();
	}
	catch (const std::runtime_error &err)
	{
		show_refusal(nullptr, err.what());
	}
}

void routeFromAxis(Axes *axes, TorsionData *data)
{
	// Both stay -1 unless the current arrow points at a target, and -1
	// also stands for a molecule that is not in the space.
	int reference = -1;
	int target = -1;
	axes->indicesOfObjectsPointedAt(reference, target, -1);
	int count = (int)data->objects().size();
	// Checked against the object count as well as -1, since both numbers index data->objects()
	// below.
	if (reference < 0 || target < 0 || reference >= count || target >= count)
	{
		show_refusal(axes, "A route needs an axis turned towards a target "
		             "molecule of this space.");
		return;
	}
	try
	{
		Instance *from = dynamic_cast<Instance *>(data->objects()[reference]);
		Instance *to = dynamic_cast<Instance *>(data->objects()[target]);
		if (from == nullptr || to == nullptr)
		{
			throw std::runtime_error("A route runs between two molecules of "
			                         "this space.");
		}
		// The finished route is held by a unique_ptr until it moves into the explorer, so an
		// exception in between still frees it.
		std::unique_ptr<PlausibleRoute> route(NewPath(from, to)());
		// Reached only once a route exists: a failure in NewPath jumps to the catch and leaves the
		// flag as it was.
		ConfSpaceView::_madePaths = true;
		RouteExplorer *explorer = new RouteExplorer(axes->scene(), std::move(route));
		explorer->show();
	}
	catch (const std::runtime_error &err)
	{
		show_refusal(nullptr, err.what());
	}
}

AxisMenuHook editMenu(PositionData *)
{
	return [](Axes *, Menu *menu) {
		menu->addOption("explore axis", "explore_axis");
	};
}

AxisMenuHook editMenu(TorsionData *)
{
	return [](Axes *axes, Menu *menu) {
		menu->addOption("explore axis", "explore_axis");
		int a = axes->currentAxis();
		// The entry depends on the arrow's target at the time the menu is built; routeFromAxis
		// checks the target again when the request arrives.
		if (a >= 0 && a <= 2 && axes->target(a) != nullptr)
		{
			menu->addOption("find route", "route");
		}
	};
}

AxisMenuHook editMenu(BFactorData *)
{
	// A hook that does nothing, rather than an empty std::function, which would throw when called.
	return [](Axes *, Menu *) {};
}

AxisMenuHook editMenu(PathData *)
{
	return [](Axes *, Menu *) {};
}

AxisRequestHook doRequest(PositionData *data)
{
	// The hook keeps the bare pointer, so the data set must outlive it.
	return [data](Axes *axes, const std::string &request) {
		if (request == "explore_axis")
		{
			explorePositionAxis(axes, data);
		}
	};
}

AxisRequestHook doRequest(TorsionData *data)
{
	return [data](Axes *axes, const std::string &request) {
		if (request == "explore_axis")
		{
			exploreTorsionAxis(axes, data);
		}
		else if (request == "route")
		{
			routeFromAxis(axes, data);
		}
	};
}

AxisRequestHook doRequest(BFactorData *)
{
	return [](Axes *, const std::string &) {};
}

AxisRequestHook doRequest(PathData *)
{
	return [](Axes *, const std::string &) {};
}
