/*
 * Provides dense double matrices on the C heap, with copying, products, distances and JSON, and
 * the singular value work built on them. A matrix is one row-major block plus a table of row
 * pointers into it, so code can use either vals or ptrs. setupMatrix() allocates both and
 * freeMatrix() releases them. For an SVD the order is setupSVD(), fill u with the input, then
 * runSVD() or invertSVD(), which overwrite u, and finally freeSVD().
 */
#include "core/utils/PCA.h"
#include "core/utils/Line.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

namespace PCA
{

namespace
{

void *allocate(size_t count, size_t size)
{
	if (count == 0)
	{
		return nullptr;
	}
	// calloc returns zeroed memory, and callers rely on it: multMatrices() adds into a new matrix
	// and distancesFrom() never writes its diagonal.
	void *p = std::calloc(count, size);
	if (p == nullptr)
	{
		throw std::runtime_error("Error allocating memory!");
	}
	return p;
}

std::string size_text(Matrix const &a, Matrix const &b, Matrix const &c)
{
	std::ostringstream ss;
	ss << "(" << a.rows << " x " << a.cols << ")"
	   << " and (" << b.rows << " x " << b.cols << ")"
	   << " to fit (" << c.rows << " x " << c.cols << ")";
	return ss.str();
}

} // namespace

Matrix::Matrix(Eigen::MatrixXf const &e)
{
	setupMatrix(this, e.rows(), e.cols());
	for (int i = 0; i < rows; i++)
	{
		for (int j = 0; j < cols; j++)
		{
			ptrs[i][j] = e(i, j);
		}
	}
}

bool order_by_w(OrderW const &a, OrderW const &b)
{
	return a.w > b.w;
}

// Overwrites the pointers in m without freeing them, so m must be empty or already freed. The
// fields are set after both allocations succeed, so a throw leaves m as it was.
void setupMatrix(Matrix *m, int rows, int cols)
{
	if (rows < 0 || cols < 0)
	{
		throw std::runtime_error("Error allocating memory!");
	}
	// Widened before multiplying: 50000 x 50000 is 2.5e9, too large for a 32-bit int.
	size_t count = (size_t)rows * (size_t)cols;
	double *vals = (double *)allocate(count, sizeof(double));
	double **ptrs = nullptr;
	try
	{
		ptrs = (double **)allocate(rows, sizeof(double *));
	}
	catch (...)
	{
		std::free(vals);
		throw;
	}
	for (int i = 0; i < rows; i++)
	{
		// In a 2 x 3 matrix, row 1 starts at vals + 3.
		ptrs[i] = vals + (size_t)i * cols;
	}
	m->vals = vals;
	m->ptrs = ptrs;
	m->rows = rows;
	m->cols = cols;
}

void freeMatrix(Matrix *m)
{
	if (m == nullptr)
	{
		return;
	}
	std::free(m->vals);
	std::free(m->ptrs);
	// Cleared so that a second freeMatrix() does nothing and copyMatrix() sees an empty matrix it
	// may allocate.
	m->vals = nullptr;
	m->ptrs = nullptr;
	m->rows = 0;
	m->cols = 0;
}

void zeroMatrix(Matrix *m)
{
	size_t count = (size_t)m->rows * m->cols;
	std::fill(m->vals, m->vals + count, 0.0);
}

void copyMatrix(Matrix &dest, Matrix const &src)
{
	if (dest.rows == 0 && dest.cols == 0)
	{
		setupMatrix(&dest, src.rows, src.cols);
	}
	if (dest.rows < src.rows || dest.cols < src.cols)
	{
		throw std::runtime_error("Destination rows/cols not compatible "
		                         "with source matrix.");
	}
	if (dest.rows == src.rows && dest.cols == src.cols)
	{
		size_t count = (size_t)src.rows * src.cols;
		std::copy(src.vals, src.vals + count, dest.vals);
		return;
	}
	// A larger destination has longer rows, so the blocks do not line up and each row is copied
	// separately. Cells outside the source's size keep their old values.
	for (int i = 0; i < src.rows; i++)
	{
		std::copy(src.ptrs[i], src.ptrs[i] + src.cols, dest.ptrs[i]);
	}
}

Matrix transpose(Matrix *m)
{
	Matrix t;
	setupMatrix(&t, m->cols, m->rows);
	for (int i = 0; i < m->rows; i++)
	{
		for (int j = 0; j < m->cols; j++)
		{
			t.ptrs[j][i] = m->ptrs[i][j];
		}
	}
	return t;
}

void multMatrices(Matrix const &a, Matrix const &b, Matrix &c)
{
	std::string sizes = size_text(a, b, c);
	if (a.cols != b.rows)
	{
		throw std::runtime_error("Trying to multiply incompatible matrices:"
		                         + sizes);
	}
	// A c with columns counts as already allocated and must fit exactly. It is zeroed because the
	// loop below accumulates, so c must not share storage with a or b.
	if (c.cols >= 1)
	{
		if (c.rows != a.rows || c.cols != b.cols)
		{
			throw std::runtime_error("Pre-allocated matrix has improper "
			                         "dimensions: " + sizes);
		}
		zeroMatrix(&c);
	}
	else
	{
		setupMatrix(&c, a.rows, b.cols);
	}

	for (int i = 0; i < a.rows; i++)
	{
		for (int j = 0; j < b.cols; j++)
		{
			for (int k = 0; k < a.cols; k++)
			{
				c.ptrs[i][j] += a.ptrs[i][k] * b.ptrs[k][j];
			}
		}
	}
}

Matrix distancesFrom(Matrix &m)
{
	Matrix d;
	setupMatrix(&d, m.rows, m.rows);
	for (int i = 0; i < m.rows; i++)
	{
		for (int j = 0; j < m.rows; j++)
		{
			if (i == j)
			{
				continue;
			}
			double sum = 0;
			for (int k = 0; k < m.cols; k++)
			{
				double a = m.ptrs[i][k];
				double b = m.ptrs[j][k];
				// A coordinate missing in either row is left out, with no scaling up for the lost
				// term: (0, 0, NaN) and (3, 4, 7) are 5 apart.
				if (std::isnan(a) || std::isnan(b))
				{
					continue;
				}
				sum += (float)((a - b) * (a - b));
			}
			d.ptrs[i][j] = std::sqrt(sum);
		}
	}
	return d;
}

void printMatrix(Matrix *m)
{
	for (int i = 0; i < m->rows; i++)
	{
		// Declared inside the loop so that it is written at the end of each row. Another thread's
		// output can fall between rows but not within one.
		Line line;
		for (int j = 0; j < m->cols; j++)
		{
			line << m->ptrs[i][j] << " ";
		}
	}
	print_line("");
}

void to_json(nlohmann::json &j, Matrix const &m)
{
	j["rows"] = m.rows;
	j["cols"] = m.cols;
	nlohmann::json vals = nlohmann::json::array();
	size_t count = (size_t)m.rows * m.cols;
	for (size_t i = 0; i < count; i++)
	{
		vals.push_back((double)m.vals[i]);
	}
	j["vals"] = vals;
}

// Matrices arrive from files: sizes and the value count are checked before
// anything is allocated, and nothing past the array is read.
void from_json(nlohmann::json const &j, Matrix &m)
{
	// at() throws when a key is absent, so m is untouched if the input is incomplete.
	int rows = j.at("rows").get<int>();
	int cols = j.at("cols").get<int>();
	std::vector<double> vals = j.at("vals").get<std::vector<double>>();

	if (rows < 0 || cols < 0)
	{
		throw std::runtime_error("Matrix has a negative number of rows "
		                         "or columns.");
	}
	size_t count = (size_t)rows * (size_t)cols;
	if (vals.size() < count)
	{
		throw std::runtime_error("Matrix holds fewer values than its rows "
		                         "and columns need.");
	}

	setupMatrix(&m, rows, cols);
	std::copy(vals.begin(), vals.begin() + count, m.vals);
}

void setupSVD(SVD *s, int m, int n)
{
	// n = 0 asks for a square problem. u gets at least n rows: m = 2, n = 3 makes it 3 x 3, and
	// the extra row stays zero unless filled.
	if (n == 0)
	{
		n = m;
	}
	setupMatrix(&s->u, std::max(m, n), n);
	setupMatrix(&s->v, n, n);
	s->w = (double *)allocate(n, sizeof(double));
	s->work = (double *)allocate(n, sizeof(double));
}

bool runSVD(SVD *s)
{
	svdcmp(s->u.ptrs, s->u.rows, s->u.cols, s->w, s->v.ptrs, &s->work);
	return true;
}

// Leaves U·diag(1/w)·Vᵀ in u, replacing the input; for a symmetric input this is its inverse, or
// the pseudo-inverse when values are dropped. w and v keep what runSVD() gave.
bool invertSVD(SVD *s)
{
	runSVD(s);

	Matrix &u = s->u;
	Matrix &v = s->v;
	for (int c = 0; c < u.cols; c++)
	{
		// Dividing by a value near zero would swamp the result, so that column is zeroed instead.
		// Written as a negated >= so that NaN is dropped too.
		bool drop = !(s->w[c] >= 1e-6);
		for (int i = 0; i < u.rows; i++)
		{
			u.ptrs[i][c] = drop ? 0 : u.ptrs[i][c] / s->w[c];
		}
	}

	// A separate matrix is needed because each sum reads a whole row of u, which writing in place
	// would already have altered.
	Matrix t;
	setupMatrix(&t, u.rows, u.cols);
	for (int i = 0; i < u.rows; i++)
	{
		for (int k = 0; k < u.cols; k++)
		{
			double sum = 0;
			for (int l = 0; l < u.cols; l++)
			{
				sum += u.ptrs[i][l] * v.ptrs[k][l];
			}
			t.ptrs[i][k] = sum;
		}
	}
	copyMatrix(u, t);
	freeMatrix(&t);
	return true;
}

// Sorts w from largest to smallest and moves the columns of u and v with it, so column j still
// belongs to w[j]. For w = {1, 5, 3} the columns are taken from 1, 2 and 0. Equal values may end
// up in either order.
void reorderSVD(SVD *s)
{
	int n = s->v.cols;
	std::vector<OrderW> order(n);
	for (int i = 0; i < n; i++)
	{
		order[i].w = s->w[i];
		order[i].index = i;
	}
	std::sort(order.begin(), order.end(), order_by_w);

	// Columns are read from copies, since writing column 0 in place would destroy one that a later
	// step still needs.
	Matrix u, v;
	copyMatrix(u, s->u);
	copyMatrix(v, s->v);
	for (int j = 0; j < n; j++)
	{
		int from = order[j].index;
		for (int i = 0; i < u.rows; i++)
		{
			s->u.ptrs[i][j] = u.ptrs[i][from];
		}
		for (int i = 0; i < v.rows; i++)
		{
			s->v.ptrs[i][j] = v.ptrs[i][from];
		}
		s->w[j] = order[j].w;
	}
	freeMatrix(&u);
	freeMatrix(&v);
}

void freeSVD(SVD *s)
{
	freeMatrix(&s->u);
	freeMatrix(&s->v);
	std::free(s->w);
	std::free(s->work);
	// Nulled so that a repeated freeSVD() is harmless, as free accepts a null pointer.
	s->w = nullptr;
	s->work = nullptr;
}

} // namespace PCA
