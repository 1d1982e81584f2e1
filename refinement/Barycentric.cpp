/*
 * The constructor spreads vertices over a sphere and solves once for the matrix that turns a point
 * into weights over them. convert() adds the parameters to the vertices and returns a function
 * that weighs a point against the original vertices, then rebuilds it from the shifted ones. Where
 * the vertices span the space, zero parameters therefore return the point itself, and one shift
 * common to all vertices moves it by just that shift.
 */
#include "refinement/Barycentric.h"

#include "core/utils/Hypersphere.h"

#include <memory>

Barycentric::Barycentric(int dims, int vertices) : _dims(dims), _vertices(vertices)
{
	if (dims <= 0 || vertices <= 0)
	{
		return;
	}

	Hypersphere sphere(dims, vertices);
	sphere.prepareFibonacci();
	PCA::setupMatrix(&_vertexMatrix, dims, vertices);
	for (int j = 0; j < vertices && j < (int)sphere.pointCount(); j++)
	{
		for (int k = 0; k < dims; k++)
		{
			_vertexMatrix.ptrs[k][j] = sphere.point(j)[k];
		}
	}

	// The transpose of the pseudo-inverse of the rows (vertex, 1).
	PCA::SVD svd;
	PCA::setupSVD(&svd, vertices, dims + 1);
	for (int j = 0; j < vertices; j++)
	{
		for (int k = 0; k < dims; k++)
		{
			svd.u.ptrs[j][k] = _vertexMatrix.ptrs[k][j];
		}
		// The extra column of ones is what asks the weights to sum to one.
		svd.u.ptrs[j][dims] = 1;
	}
	PCA::invertSVD(&svd);
	PCA::setupMatrix(&_weightMatrix, vertices, dims + 1);
	for (int j = 0; j < vertices; j++)
	{
		for (int k = 0; k <= dims; k++)
		{
			_weightMatrix.ptrs[j][k] = svd.u.ptrs[j][k];
		}
	}
	PCA::freeSVD(&svd);
}

Barycentric::Barycentric(const Barycentric &other)
: _dims(other._dims), _vertices(other._vertices)
{
	// Matrices that were never set up are left alone. The destructor frees both, so each object
	// needs storage of its own.
	if (other._vertexMatrix.rows > 0)
	{
		PCA::copyMatrix(_vertexMatrix, other._vertexMatrix);
		PCA::copyMatrix(_weightMatrix, other._weightMatrix);
	}
}

Barycentric::~Barycentric()
{
	PCA::freeMatrix(&_vertexMatrix);
	PCA::freeMatrix(&_weightMatrix);
}

Barycentric::Converter Barycentric::convert(const std::vector<float> &params) const
{
	const int dims = _dims;
	const int vertices = _vertices;
	if (dims <= 0 || (int)params.size() < dims * vertices)
	{
		return [](const Coord::Get &c) { return c; };
	}

	// Held by shared pointers, so the returned function can outlive this object and copies of it
	// share one set of numbers.
	auto v = std::make_shared<std::vector<double>>(dims * vertices);
	auto w = std::make_shared<std::vector<double>>(vertices * (dims + 1));
	for (int i = 0; i < dims; i++)
	{
		// Parameters run through the vertices of one dimension before the next: with 4 vertices,
		// dimension 1 of vertex 2 is params[6].
		for (int j = 0; j < vertices; j++)
		{
			(*v)[i * vertices + j] = _vertexMatrix.ptrs[i][j] + params[i * vertices + j];
		}
	}
	for (int j = 0; j < vertices; j++)
	{
		for (int k = 0; k <= dims; k++)
		{
			(*w)[j * (dims + 1) + k] = _weightMatrix.ptrs[j][k];
		}
	}

	return [v, w, dims, vertices](const Coord::Get &c) -> Coord::Get
	{
		// The last entry stays 1 to meet the column of ones in the weights.
		std::vector<double> x(dims + 1, 1.);
		for (int k = 0; k < dims; k++)
		{
			x[k] = c(k);
		}
		std::vector<double> weights(vertices, 0.);
		for (int j = 0; j < vertices; j++)
		{
			for (int k = 0; k <= dims; k++)
			{
				weights[j] += (*w)[j * (dims + 1) + k] * x[k];
			}
		}
		auto moved = std::make_shared<std::vector<float>>(dims, 0.f);
		for (int i = 0; i < dims; i++)
		{
			double sum = 0;
			for (int j = 0; j < vertices; j++)
			{
				sum += (*v)[i * vertices + j] * weights[j];
			}
			(*moved)[i] = (float)sum;
		}
		// The point is worked out once, above; reading it is then a lookup, and an index out of
		// range reads as 0.
		return [moved](int i) -> float
		{
			return (i >= 0 && i < (int)moved->size()) ? (*moved)[i] : 0.f;
		};
	};
}
