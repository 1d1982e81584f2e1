#ifndef KELVO_SVD_DECOMPOSE_H
#define KELVO_SVD_DECOMPOSE_H

// The two decompositions a Kelvo space can be built on: the left singular
// vectors U (one per column) and the singular values, largest first, of a
// square single-precision matrix. Both throw std::runtime_error on failure.

#include <Eigen/Core>

namespace PCA
{

// Eigen's divide-and-conquer SVD, U only.
void decompose_with_eigen(Eigen::MatrixXf const &m, Eigen::MatrixXf &u,
                          Eigen::VectorXf &w);

// The own Golub–Reinsch SVD in double precision, sorted afterwards.
void decompose_with_own_svd(Eigen::MatrixXf const &m, Eigen::MatrixXf &u,
                            Eigen::VectorXf &w);

} // namespace PCA

#endif
