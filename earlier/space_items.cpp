/*
 * Lays out one item's molecules by a cluster of their own and answers the axes' arrow menu from
 * it. clusterSpaceItem drives the work: own_cluster restricts, writes and clusters the data group,
 * alignWith fits the result to the shared decomposition, and the cloud is pointed at it. The
 * clusters then live in the data set's requestHook, while a static map of weak pointers lets
 * fillArrowMenu find them without owning them. Menu and answers each build a short-lived Axes
 * through axes_for.
 */
#include "earlier/space_items.h"

#include <cmath>
#include <iterator>
#include <map>
#include <stdexcept>
#include <vector>

#include "core/data/ObjectData.h"
#include "core/data/PositionData.h"
#include "core/data/TorsionData.h"
#include "core/entities/Entity.h"
#include "core/entities/Instance.h"
#include "core/entities/Model.h"
#include "core/utils/ClusterSVD.h"
#include "core/utils/Line.h"
#include "earlier/Axes.h"
#include "earlier/ClusterView.h"
#include "scenes/kspace/Axes.h"
#include "scenes/kspace/KelvoSpaceItem.h"
#include "toolkit/Menu.h"

namespace earlier
{

KelvoCluster *SpaceClusters::general() const
{
	if (torsions)
	{
		return torsions.get();
	}
	return positions.get();
}

std::string groupFilename(Entity *entity, kelvo::ConfType kind)
{
	std::string name = entity ? safe_file_name(entity->name()) : "";
	return name + (kind == kelvo::Positions ? "_atoms.csv" : "_torsions.csv");
}

template <class C>
void alignWith(C &mine, ::ClusterSVD *shared)
{
	// The dot products below pair entry i of both layouts, so differing row counts rule out a
	// comparison; the shown axes are then left alone too.
	if (shared == nullptr || shared->rows() != mine.rows())
	{
		return;
	}
	for (size_t col = 0; col < mine.columns() && col < shared->rows(); col++)
	{
		std::vector<float> theirs = shared->weights((int)col);
		double dot = 0;
		for (size_t i = 0; i < theirs.size(); i++)
		{
			double t = theirs[i];
			// One NaN would turn the whole dot product into NaN, which is never below zero, so
			// non-finite weights count as 0.
			dot += std::isfinite(t) ? t * mine.result((int)i, (int)col) : 0;
		}
		// A column's sign is arbitrary in a decomposition. With shared weights (0.6, -0.8) against
		// (-0.6, 0.8) here, the dot is -1 and the column is turned round.
		if (dot < 0)
		{
			mine.reflectColumn(col);
		}
	}
	for (int k = 0; k < 3; k++)
	{
		mine.setAxis(k, shared->axis(k));
	}
}

template void alignWith<TorsionCluster>(TorsionCluster &, ::ClusterSVD *);
template void alignWith<PositionalCluster>(PositionalCluster &, ::ClusterSVD *);

namespace
{
	// The group restricted to the item's molecules, written and laid out.
	template <class C, class Table>
	C *own_cluster(Table table, KelvoSpaceItem *item)
	{
		// Set before the file and the group are made, so that both hold the same molecules.
		table.setWhiteList(item->data()->objects());
		std::string filename = groupFilename(item->entity(), item->kind());
		try
		{
			table.write_data(filename);
		}
		catch (const std::runtime_error &err)
		{
			// An unwritable file is only reported; the layout does not depend on it.
			Line() << err.what();
		}
		C *cluster = new C(typename C::Group(table));
		cluster->cluster();
		alignWith(*cluster, item->cluster());
		return cluster;
	}

	std::unique_ptr<Axes> axes_for(const SpaceClusters &clusters, ::Axes *shown)
	{
		Instance *reference = dynamic_cast<Instance *>(shown->reference());
		std::unique_ptr<Axes> axes;
		if (clusters.torsions)
		{
			axes.reset(new Axes(clusters.torsions.get(), reference));
		}
		else if (clusters.positions)
		{
			axes.reset(new Axes(clusters.positions.get(), reference));
		}
		else
		{
			axes.reset(new Axes((KelvoCluster *)nullptr, reference));
		}
		axes->followShown(shown);
		return axes;
	}

	// Which data sets have clusters of their own: the data set's hooks
	// keep them, so they go with it.
	std::map<const ObjectData *, std::weak_ptr<SpaceClusters>> &spaces()
	{
		static std::map<const ObjectData *, std::weak_ptr<SpaceClusters>> all;
		return all;
	}
}

bool fillArrowMenu(::Axes *shown, Menu *menu)
{
	auto it = spaces().find(shown->data());
	std::shared_ptr<SpaceClusters> clusters;
	if (it != spaces().end())
	{
		// An entry whose clusters have gone locks to null and counts as none.
		clusters = it->second.lock();
	}
	if (!clusters)
	{
		return false;
	}
	for (const auto &entry : axes_for(*clusters, shown)->menuEntries())
	{
		menu->addOption(entry.first, entry.second);
	}
	return true;
}

void answerArrow(const SpaceClusters &clusters, ::Axes *shown,
                 const std::string &tag)
{
	axes_for(clusters, shown)->buttonPressed(tag);
}

void clusterSpaceItem(KelvoSpaceItem *item)
{
	ObjectData *data = item->data();
	Entity *entity = item->entity();
	if (data == nullptr || entity == nullptr ||
	    (item->kind() != kelvo::Positions && item->kind() != kelvo::Torsions))
	{
		return;
	}
	std::shared_ptr<SpaceClusters> clusters = std::make_shared<SpaceClusters>();
	if (item->kind() == kelvo::Positions)
	{
		clusters->positions.reset(own_cluster<PositionalCluster>(
		    entity->makePositionalDataGroup(), item));
	}
	else
	{
		clusters->torsions.reset(own_cluster<TorsionCluster>(
		    entity->makeTorsionDataGroup(false), item));
	}
	for (auto it = spaces().begin(); it != spaces().end();)
	{
		it = it->second.expired() ? spaces().erase(it) : std::next(it);
	}
	spaces()[data] = clusters;
	ClusterView *cloud = dynamic_cast<ClusterView *>(item->view());
	if (cloud != nullptr)
	{
		// The cloud moves to the new cluster before requestHook is replaced below, because that
		// assignment may free the clusters of the previous layout.
		cloud->setKelvoCluster(clusters->general());
	}
	data->editMenuHook = nullptr;
	data->requestHook = [clusters](::Axes *axes, const std::string &tag)
	{
		answerArrow(*clusters, axes, tag);
	};
}

}
