/*
 * Takes the full U and the singular values from Eigen, which sorts them in decreasing order.
 */
#include "core/utils/svd_decompose.h"

#include <Eigen/SVD>

void PCA::decompose_with_eigen(Eigen::MatrixXf const &m, Eigen::MatrixXf &u,
                               Eigen::VectorXf &w)
{
	Eigen::BDCSVD<Eigen::MatrixXf> svd(m, Eigen::ComputeFullU);
	u = svd.matrixU();
	w = svd.singularValues();
}
