// The earlier edition's part in a Kelvo-space item: each item, the root
// and every group alike, builds its own data group of the entity's
// molecules restricted to the item's, writes it beside the project, lays
// it out by its own cluster, which its cloud draws, and answers its
// arrows' menu from there. The cluster's signs and shown axes are matched
// to the shared decomposition's, whose arrows are drawn. Main thread only.
#ifndef KELVO_EARLIER_SPACE_ITEMS_H
#define KELVO_EARLIER_SPACE_ITEMS_H

#include <memory>
#include <string>

#include "earlier/clusters.h"
#include "scenes/kspace/ConfType.h"

class Axes;
class ClusterSVD;
class Entity;
class KelvoSpaceItem;
class Menu;

namespace earlier
{
	// The clusters an item made the last time it was laid out; one of the
	// two is set.
	struct SpaceClusters
	{
		std::unique_ptr<TorsionCluster> torsions;
		std::unique_ptr<PositionalCluster> positions;

		KelvoCluster *general() const;
	};

	// The entity's name made safe, then "_atoms.csv" or "_torsions.csv".
	std::string groupFilename(Entity *entity, kelvo::ConfType kind);

	// Builds, writes and clusters the item's own group and binds its
	// arrows' menu and requests to it. Spaces of other kinds, or without
	// an entity, are left as they are.
	void clusterSpaceItem(KelvoSpaceItem *item);

	// Turns the cluster's columns to the signs of the shared layout's
	// axes and shows the axes it shows.
	template <class C>
	void alignWith(C &mine, ::ClusterSVD *shared);

	// The arrow menu of the shown axes, entries in the earlier order;
	// false, and nothing added, for axes of a space without its own
	// clusters.
	bool fillArrowMenu(Axes *axes, Menu *menu);
	// "explore_axis" and "route" of that menu.
	void answerArrow(const SpaceClusters &clusters, Axes *axes,
	                 const std::string &tag);
}

#endif
