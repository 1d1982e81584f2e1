/*
 * Places the points by the item's own cluster while following the axes and scaling of the shared
 * one, and falls back on the shared layout when none is set. The shared axis choices are copied
 * across before points are made or updated, so both layouts show the same three.
 */
#include "earlier/ClusterView.h"

#include <iostream>

#include "core/utils/ClusterSVD.h"
#include "earlier/clusters.h"

namespace earlier
{

ClusterView::~ClusterView()
{
	// The inversion thread uses members of this class, so it must end before they are destroyed.
	waitForInvert();
	_slot.wait();
}

void ClusterView::setKelvoCluster(KelvoCluster *cluster)
{
	waitForInvert();
	_kelvo = cluster;
	_inverted = 0;
}

void ClusterView::showSharedAxes()
{
	if (_kelvo == nullptr || cluster() == nullptr)
	{
		return;
	}
	for (int k = 0; k < 3; k++)
	{
		_kelvo->setShownAxis(k, cluster()->axis(k));
	}
}

void ClusterView::makePoints()
{
	showSharedAxes();
	::ClusterView::makePoints();
	std::cout << "Vertices: " << pointCount() << std::endl;
}

void ClusterView::updatePoints()
{
	showSharedAxes();
	::ClusterView::updatePoints();
}

glm::vec3 ClusterView::layoutPoint(int row) const
{
	if (_kelvo == nullptr)
	{
		return ::ClusterView::layoutPoint(row);
	}
	glm::vec3 p = _kelvo->point(row);
	if (cluster() != nullptr)
	{
		cluster()->reweight(p);
	}
	return p;
}

size_t ClusterView::layoutRows() const
{
	if (_kelvo == nullptr)
	{
		return ::ClusterView::layoutRows();
	}
	return _kelvo->rows();
}

void ClusterView::invertLayouts()
{
	if (cluster() != nullptr)
	{
		::ClusterView::invertLayouts();
	}
	if (_kelvo == nullptr)
	{
		return;
	}
	// Read before the inversion, so a version raised meanwhile is still inverted at the next call.
	size_t version = _kelvo->version();
	if (version > _inverted)
	{
		_kelvo->calculateInverse();
		_inverted = version;
	}
}

}
