/*
 * Lays a data set out by decomposing its square matrix of correlations or distances into axes and
 * weights. cluster() comes first and sets result, singularValues and scaleFactor, and sizes
 * mapped. calculateInverse() then builds from those axes the matrix that mapComparable() applies
 * to a vector, and recalculateResult() uses it to fill mapped. cluster() leaves inverse alone, so
 * the two later steps have to follow each new layout.
 */
#include "core/utils/ClusterSVD.h"
#include "core/utils/Data.h"
#include "core/utils/svd_decompose.h"
#include "core/utils/Line.h"

#include <Eigen/SVD>
#include <cmath>
#include <iostream>
#include <stdexcept>

ClusterSVD::ClusterSVD(Data *const &data) : Cluster(data)
{
}

Eigen::MatrixXf ClusterSVD::matrix(Data *const &d)
{
	return useCorrelation ? d->correlationMatrix() : d->distanceMatrix();
}

void ClusterSVD::decompose(Eigen::MatrixXf const &m, Eigen::MatrixXf &u,
                           Eigen::VectorXf &w)
{
	PCA::decompose_with_eigen(m, u, w);
}

void ClusterSVD::cluster()
{
	if (data->vectorCount() == 0)
	{
		return;
	}

	// Both matrices take the differences afresh.
	Eigen::MatrixXf m = matrix(data);
	int n = m.rows();

	Eigen::MatrixXf u;
	Eigen::VectorXf w;
	// Works on locals, so if it throws no member has changed yet.
	decompose(m, u, w);

	PCA::Matrix fresh;
	PCA::setupMatrix(&fresh, n, n);
	PCA::freeMatrix(&mapped);
	// The copy hands the new storage to mapped, which the destructor frees, so fresh must not be
	// freed here.
	mapped = fresh;

	float w0 = w(0);
	// Scaled by the first singular value, which scaleFactor takes out again: with a value of 4, a
	// share of 0.5 is stored as 2, and weights() returns 2 · 0.25 = 0.5.
	result = u * w0;
	singularValues = w;

	Line() << "weight: " << w0;
	// Rows without any difference give nothing to scale by.
	scaleFactor = (w0 > 0 && std::isfinite(w0)) ? 1 / w0 : 1;
	changes++;
}

float ClusterSVD::weight(int axis) const
{
	if (axis < 0 || axis >= singularValues.size())
	{
		return 0;
	}
	return singularValues(axis);
}

bool ClusterSVD::givesTorsionAngles()
{
	return true;
}

bool ClusterSVD::canMapVectors()
{
	return true;
}

int ClusterSVD::displayableDimensions()
{
	return 3;
}

void ClusterSVD::chooseBestAxes(std::vector<float> &values)
{
	bestAxisFit(values);
}

// Stretches each shown axis by its weight over the mean weight, so strong axes look longer while
// the overall size stays similar. Weights of 6, 3 and 0 have a mean of 3 and give factors of 2, 1
// and 0.
void ClusterSVD::reweight(glm::vec3 &p) const
{
	float sum = 0;
	size_t n = rows();
	for (size_t k = 0; k < 3; k++)
	{
		if (n > k)
		{
			float w = weight((int)axes[k]);
			p[k] *= w;
			sum += w;
		}
	}
	sum /= 3;
	if (sum > 0 && std::isfinite(sum))
	{
		p /= sum;
	}
}

glm::vec3 ClusterSVD::pointForDisplay(int i) const
{
	glm::vec3 p = point(i);
	reweight(p);
	return p;
}

glm::vec3 ClusterSVD::pointForDisplay(std::vector<float> &coordinates) const
{
	glm::vec3 p = point(coordinates);
	reweight(p);
	return p;
}

std::vector<float> ClusterSVD::mapComparable(std::vector<float> &raw)
{
	std::lock_guard<std::mutex> lock(inverseMutex);
	if (inverse.size() == 0)
	{
		return {};
	}
	if ((Eigen::Index)raw.size() != inverse.cols())
	{
		throw std::runtime_error("Vector does not match the length of the "
		                         "Kelvo space's comparables.");
	}
	Eigen::Map<Eigen::VectorXf> x(raw.data(), raw.size());
	Eigen::VectorXf y = inverse * x;
	return std::vector<float>(y.data(), y.data() + y.size());
}

// The axes' raw comparables are rarely as many as the comparable's floats,
// so the mapping is the least-squares inverse: for a raw comparable x it
// gives the axis coordinates c minimising |Z·c − x|, of least norm where
// axes are redundant. Directions below the precision of the single-
// precision data are dropped.
void ClusterSVD::calculateInverse()
{
	// Held for the whole calculation, so mapComparable() waits instead of reading a half-replaced
	// inverse.
	std::lock_guard<std::mutex> lock(inverseMutex);
	int m = data->comparable_size() * data->entryCount;
	int d = singularValues.size();

	// One set of differences serves every axis.
	data->findDifferences();
	Eigen::MatrixXd z = Eigen::MatrixXd::Zero(m, d);
	for (int j = 0; j < d; j++)
	{
		std::vector<float> raw = data->weightedSum(weights(j));
		for (int k = 0; k < m && k < (int)raw.size(); k++)
		{
			z(k, j) = raw[k];
		}
	}

	if (m == 0 || d == 0)
	{
		inverse = Eigen::MatrixXf::Zero(d, m);
		return;
	}

	Eigen::BDCSVD<Eigen::MatrixXd> svd(z, Eigen::ComputeThinU |
	                                          Eigen::ComputeThinV);
	Eigen::VectorXd s = svd.singularValues();
	// The cut-off is relative to the largest value: for 100, 1 and 0.0005 it is 0.001, so the last
	// is dropped. Its reciprocal, 2000, would magnify rounding noise; leaving 0 takes that
	// direction out.
	double tolerance = 1e-5 * s(0);
	Eigen::VectorXd sInv = Eigen::VectorXd::Zero(s.size());
	for (int k = 0; k < s.size(); k++)
	{
		if (s(k) > tolerance)
		{
			sInv(k) = 1 / s(k);
		}
	}
	// The result has an axis per row and a comparable float per column, the width mapComparable()
	// checks against.
	Eigen::MatrixXd pinv = svd.matrixV() * sInv.asDiagonal() *
	                       svd.matrixU().transpose();
	inverse = pinv.cast<float>();
}

void ClusterSVD::recalculateResult()
{
	size_t n = std::min(data->vectorCount(), data->comparables.size());
	for (size_t i = 0; i < n && (int)i < mapped.rows; i++)
	{
		std::vector<float> raw = data->comparables[i];
		// weightedSum() multiplies by the normals when it builds the columns behind the inverse,
		// so the vector needs the same scaling before it is mapped. The work is done on a copy,
		// leaving the stored comparable as it was.
		data->removeNormals(raw);
		// Takes inverseMutex itself, so this loop must not hold it. Without an inverse it returns
		// nothing and mapped keeps its values.
		std::vector<float> coords = mapComparable(raw);
		for (int j = 0; j < mapped.cols && j < (int)coords.size(); j++)
		{
			mapped.ptrs[i][j] = coords[j];
		}
	}
}

PCA::Matrix ClusterSVD::distanceMatrix()
{
	return PCA::distancesFrom(mapped);
}
