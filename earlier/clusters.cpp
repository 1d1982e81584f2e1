/*
 * Wraps the PCA decomposition for nested vectors and writes the clusters' export lines. Each
 * csvLine() call recomputes the whole axis through rawVector(), which takes the cluster's mutex,
 * and then formats entry i.
 */
#include "earlier/clusters.h"

#include <glm/geometric.hpp>

namespace earlier
{

void own_svd(const std::vector<std::vector<double>> &m,
             std::vector<std::vector<double>> &u, std::vector<double> &w)
{
	int n = (int)m.size();
	for (const std::vector<double> &row : m)
	{
		if ((int)row.size() != n)
		{
			throw std::runtime_error("matrix is not square");
		}
	}
	PCA::SVD s;
	PCA::setupSVD(&s, n, n);
	try
	{
		for (int i = 0; i < n; i++)
		{
			for (int j = 0; j < n; j++)
			{
				s.u.ptrs[i][j] = m[i][j];
			}
		}
		if (!PCA::runSVD(&s))
		{
			throw std::runtime_error("no convergence");
		}
		// The PCA routines work in place: s.u held the input matrix and now holds U, with its
		// columns ordered to match s.w.
		PCA::reorderSVD(&s);
	}
	catch (...)
	{
		PCA::freeSVD(&s);
		throw;
	}
	// The outputs are touched only after success, so a throw leaves the caller's u and w as they
	// were.
	u.assign(n, std::vector<double>(n, 0));
	w.assign(n, 0);
	for (int i = 0; i < n; i++)
	{
		for (int j = 0; j < n; j++)
		{
			u[i][j] = s.u.ptrs[i][j];
		}
		w[i] = s.w[i];
	}
	PCA::freeSVD(&s);
}

namespace
{
	std::string fixed6(double v)
	{
		std::ostringstream out;
		out << std::fixed << std::setprecision(6) << v;
		return out.str();
	}
}

std::string TorsionCluster::csvLine(int axis, int i)
{
	std::vector<Angular> raw = rawVector(axis);
	const ResidueTorsion &header = _group.headers.at(i);
	// A header beyond the raw vector prints as 0.000000, while an index outside the headers throws
	// from at().
	double value = (i < (int)raw.size()) ? raw[i].value : 0;
	return header.desc() + ", " + fixed6(value);
}

std::string PositionalCluster::csvLine(int axis, int i)
{
	std::vector<Posular> raw = rawVector(axis);
	const Atom3DPosition &header = _group.headers.at(i);
	Posular p = (i < (int)raw.size()) ? raw[i] : Posular();
	double length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
	return header.desc() + ", " + p.str() + ", " + fixed6(length);
}

}
