#ifndef KELVO_CLUSTER_H
#define KELVO_CLUSTER_H

// The layout of a data set in Kelvo space: every point's coordinates on
// every axis, the three axes on display, the weight of each axis and the
// matrix that maps a new comparable into the space. The data set is not
// owned. `changes` is atomic and may be read from any thread; everything
// else belongs to the thread that clusters.

#include "core/utils/PCA.h"

#include <Eigen/Core>
#include <atomic>
#include <cstddef>
#include <glm/glm.hpp>
#include <vector>

class Data;

class Cluster
{
public:
	Cluster(Data *const &data);
	virtual ~Cluster();

	Cluster(Cluster const &) = delete;
	Cluster &operator=(Cluster const &) = delete;

	virtual void cluster() = 0;

	// The point on the shown axes; an axis the layout lacks gives 0.
	virtual glm::vec3 point(int i) const;
	glm::vec3 point(std::vector<float> &v) const;

	virtual size_t pointCount() const;
	virtual size_t rows() const;
	virtual float weight(int axis) const;
	virtual float weight(int i, int axis) const;
	virtual size_t const &axis(int k) const;
	virtual void changeLastAxis(int a);

	// Point i's share of an axis: column `axis` of U after clustering.
	std::vector<float> weights(int axis);

	// The raw comparable that points along an axis.
	std::vector<float> rawComparable(int axis);

	std::vector<float> mappedVector(int i) const;

	// Shows the three axes whose mapped coordinates correlate best (in
	// absolute value) with one value per point.
	void bestAxisFit(std::vector<float> &values);
	void normaliseResults(float length);

	Data *data;
	float scaleFactor = 1;
	PCA::Matrix mapped;
	size_t axes[3] = {0, 1, 2};
	Eigen::MatrixXf result;
	Eigen::VectorXf singularValues;
	Eigen::MatrixXf inverse;
	std::atomic<int> changes{0};
};

#endif
