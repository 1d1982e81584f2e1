#ifndef KELVO_CLUSTER_SVD_H
#define KELVO_CLUSTER_SVD_H

// Kelvo space by the singular value decomposition of a data set's
// correlation (or distance) matrix, decomposed with Eigen's divide-and-
// conquer SVD. `inverseMutex` serialises calculateInverse() and
// mapComparable(), so the inverse may be computed on a worker thread while
// other code maps vectors; cluster() and the readers of `result` take no
// lock and run on one thread at a time.

#include "core/utils/Cluster.h"

#include <mutex>

class ClusterSVD : public Cluster
{
public:
	ClusterSVD(Data *const &data);

	// Nothing happens for a data set without vectors. A failed
	// decomposition throws and leaves the layout as it was.
	void cluster() override;

	using Cluster::weight;
	float weight(int axis) const override;

	virtual bool givesTorsionAngles();
	virtual bool canMapVectors();
	virtual void chooseBestAxes(std::vector<float> &values);
	virtual void reweight(glm::vec3 &p) const;
	virtual glm::vec3 pointForDisplay(int i) const;
	virtual glm::vec3 pointForDisplay(std::vector<float> &coordinates) const;

	// inverse·raw: the coordinates of a raw comparable on every axis; empty
	// before the inverse exists. Throws when raw has the wrong length.
	virtual std::vector<float> mapComparable(std::vector<float> &raw);
	virtual int displayableDimensions();

	// The least-squares (pseudo-) inverse of the matrix whose columns are
	// the axes' raw comparables, axis × comparable float.
	void calculateInverse();
	void recalculateResult();

	Eigen::MatrixXf matrix(Data *const &d);
	PCA::Matrix distanceMatrix();

	int useCorrelation = 1;

protected:
	// U (n×n, one axis per column) and the singular values, largest first,
	// of the n×n matrix m.
	virtual void decompose(Eigen::MatrixXf const &m, Eigen::MatrixXf &u,
	                       Eigen::VectorXf &w);

	std::mutex inverseMutex;
};

#endif
