/*
 * Turns a group of paths into two tables: one of torsion motions, with headers taken from the
 * first path, and one of scores. A path with an unknown score, marked by FLT_MAX, first goes
 * through a live route that is built, scored and released before its row is written.
 */
#include "motion/PathGroup.h"

#include <cfloat>
#include <iostream>
#include <stdexcept>

#include "core/data/Metadata.h"
#include "core/data/PathData.h"
#include "core/files/PathRecords.h"
#include "motion/PlausibleRoute.h"

PathData *PathGroup::preparePathData()
{
	if (empty())
	{
		return nullptr;
	}
	Path *first = front();
	PathData *table = new PathData(static_cast<int>(2 * first->motions.size()));
	std::vector<ResidueTorsion> headers = first->motions.headers_only();
	std::cout << "Header size: " << headers.size() << std::endl;
	table->addHeaders(headers);
	for (Path *p : *this)
	{
		p->addToData(table);
	}
	return table;
}

Metadata *PathGroup::prepareMetadata()
{
	Metadata *table = new Metadata();
	for (Path *p : *this)
	{
		if (p->momentum_score == FLT_MAX || p->clash_score == FLT_MAX)
		{
			try
			{
				PlausibleRoute *route = p->toRoute();
				route->setup();
				route->refreshScores();
				// Copies the new scores into the path before the route goes; the row below reads
				// them from there.
				p->cleanupRoute();
			}
			catch (const std::runtime_error &err)
			{
				// toRoute gave the route the path's own scores, so copying back after a failed
				// setup leaves unknown ones unknown.
				p->cleanupRoute();
				std::cout << p->id() << ": " << err.what() << std::endl;
			}
			std::cout << std::endl;
		}

		KeyValues row;
		row["clash"] = Value(p->clash_score);
		row["activation energy"] = Value(p->activation_energy);
		row["momentum"] = Value(p->momentum_score);
		row["instance"] = Value(p->id());
		table->addKeyValues(row, true);
	}
	return table;
}
