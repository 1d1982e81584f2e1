/*
 * Copies a square matrix into the double rows of a PCA::SVD, decomposes and sorts it there, and
 * copies U and the values back.
 */
#include "core/utils/svd_decompose.h"
#include "core/utils/PCA.h"

#include <stdexcept>

void PCA::decompose_with_own_svd(Eigen::MatrixXf const &m, Eigen::MatrixXf &u,
                                 Eigen::VectorXf &w)
{
	if (m.rows() != m.cols())
	{
		throw std::runtime_error("Kelvo space decomposition needs a square "
		                         "matrix.");
	}
	int n = m.rows();
	PCA::SVD s;
	PCA::setupSVD(&s, n, n);
	try
	{
		for (int i = 0; i < n; i++)
		{
			for (int j = 0; j < n; j++)
			{
				s.u.ptrs[i][j] = m(i, j);
			}
		}
		PCA::runSVD(&s);
		PCA::reorderSVD(&s);
	}
	catch (...)
	{
		// The struct is released by hand, so a throw from runSVD or reorderSVD has to pass through
		// here.
		PCA::freeSVD(&s);
		throw;
	}

	u.resize(n, n);
	w.resize(n);
	for (int i = 0; i < n; i++)
	{
		for (int j = 0; j < n; j++)
		{
			u(i, j) = s.u.ptrs[i][j];
		}
		w(i) = s.w[i];
	}
	PCA::freeSVD(&s);
}
