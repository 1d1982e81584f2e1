#ifndef KELVO_PCA_H
#define KELVO_PCA_H

// Dense double-precision matrices and the own singular value decomposition.
// Plain structures in a C style: functions allocate, fill, decompose and
// release them; copying a structure copies its pointers, not its values.
// No function here locks: one structure belongs to one thread at a time.
// Failures (impossible sizes, allocation, singular inversion, an SVD that
// does not converge) throw std::runtime_error.

#include <Eigen/Core>
#include <nlohmann/json_fwd.hpp>

namespace PCA
{

// rows×cols values, row-major, with one row pointer per row into `vals`.
// The owner releases it with PCA::freeMatrix.
struct Matrix
{
	Matrix() = default;
	explicit Matrix(Eigen::MatrixXf const &e);

	double *vals = nullptr;
	double **ptrs = nullptr;
	int rows = 0;
	int cols = 0;
};

// Before a decomposition `u` holds A (m×n, m ≥ n); afterwards
// A = U·diag(w)·Vᵀ with U in `u` and V in `v`. `w` is not sorted.
struct SVD
{
	Matrix u;
	Matrix v;
	double *w = nullptr;
	double *work = nullptr;
};

struct OrderW
{
	double w;
	int index;
};

bool order_by_w(OrderW const &a, OrderW const &b);

// Allocates a zero-filled rows×cols matrix. Whatever `m` held before is not
// released: a structure copy may still share it.
void setupMatrix(Matrix *m, int rows, int cols);
void freeMatrix(Matrix *m);
void zeroMatrix(Matrix *m);

// An empty destination takes the source's size; a larger one receives the
// source in its top-left corner.
void copyMatrix(Matrix &dest, Matrix const &src);

Matrix transpose(Matrix *m);

// c = a·b; an empty c is allocated, a non-empty one must fit.
void multMatrices(Matrix const &a, Matrix const &b, Matrix &c);

// Euclidean distances between the rows of m over columns where neither
// value is NaN.
Matrix distancesFrom(Matrix &m);

void printMatrix(Matrix *m);

void to_json(nlohmann::json &j, Matrix const &m);
void from_json(nlohmann::json const &j, Matrix &m);

// n = 0 means n = m; `u` gets max(m, n) rows so that a wide matrix can be
// decomposed with zero rows added.
void setupSVD(SVD *s, int m, int n = 0);
bool runSVD(SVD *s);

// Replaces `u` by U·W⁺·Vᵀ, the transpose of A's pseudo-inverse; singular
// values below 1e-6 are dropped.
bool invertSVD(SVD *s);

// Decreasing singular values, the columns of U and V permuted alike.
void reorderSVD(SVD *s);
void freeSVD(SVD *s);

} // namespace PCA

// Golub–Reinsch decomposition in place: a (m×n, m ≥ n) becomes U, w the n
// singular values, v (n×n) V. work: null, a pointer to null (filled and left
// for reuse) or a pointer to n doubles of scratch space.
void svdcmp(double **a, unsigned int m, unsigned int n, double *w,
            double **v, double **work);

// Matrices as arrays of separately allocated rows.
double **mat_create(int r, int c);
void mat_delete(double **m, int r, int c);
void mat_zeroize(double **m, int r, int c);
double *vect_create(int n);
void vect_delete(double *v);
void vect_zeroize(double *v, int n);
void mat_copy(double **src, int r, int c, double **dst);
void mat_mean_rows(double **m, int r, int c, double *out);
double mat_max_diag(double **m, int n, int);
void mat_diag(double *v, int n, double **dst);
void mat_transpose(double **src, int r, int c, double **dst);
void mat_inverse(double **m, int n, double **out);
void mat_sub(double **a, double **b, int r, int c, double **out);
void mat_mult(double **a, int ar, int ac, double **b, int br, int bc,
              double **out);
void mat_center(double **m, int r, int c, double *means);
void mat_decenter(double **m, int r, int c, double *means);

#endif
