#pragma once

#include <vector>

#include "core/utils/PCA.h"

class ClusterSVD;
class Instance;
class TorsionData;

// Where in Kelvo space a warp is scored: 50 fixed directions scaled to the
// spread of the entity's molecules along each axis, about the reference
// molecule; and the map from a point in units of that spread (a plot's
// -1 to 1 per axis) to Kelvo-space coordinates.
//
// The data set and its Kelvo space must not change while the target
// lives. One thread at a time.
class Target
{
public:
	/** Throws std::runtime_error when the data set is empty or does not
	 *  hold the reference molecule. */
	Target(int dimensions, TorsionData *data, ClusterSVD *cluster, Instance *instance);
	~Target();
	Target(const Target &) = delete;
	Target &operator=(const Target &) = delete;

	void minMaxComponents(unsigned long n, std::vector<float> &min, std::vector<float> &max);
	void transformMatrix();
	const std::vector<std::vector<float> > &pointsForScore();
	void transformCoordinates(std::vector<float> &v) const;

	const PCA::Matrix &transform() const { return _transform; }
	int dimensions() const { return _dimensions; }

private:
	int _dimensions = 2;
	std::vector<float> _scales;
	std::vector<std::vector<float> > _points;
	Instance *_instance = nullptr;
	TorsionData *_data = nullptr;
	ClusterSVD *_cluster = nullptr;
	PCA::Matrix _transform;
};
