// The own Golub–Reinsch singular value decomposition and the older routines
// on matrices given as arrays of separately allocated rows.

#include "core/utils/PCA.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace
{

// Scratch vector made for one call, released on every way out.
struct Scratch
{
	double *owned = nullptr;
	~Scratch() { vect_delete(owned); }
};

// True when x is too small to change anorm in a double sum, so the tolerance scales with the
// matrix. With anorm 1, 1e-17 is negligible and 1e-15 is not.
inline bool negligible(double x, double anorm)
{
	return std::fabs(x) + anorm == anorm;
}

// Householder reflector sign: the leading element moves away from zero.
inline double reflector(double f, double s)
{
	return (f > 0) ? -std::sqrt(s) : std::sqrt(s);
}

// A NaN never compares as negligible, so without this check the sweeps would run to their limit.
// It comes before a is altered.
void check_finite(double **a, unsigned int m, unsigned int n)
{
	for (unsigned int i = 0; i < m; i++)
	{
		for (unsigned int j = 0; j < n; j++)
		{
			if (!std::isfinite(a[i][j]))
			{
				throw std::runtime_error("Cannot decompose a matrix holding "
				                         "non-finite values.");
			}
		}
	}
}

// Stage 1: Householder reduction to upper bidiagonal form; the diagonal goes
// into w and the superdiagonal into rv1. Returns anorm.
double bidiagonalise(double **a, int m, int n, double *w, double *rv1)
{
	double g = 0, scale = 0, anorm = 0;
	for (int i = 0; i < n; i++)
	{
		int l = i + 1;
		// g and scale still hold the row step of the previous i, so each superdiagonal entry is
		// stored one turn late. On the first turn both are zero, which makes rv1[0] zero.
		rv1[i] = scale * g;
		g = 0;
		double s = 0;
		scale = 0;

		// Column i is divided by the sum of its absolute values before squaring, to keep s from
		// overflowing or vanishing; the result is scaled back afterwards. For a column (3, 4)
		// scale is 7, s is 25/49 and g is -5/7, giving w = -5.
		for (int k = i; k < m; k++)
		{
			scale += std::fabs(a[k][i]);
		}
		if (scale != 0)
		{
			for (int k = i; k < m; k++)
			{
				a[k][i] /= scale;
				s += a[k][i] * a[k][i];
			}
			double f = a[i][i];
			g = reflector(f, s);
			// h equals minus half the squared length of the vector left in column i, so adding sum
			// / h times that vector reflects the later columns.
			double h = f * g - s;
			a[i][i] = f - g;
			for (int j = l; j < n; j++)
			{
				double sum = 0;
				for (int k = i; k < m; k++)
				{
					sum += a[k][i] * a[k][j];
				}
				double fac = sum / h;
				for (int k = i; k < m; k++)
				{
					a[k][j] += fac * a[k][i];
				}
			}
			for (int k = i; k < m; k++)
			{
				a[k][i] *= scale;
			}
		}
		w[i] = scale * g;

		g = 0;
		s = 0;
		scale = 0;
		if (i != n - 1)
		{
			for (int k = l; k < n; k++)
			{
				scale += std::fabs(a[i][k]);
			}
			if (scale != 0)
			{
				for (int k = l; k < n; k++)
				{
					a[i][k] /= scale;
					s += a[i][k] * a[i][k];
				}
				double f = a[i][l];
				g = reflector(f, s);
				double h = f * g - s;
				a[i][l] = f - g;
				for (int k = l; k < n; k++)
				{
					rv1[k] = a[i][k] / h;
				}
				for (int j = l; j < m; j++)
				{
					double sum = 0;
					for (int k = l; k < n; k++)
					{
						sum += a[j][k] * a[i][k];
					}
					for (int k = l; k < n; k++)
					{
						a[j][k] += sum * rv1[k];
					}
				}
				for (int k = l; k < n; k++)
				{
					a[i][k] *= scale;
				}
			}
		}
		anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
	}
	return anorm;
}

// Stage 2a: right-hand transformations into v.
void accumulate_right(double **a, int n, double **v, double *rv1)
{
	double g = 0;
	int l = n;
	// Runs from the last column back, so each reflection touches only the block of v already
	// filled. Column i holds the reflector during the update, then row and column i are reset to
	// the identity.
	for (int i = n - 1; i >= 0; i--)
	{
		if (i < n - 1)
		{
			if (g != 0)
			{
				for (int j = l; j < n; j++)
				{
					// Two divisions instead of one by the product a[i][l] * g, which could
					// underflow to zero.
					v[j][i] = (a[i][j] / a[i][l]) / g;
				}
				for (int j = l; j < n; j++)
				{
					double s = 0;
					for (int k = l; k < n; k++)
					{
						s += a[i][k] * v[k][j];
					}
					for (int k = l; k < n; k++)
					{
						v[k][j] += s * v[k][i];
					}
				}
			}
			for (int j = l; j < n; j++)
			{
				v[i][j] = 0;
				v[j][i] = 0;
			}
		}
		v[i][i] = 1;
		g = rv1[i];
		l = i;
	}
}

// Stage 2b: left-hand transformations into the columns of a, which become U.
void accumulate_left(double **a, int m, int n, double *w)
{
	// Each reflector is read from column i of a and then overwritten by the finished column of U.
	// Going backwards makes this possible without a second matrix.
	for (int i = n - 1; i >= 0; i--)
	{
		int l = i + 1;
		double g = w[i];
		for (int j = l; j < n; j++)
		{
			a[i][j] = 0;
		}
		if (g != 0)
		{
			g = 1 / g;
			for (int j = l; j < n; j++)
			{
				double s = 0;
				for (int k = l; k < m; k++)
				{
					s += a[k][i] * a[k][j];
				}
				double f = (s / a[i][i]) * g;
				for (int k = i; k < m; k++)
				{
					a[k][j] += f * a[k][i];
				}
			}
			for (int j = i; j < m; j++)
			{
				a[j][i] *= g;
			}
		}
		else
		{
			for (int j = i; j < m; j++)
			{
				a[j][i] = 0;
			}
		}
		a[i][i] += 1;
	}
}

inline void rotate_columns(double **x, int rows, int p, int q,
                           double c, double s)
{
	for (int j = 0; j < rows; j++)
	{
		double y = x[j][p];
		double z = x[j][q];
		x[j][p] = y * c + z * s;
		x[j][q] = z * c - y * s;
	}
}

// Zeroes rv1[l..k] when w[l-1] has become negligible, by rotations that
// chase the coupling of row l-1 along the block. The superdiagonal follows
// the rotations so that the bidiagonal form stays that of Uᵀ·A·V.
void cancel(double **a, int m, double *w, double *rv1, int l, int k,
            double anorm)
{
	// With c 0 and s 1 the first turn moves rv1[l] whole into f and leaves zero in its place. Each
	// later turn passes on the remainder until it is negligible.
	double c = 0, s = 1;
	int nm = l - 1;
	for (int i = l; i <= k; i++)
	{
		double f = s * rv1[i];
		rv1[i] = c * rv1[i];
		if (negligible(f, anorm))
		{
			break;
		}
		double g = w[i];
		double h = std::sqrt(f * f + g * g);
		w[i] = h;
		c = g / h;
		s = -f / h;
		rotate_columns(a, m, nm, i, c, s);
	}
}

// One implicit-shift QR sweep over the block l..k.
void qr_sweep(double **a, int m, int n, double *w, double **v, double *rv1,
              int l, int k)
{
	double x = w[l];
	double y = w[k - 1];
	double z = w[k];
	double g = rv1[k - 1];
	double h = rv1[k];
	double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2 * h * y);
	g = std::sqrt(f * f + 1);
	if (f < 0)
	{
		g = -g;
	}
	f = ((x - z) * (x + z) + h * (y / (f + g) - h)) / x;

	double c = 1, s = 1;
	for (int j = l; j < k; j++)
	{
		int i = j + 1;
		g = rv1[i];
		y = w[i];
		h = s * g;
		g = c * g;
		z = std::sqrt(f * f + h * h);
		rv1[j] = z;
		if (z != 0)
		{
			c = f / z;
			s = h / z;
		}
		f = x * c + g * s;
		g = g * c - x * s;
		h = y * s;
		y *= c;
		rotate_columns(v, n, j, i, c, s);

		z = std::sqrt(f * f + h * h);
		w[j] = z;
		if (z != 0)
		{
			c = f / z;
			s = h / z;
		}
		f = c * g + s * y;
		x = c * y - s * g;
		rotate_columns(a, m, j, i, c, s);
	}
	rv1[l] = 0;
	rv1[k] = f;
	w[k] = x;
}

// Stage 3: diagonalisation of the bidiagonal form.
void diagonalise(double **a, int m, int n, double *w, double **v,
                 double *rv1, double anorm)
{
	const int max_sweeps = 30;
	// Values settle from the last index down and are not sorted, so code that needs them in order
	// must reorder w and the matching columns afterwards.
	for (int k = n - 1; k >= 0; k--)
	{
		bool converged = false;
		for (int its = 0; its < max_sweeps; its++)
		{
			bool cancellation = true;
			// Searches upwards for the start of a block that can be treated alone. A negligible
			// rv1[l] splits the matrix there; a negligible w[l-1] does so only after cancel has
			// rotated rv1[l] away.
			int l = k;
			for (; l >= 0; l--)
			{
				// rv1[0] is always zero: the search ends there at the latest.
				if (l == 0 || negligible(rv1[l], anorm))
				{
					cancellation = false;
					break;
				}
				if (negligible(w[l - 1], anorm))
				{
					break;
				}
			}

			if (cancellation)
			{
				cancel(a, m, w, rv1, l, k, anorm);
			}

			if (l == k)
			{
				// Singular values are reported non-negative; flipping the matching column of v
				// keeps the product unchanged.
				if (w[k] < 0)
				{
					w[k] = -w[k];
					for (int j = 0; j < n; j++)
					{
						v[j][k] = -v[j][k];
					}
				}
				converged = true;
				break;
			}

			// Here l < k, and the search has passed over rv1[k], w[k-1] and w[l] as not
			// negligible, which lets the sweep divide by them.
			qr_sweep(a, m, n, w, v, rv1, l, k);
		}

		if (!converged)
		{
			throw std::runtime_error("Singular value decomposition did not "
			                         "converge after 30 sweeps.");
		}
	}
}

} // namespace

// Overwrites a with U (m by n), fills w with n values and v, n by n, with V itself, not its
// transpose. When work is given, its buffer is created on first use and left to the caller, so on
// later calls it must hold at least n values.
void svdcmp(double **a, unsigned int m, unsigned int n, double *w,
            double **v, double **work)
{
	if (m < n)
	{
		throw std::runtime_error("You must augment A with extra zero rows.");
	}
	if (n == 0)
	{
		return;
	}
	check_finite(a, m, n);

	Scratch scratch;
	double *rv1 = nullptr;
	if (work == nullptr)
	{
		scratch.owned = vect_create(n);
		rv1 = scratch.owned;
	}
	else
	{
		if (*work == nullptr)
		{
			*work = vect_create(n);
		}
		rv1 = *work;
	}

	int mi = (int)m;
	int ni = (int)n;
	double anorm = bidiagonalise(a, mi, ni, w, rv1);
	// Both accumulation steps read reflectors that bidiagonalise left in a. The right-hand one
	// must run first, because accumulate_left clears the row reflectors as it goes.
	accumulate_right(a, ni, v, rv1);
	accumulate_left(a, mi, ni, w);
	diagonalise(a, mi, ni, w, v, rv1, anorm);
}

// Older routines.

double **mat_create(int r, int c)
{
	if (r < 0 || c < 0)
	{
		throw std::runtime_error("Error allocating memory!");
	}
	// At least one element is requested, because malloc(0) may return null, which would be taken
	// for a failure.
	double **m = (double **)std::malloc(sizeof(double *) * (r > 0 ? r : 1));
	if (m == nullptr)
	{
		throw std::runtime_error("Error allocating memory!");
	}
	for (int i = 0; i < r; i++)
	{
		m[i] = (double *)std::malloc(sizeof(double) * (c > 0 ? c : 1));
		if (m[i] == nullptr)
		{
			mat_delete(m, i, c);
			throw std::runtime_error("Error allocating memory!");
		}
	}
	return m;
}

void mat_delete(double **m, int r, int c)
{
	if (m == nullptr)
	{
		return;
	}
	for (int i = 0; i < r; i++)
	{
		std::free(m[i]);
	}
	std::free(m);
}

void mat_zeroize(double **m, int r, int c)
{
	if (r < 1 || c < 1)
	{
		return;
	}
	for (int i = 0; i < r; i++)
	{
		for (int j = 0; j < c; j++)
		{
			m[i][j] = 0;
		}
	}
}

double *vect_create(int n)
{
	if (n < 0)
	{
		throw std::runtime_error("Error allocating memory!");
	}
	double *v = (double *)std::malloc(sizeof(double) * (n > 0 ? n : 1));
	if (v == nullptr)
	{
		throw std::runtime_error("Error allocating memory!");
	}
	return v;
}

void vect_delete(double *v)
{
	std::free(v);
}

void vect_zeroize(double *v, int n)
{
	for (int i = 0; i < n; i++)
	{
		v[i] = 0;
	}
}

void mat_copy(double **src, int r, int c, double **dst)
{
	for (int i = 0; i < r; i++)
	{
		for (int j = 0; j < c; j++)
		{
			dst[i][j] = src[i][j];
		}
	}
}

void mat_mean_rows(double **m, int r, int c, double *out)
{
	for (int i = 0; i < r; i++)
	{
		double sum = 0;
		for (int j = 0; j < c; j++)
		{
			sum += m[i][j];
		}
		out[i] = sum / c;
	}
}

// Needs n of at least 1, since m[0][0] is read before the loop.
double mat_max_diag(double **m, int n, int)
{
	double best = m[0][0];
	for (int i = 1; i < n; i++)
	{
		if (m[i][i] > best)
		{
			best = m[i][i];
		}
	}
	return best;
}

void mat_diag(double *v, int n, double **dst)
{
	mat_zeroize(dst, n, n);
	for (int i = 0; i < n; i++)
	{
		dst[i][i] = v[i];
	}
}

// dst has c rows of r values and must not be src, whose entries would be overwritten before they
// are read.
void mat_transpose(double **src, int r, int c, double **dst)
{
	for (int i = 0; i < r; i++)
	{
		for (int j = 0; j < c; j++)
		{
			dst[j][i] = src[i][j];
		}
	}
}

// Gauss–Jordan elimination on [m | I] with partial pivoting.
void mat_inverse(double **m, int n, double **out)
{
	double **t = mat_create(n, 2 * n);
	struct Release
	{
		double **t;
		int n;
		~Release() { mat_delete(t, n, 2 * n); }
	} release{t, n};

	for (int i = 0; i < n; i++)
	{
		for (int j = 0; j < n; j++)
		{
			t[i][j] = m[i][j];
			t[i][n + j] = (i == j) ? 1 : 0;
		}
	}

	for (int l = 0; l < n; l++)
	{
		int pivot = l;
		for (int i = l + 1; i < n; i++)
		{
			if (std::fabs(t[i][l]) > std::fabs(t[pivot][l]))
			{
				pivot = i;
			}
		}
		std::swap(t[l], t[pivot]);
		// Written as a negated comparison so that a NaN pivot is rejected too. The limit is
		// absolute, so a matrix of very small entries also counts as singular.
		if (!(std::fabs(t[l][l]) > DBL_EPSILON))
		{
			throw std::runtime_error("Inversion error: Singular matrix!");
		}
		for (int i = l + 1; i < n; i++)
		{
			double f = t[i][l] / t[l][l];
			for (int j = l; j < 2 * n; j++)
			{
				t[i][j] -= f * t[l][j];
			}
		}
	}

	// out is written only from here on, after every pivot has passed, so it may be m itself and
	// stays untouched when the matrix is singular.
	for (int l = n - 1; l >= 0; l--)
	{
		for (int i = 0; i < l; i++)
		{
			double f = t[i][l] / t[l][l];
			for (int j = l; j < 2 * n; j++)
			{
				t[i][j] -= f * t[l][j];
			}
		}
		double p = t[l][l];
		for (int j = l; j < 2 * n; j++)
		{
			t[l][j] /= p;
		}
		for (int j = 0; j < n; j++)
		{
			out[l][j] = t[l][n + j];
		}
	}
}

void mat_sub(double **a, double **b, int r, int c, double **out)
{
	for (int i = 0; i < r; i++)
	{
		for (int j = 0; j < c; j++)
		{
			out[i][j] = a[i][j] - b[i][j];
		}
	}
}

void mat_mult(double **a, int ar, int ac, double **b, int br, int bc,
              double **out)
{
	// The products are added onto zeros, so out must be neither a nor b.
	mat_zeroize(out, ar, bc);
	for (int i = 0; i < ar; i++)
	{
		for (int j = 0; j < bc; j++)
		{
			for (int k = 0; k < ac; k++)
			{
				out[i][j] += a[i][k] * b[k][j];
			}
		}
	}
}

// Subtracts each column's mean and leaves the means for mat_decenter to add back. A column 1, 2, 6
// has mean 3 and becomes -2, -1, 3.
void mat_center(double **m, int r, int c, double *means)
{
	if (c < 1)
	{
		return;
	}
	for (int j = 0; j < c; j++)
	{
		double sum = 0;
		for (int i = 0; i < r; i++)
		{
			sum += m[i][j];
		}
		means[j] = sum / r;
		for (int i = 0; i < r; i++)
		{
			m[i][j] -= means[j];
		}
	}
}

void mat_decenter(double **m, int r, int c, double *means)
{
	for (int j = 0; j < c; j++)
	{
		for (int i = 0; i < r; i++)
		{
			m[i][j] += means[j];
		}
	}
}
