/*
 * Compares the vectors of a data set with one another and combines them by weights. The functions
 * that build a matrix call findDifferences() first, because they work on the comparables it
 * prepares, and the correlation and distance matrices turn a value that is not finite into 0.
 * applyNormals() and removeNormals() convert between raw and normalised values, and weightedSum()
 * undoes the normalising as it adds. Loops stop at the shortest array involved.
 */
#include "core/utils/Data.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

Data::Data(int entryCount) : entryCount(entryCount)
{
}

int Data::groupForIndex(int i)
{
	if (i < 0 || i >= (int)groups.size())
	{
		return 0;
	}
	return groups[i];
}

// The cosine of the two vectors, with no mean taken off: (1, 2) and (2, 4) give 10 / √(20 · 5) =
// 1. A vector of zeros gives 0 / 0, which the matrix functions replace with 0.
float Data::correlation_between(std::vector<float> const &a,
                                std::vector<float> const &b)
{
	float ab = 0, aa = 0, bb = 0;
	size_t n = std::min(a.size(), b.size());
	for (size_t k = 0; k < n; k++)
	{
		if (!std::isfinite(a[k]) || !std::isfinite(b[k]))
		{
			continue;
		}
		ab += a[k] * b[k];
		aa += a[k] * a[k];
		bb += b[k] * b[k];
	}
	return ab / std::sqrt(bb * aa);
}

float Data::correlation_between(int i, int j)
{
	if (i == j)
	{
		return 1;
	}
	return correlation_between(comparables[i], comparables[j]);
}

float Data::distance_between(int i, int j)
{
	if (i == j)
	{
		return 0;
	}
	std::vector<float> const &a = comparables[i];
	std::vector<float> const &b = comparables[j];
	// A negative length is raised to 0 before the cast, which would otherwise turn it into a huge
	// count.
	size_t n = std::min({(size_t)std::max(comparableLength(), 0),
	                     a.size(), b.size()});
	float sum = 0;
	for (size_t k = 0; k < n; k++)
	{
		if (std::isnan(a[k]) || std::isnan(b[k]))
		{
			continue;
		}
		// Skipped positions add nothing and the sum is not rescaled for them, so pairs with many
		// missing values come out closer.
		float d = (a[k] - b[k]) * (a[k] - b[k]);
		if (std::isfinite(d))
		{
			sum += d;
		}
	}
	return std::sqrt(sum);
}

Eigen::MatrixXf Data::arbitraryMatrix(std::function<float(int, int)> const &f)
{
	findDifferences();
	int n = vectorCount();
	Eigen::MatrixXf m(n, n);
	for (int i = 0; i < n; i++)
	{
		for (int j = 0; j < n; j++)
		{
			// The measure gets the column first: m(0, 2) holds f(2, 0).
			float v = f(j, i);
			m(i, j) = std::isfinite(v) ? v : 0;
		}
	}
	return m;
}

Eigen::MatrixXf Data::distanceMatrix()
{
	return arbitraryMatrix([this](int i, int j)
	                       { return distance_between(i, j); });
}

// Comparables of one length without a missing value (as findDifferences
// leaves them) correlate through one matrix product: the cosine of two
// rows is their dot product over the roots of their own. Any other set
// takes the pairwise measure, which skips missing values pair by pair.
Eigen::MatrixXf Data::correlationMatrix()
{
	findDifferences();
	int n = vectorCount();
	size_t m = comparables.empty() ? 0 : comparables[0].size();
	// The product below reads one comparable per row of the result, so their number has to equal
	// vectorCount().
	bool plain = (int)comparables.size() == n;
	for (size_t i = 0; plain && i < comparables.size(); i++)
	{
		const std::vector<float> &c = comparables[i];
		plain = c.size() == m &&
		        std::all_of(c.begin(), c.end(),
		                    [](float x) { return std::isfinite(x); });
	}
	if (!plain)
	{
		return arbitraryMatrix([this](int i, int j)
		                       { return correlation_between(i, j); });
	}

	Eigen::MatrixXf a(n, m);
	for (int i = 0; i < n; i++)
	{
		a.row(i) = Eigen::Map<const Eigen::RowVectorXf>(comparables[i].data(),
		                                                m);
	}
	Eigen::MatrixXf dots = a * a.transpose();
	Eigen::MatrixXf r(n, n);
	for (int j = 0; j < n; j++)
	{
		for (int i = 0; i < n; i++)
		{
			// Rows (3, 4) and (4, 3) give 24 / √(25 · 25) = 0.96. The diagonal is set outright, so
			// a row of zeros still has 1 there and 0 elsewhere.
			float v = (i == j) ? 1 : dots(i, j) / std::sqrt(dots(i, i) *
			                                                dots(j, j));
			r(i, j) = std::isfinite(v) ? v : 0;
		}
	}
	return r;
}

// Divides by the normals in place: 10 with a normal of 2 becomes 5. A normal of 0 gives 0, which
// removeNormals() cannot turn back into the raw value.
void Data::applyNormals(std::vector<float> &v)
{
	size_t n = std::min({(size_t)std::max(comparableLength(), 0),
	                     v.size(), normals.size()});
	for (size_t k = 0; k < n; k++)
	{
		float x = v[k] / normals[k];
		v[k] = std::isfinite(x) ? x : 0;
	}
}

void Data::removeNormals(std::vector<float> &v)
{
	size_t n = std::min({(size_t)std::max(comparableLength(), 0),
	                     v.size(), normals.size()});
	for (size_t k = 0; k < n; k++)
	{
		float x = v[k] * normals[k];
		v[k] = std::isfinite(x) ? x : 0;
	}
}

// Takes the differences and then sums. Code needing many sums over the same data calls
// findDifferences() once and weightedSum() for each, as calculateInverse() does.
std::vector<float> Data::weightedComparable(std::vector<float> const &weights)
{
	if (weights.size() != vectorCount())
	{
		throw std::runtime_error("Weights for data group do not match "
		                         "number of data points");
	}
	findDifferences();
	return weightedSum(weights);
}

// Expects the differences to have been taken already. Each output float adds weight · value ·
// normal over the vectors: weights 0.5 and 2, values 4 and 1 and a normal of 3 give 6 + 6 = 12.
std::vector<float> Data::weightedSum(std::vector<float> const &weights)
{
	if (weights.size() != vectorCount())
	{
		throw std::runtime_error("Weights for data group do not match "
		                         "number of data points");
	}
	size_t length = std::max(comparableLength(), 0);
	std::vector<float> result(length, 0.f);
	for (size_t i = 0; i < weights.size() && i < comparables.size(); i++)
	{
		std::vector<float> const &c = comparables[i];
		// Floats past the shortest of the three keep their starting 0.
		size_t n = std::min({length, c.size(), normals.size()});
		for (size_t k = 0; k < n; k++)
		{
			float x = weights[i] * c[k] * normals[k];
			if (std::isfinite(x))
			{
				result[k] += x;
			}
		}
	}
	return result;
}

Eigen::MatrixXf Data::dataMatrix()
{
	findDifferences();
	int rows = comparables.size();
	int cols = std::max(comparableLength(), 0);
	// Starting from zeros pads comparables shorter than the common length; longer ones are cut.
	Eigen::MatrixXf m = Eigen::MatrixXf::Zero(rows, cols);
	for (int i = 0; i < rows; i++)
	{
		int n = std::min(cols, (int)comparables[i].size());
		for (int k = 0; k < n; k++)
		{
			m(i, k) = comparables[i][k];
		}
	}
	return m;
}
