#pragma once

#include <vector>

class Metadata;
class Path;
class PathData;

// The paths between one start and one end instance (not owned), laid out
// as a data set of their torsions' ways and as metadata rows of their
// scores. On the thread that owns the paths.
class PathGroup : public std::vector<Path *>
{
public:
	using std::vector<Path *>::vector;

	/** Two numbers per motion of the first path for every path; null for
	 *  an empty group. The caller owns the table. */
	PathData *preparePathData();
	/** "clash", "activation energy" and "momentum" per path, keyed by the
	 *  path's id; paths whose scores are unknown are rebuilt and scored
	 *  first. A path that cannot be rebuilt is reported and keeps its
	 *  unknown scores, so the others still get their rows. The caller owns
	 *  the table. */
	Metadata *prepareMetadata();
};
