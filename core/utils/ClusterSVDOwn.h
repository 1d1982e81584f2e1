#ifndef KELVO_CLUSTER_SVD_OWN_H
#define KELVO_CLUSTER_SVD_OWN_H

// The same Kelvo space decomposed by the own Golub–Reinsch SVD on double
// matrices, as the earlier edition lays its spaces out.

#include "core/utils/ClusterSVD.h"

class ClusterSVDOwn : public ClusterSVD
{
public:
	ClusterSVDOwn(Data *const &data);

protected:
	void decompose(Eigen::MatrixXf const &m, Eigen::MatrixXf &u,
	               Eigen::VectorXf &w) override;
};

#endif
