/*
 * Swaps only the decomposition step; ClusterSVD's layout and mapping are used unchanged.
 */
#include "core/utils/ClusterSVDOwn.h"
#include "core/utils/svd_decompose.h"

ClusterSVDOwn::ClusterSVDOwn(Data *const &data) : ClusterSVD(data)
{
}

void ClusterSVDOwn::decompose(Eigen::MatrixXf const &m, Eigen::MatrixXf &u,
                              Eigen::VectorXf &w)
{
	PCA::decompose_with_own_svd(m, u, w);
}
