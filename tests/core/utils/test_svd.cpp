/*
 * Checks a hand-written singular value decomposition and the matrix helpers around it, with Eigen
 * as the independent reference. A decomposition goes through setupSVD, filling u with the input,
 * runSVD, an optional reorderSVD and finally freeSVD. The input is destroyed on the way, because u
 * holds the left factor afterwards, so each new run needs a fresh fill. Further tests call the raw
 * double** routines directly and fix how PCA::Matrix allocates, copies, serialises and releases
 * its storage. Memory is released by hand throughout, with the free function that matches the
 * allocation.
 */
#include "core/utils/PCA.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

namespace
{

Eigen::MatrixXd random_matrix(int rows, int cols, unsigned seed)
{
	std::mt19937 gen(seed);
	std::uniform_real_distribution<double> d(-1, 1);
	Eigen::MatrixXd m(rows, cols);
	for (int i = 0; i < rows; i++)
	{
		for (int j = 0; j < cols; j++)
		{
			m(i, j) = d(gen);
		}
	}
	return m;
}

// Writes a into the decomposition's u (below it, zero rows for a wide a).
void fill(PCA::SVD &s, Eigen::MatrixXd const &a)
{
	// Clearing first matters twice: u may have more rows than a, and after an earlier run it still
	// holds the old left factor. A 10x100 input leaves rows 10 to 99 at zero.
	PCA::zeroMatrix(&s.u);
	for (int i = 0; i < a.rows(); i++)
	{
		for (int j = 0; j < a.cols(); j++)
		{
			s.u.ptrs[i][j] = a(i, j);
		}
	}
}

Eigen::MatrixXd to_eigen(PCA::Matrix const &m)
{
	Eigen::MatrixXd e(m.rows, m.cols);
	for (int i = 0; i < m.rows; i++)
	{
		for (int j = 0; j < m.cols; j++)
		{
			e(i, j) = m.ptrs[i][j];
		}
	}
	return e;
}

Eigen::MatrixXd rank_deficient(int rows, int cols, int rank, unsigned seed)
{
	// The inner dimension caps the rank: 40x5 times 5x30 gives a 40x30 matrix with at most five
	// non-zero singular values.
	return random_matrix(rows, rank, seed) * random_matrix(rank, cols, seed + 1);
}

Eigen::MatrixXd zero_first_column(int rows, int cols, unsigned seed)
{
	Eigen::MatrixXd m = random_matrix(rows, cols, seed);
	m.col(0).setZero();
	return m;
}

Eigen::MatrixXd repeated_values()
{
	// Singular values 2, 2 and 0 behind random orthogonal factors.
	Eigen::MatrixXd q1 = random_matrix(3, 3, 7).householderQr().householderQ();
	Eigen::MatrixXd q2 = random_matrix(3, 3, 8).householderQr().householderQ();
	Eigen::Vector3d w(2, 2, 0);
	return q1 * w.asDiagonal() * q2.transpose();
}

struct SvdCase
{
	const char *name;
	Eigen::MatrixXd a;
};

} // namespace

TEST(OwnSvd, AgreesWithEigenAndReproducesTheMatrix)
{
	SvdCase cases[] = {
	    {"random 50x50", random_matrix(50, 50, 1)},
	    {"random 100x10", random_matrix(100, 10, 2)},
	    {"random 10x100", random_matrix(10, 100, 3)},
	    {"rank 5 of 40x30", rank_deficient(40, 30, 5, 4)},
	    {"rank 3 of 8x20", rank_deficient(8, 20, 3, 5)},
	    {"zero first column 20x8", zero_first_column(20, 8, 6)},
	    {"3x3 with 2, 2, 0", repeated_values()},
	    {"zero 4x4", Eigen::MatrixXd::Zero(4, 4)},
	};

	for (SvdCase const &c : cases)
	{
		SCOPED_TRACE(c.name);
		Eigen::MatrixXd const &a = c.a;
		int m = a.rows();
		int n = a.cols();

		PCA::SVD s;
		PCA::setupSVD(&s, m, n);
		fill(s, a);
		ASSERT_TRUE(PCA::runSVD(&s));

		// Right after the run the values are only promised to be non-negative; descending order
		// comes from reorderSVD.
		for (int i = 0; i < n; i++)
		{
			EXPECT_GE(s.w[i], 0);
		}
		PCA::reorderSVD(&s);
		for (int i = 1; i < n; i++)
		{
			EXPECT_GE(s.w[i - 1], s.w[i]);
		}

		Eigen::JacobiSVD<Eigen::MatrixXd> eigen(a);
		Eigen::VectorXd ew = eigen.singularValues();
		// Tolerances grow with the largest singular value but never fall below the absolute one,
		// so the zero matrix can still be compared.
		double scale = std::max(1.0, ew.size() ? ew(0) : 0.0);
		for (int i = 0; i < n; i++)
		{
			// Eigen returns min(m, n) values while w has n. For 10x100 the last 90 must be zero.
			double expected = (i < ew.size()) ? ew(i) : 0.0;
			EXPECT_NEAR(s.w[i], expected, 1e-9 * scale) << "value " << i;
		}

		// The factors are judged by their product and not against Eigen's, because singular
		// vectors are not unique: signs are free, and so is any turn within the plane of a
		// repeated value.
		Eigen::MatrixXd u = to_eigen(s.u);
		Eigen::MatrixXd v = to_eigen(s.v);
		// The map reads s.w in place, so it must not be used after freeSVD.
		Eigen::Map<Eigen::VectorXd> w(s.w, n);
		Eigen::MatrixXd back = u * w.asDiagonal() * v.transpose();
		EXPECT_LT((back.topRows(m) - a).norm(), 1e-10 * scale);
		// For a wide input the product has n rows, and those below m must reproduce the zero
		// padding. Otherwise the block is empty and its norm is 0.
		EXPECT_LT(back.bottomRows(back.rows() - m).norm(), 1e-10 * scale);
		EXPECT_LT((v.transpose() * v - Eigen::MatrixXd::Identity(n, n)).norm(),
		          1e-10);

		PCA::freeSVD(&s);
	}
}

TEST(OwnSvd, ReusesItsScratchSpaceForRepeatedDecompositions)
{
	PCA::SVD s;
	PCA::setupSVD(&s, 6, 4);
	// Remembered to show later that three runs used the same buffer.
	double *work = s.work;
	for (unsigned seed = 10; seed < 13; seed++)
	{
		Eigen::MatrixXd a = random_matrix(6, 4, seed);
		fill(s, a);
		PCA::runSVD(&s);
		PCA::reorderSVD(&s);
		Eigen::VectorXd ew = Eigen::JacobiSVD<Eigen::MatrixXd>(a).singularValues();
		for (int i = 0; i < 4; i++)
		{
			EXPECT_NEAR(s.w[i], ew(i), 1e-12);
		}
	}
	EXPECT_EQ(s.work, work);
	PCA::freeSVD(&s);
	EXPECT_EQ(s.w, nullptr);
	EXPECT_EQ(s.work, nullptr);
	EXPECT_EQ(s.u.rows, 0);
}

TEST(OwnSvd, RawRoutineMakesOrTakesItsScratchVector)
{
	Eigen::MatrixXd a = random_matrix(5, 3, 20);
	double **m = mat_create(5, 3);
	double **v = mat_create(3, 3);
	double w[3];

	for (int i = 0; i < 5; i++)
		for (int j = 0; j < 3; j++)
			m[i][j] = a(i, j);
	svdcmp(m, 5, 3, w, v, nullptr);
	// The root of the summed squares of the singular values equals the Frobenius norm, whatever
	// order they come in.
	double norm = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
	EXPECT_NEAR(norm, a.norm(), 1e-12);

	// The first call has overwritten m, so the input is written again.
	for (int i = 0; i < 5; i++)
		for (int j = 0; j < 3; j++)
			m[i][j] = a(i, j);
	double *work = nullptr;
	// Given the address of a null pointer, the routine allocates the scratch vector and hands it
	// over; the caller must then delete it.
	svdcmp(m, 5, 3, w, v, &work);
	ASSERT_NE(work, nullptr);
	vect_delete(work);

	mat_delete(m, 5, 3);
	mat_delete(v, 3, 3);
}

TEST(OwnSvd, RefusesWideAndNonFiniteMatrices)
{
	double **m = mat_create(2, 3);
	mat_zeroize(m, 2, 3);
	double **v = mat_create(3, 3);
	double w[3];
	try
	{
		svdcmp(m, 2, 3, w, v, nullptr);
		FAIL() << "no exception";
	}
	catch (std::runtime_error const &e)
	{
		EXPECT_STREQ(e.what(), "You must augment A with extra zero rows.");
	}

	m[0][1] = std::numeric_limits<double>::quiet_NaN();
	// With two columns the shape is acceptable, so the NaN is the only reason left to throw. The
	// later mat_delete still needs the allocated size, 2 x 3.
	EXPECT_THROW(svdcmp(m, 2, 2, w, v, nullptr), std::runtime_error);
	mat_delete(m, 2, 3);
	mat_delete(v, 3, 3);
}

TEST(OwnSvd, SetupRaisesRowsToTheColumnCount)
{
	struct
	{
		int m, n, rows, cols;
	} cases[] = {{3, 0, 3, 3}, {2, 3, 3, 3}, {5, 2, 5, 2}};
	// A column count of 0 asks for a square matrix of m, and a wide request gets extra rows, which
	// is what lets the wrapper accept shapes that svdcmp refuses.
	for (auto const &c : cases)
	{
		PCA::SVD s;
		PCA::setupSVD(&s, c.m, c.n);
		EXPECT_EQ(s.u.rows, c.rows);
		EXPECT_EQ(s.u.cols, c.cols);
		EXPECT_EQ(s.v.rows, c.cols);
		EXPECT_EQ(s.v.cols, c.cols);
		PCA::freeSVD(&s);
	}
}

TEST(InvertSvd, GivesInverseOrTransposedPseudoInverse)
{
	Eigen::MatrixXd b = random_matrix(3, 3, 30);
	Eigen::MatrixXd spd = b * b.transpose() + Eigen::MatrixXd::Identity(3, 3);

	Eigen::MatrixXd c = random_matrix(5, 3, 31);
	// Rounding leaves tiny singular values where exact ones would be zero. They have to be
	// dropped: the reciprocal of 1e-16 would swamp the result.
	Eigen::MatrixXd singular = c * c.transpose(); // symmetric, rank 3 of 5

	Eigen::MatrixXd tall = rank_deficient(6, 4, 2, 32);

	struct
	{
		const char *name;
		Eigen::MatrixXd a;
		Eigen::MatrixXd expected;
	} cases[] = {
	    {"positive definite", spd, spd.inverse()},
	    {"singular symmetric", singular,
	     singular.completeOrthogonalDecomposition().pseudoInverse()},
	    {"tall rank 2", tall,
	     tall.completeOrthogonalDecomposition().pseudoInverse().transpose()},
	};

	for (auto const &k : cases)
	{
		SCOPED_TRACE(k.name);
		PCA::SVD s;
		PCA::setupSVD(&s, k.a.rows(), k.a.cols());
		fill(s, k.a);
		ASSERT_TRUE(PCA::invertSVD(&s));
		Eigen::MatrixXd got = to_eigen(s.u);
		EXPECT_LT((got - k.expected).norm(), 1e-9 * k.expected.norm());
		PCA::freeSVD(&s);
	}
}

TEST(MatInverse, InvertsOrThrowsOnSingularMatrix)
{
	Eigen::MatrixXd a = random_matrix(4, 4, 40);
	double **m = mat_create(4, 4);
	double **out = mat_create(4, 4);
	double **prod = mat_create(4, 4);
	for (int i = 0; i < 4; i++)
		for (int j = 0; j < 4; j++)
			m[i][j] = a(i, j);

	mat_inverse(m, 4, out);
	mat_mult(m, 4, 4, out, 4, 4, prod);
	for (int i = 0; i < 4; i++)
	{
		for (int j = 0; j < 4; j++)
		{
			EXPECT_NEAR(prod[i][j], i == j ? 1 : 0, 1e-12);
			EXPECT_EQ(m[i][j], a(i, j)) << "input changed";
		}
	}

	for (int j = 0; j < 4; j++)
	{
		// The last row becomes the sum of the first two, so the matrix is singular without any row
		// being zero.
		m[3][j] = m[0][j] + m[1][j];
	}
	try
	{
		mat_inverse(m, 4, out);
		FAIL() << "no exception";
	}
	catch (std::runtime_error const &e)
	{
		EXPECT_STREQ(e.what(), "Inversion error: Singular matrix!");
	}

	mat_delete(m, 4, 4);
	mat_delete(out, 4, 4);
	mat_delete(prod, 4, 4);
}

TEST(MatRoutines, CentreAndDecentreRestoreColumns)
{
	double **m = mat_create(3, 2);
	double vals[3][2] = {{1, 10}, {2, 20}, {6, 60}};
	for (int i = 0; i < 3; i++)
		for (int j = 0; j < 2; j++)
			m[i][j] = vals[i][j];
	double means[2];
	// Column means are 9 / 3 = 3 and 90 / 3 = 30, so the 60 becomes 30. The same means must be
	// passed back to undo it.
	mat_center(m, 3, 2, means);
	EXPECT_DOUBLE_EQ(means[0], 3);
	EXPECT_DOUBLE_EQ(means[1], 30);
	EXPECT_DOUBLE_EQ(m[2][1], 30);
	mat_decenter(m, 3, 2, means);
	for (int i = 0; i < 3; i++)
		for (int j = 0; j < 2; j++)
			EXPECT_DOUBLE_EQ(m[i][j], vals[i][j]);

	double rowMeans[3];
	mat_mean_rows(m, 3, 2, rowMeans);
	EXPECT_DOUBLE_EQ(rowMeans[2], 33);
	// The diagonal of the leading 2x2 block is 1 and 20; the larger 60 lies outside it.
	EXPECT_DOUBLE_EQ(mat_max_diag(m, 2, 0), 20);
	mat_delete(m, 3, 2);
}

TEST(Matrix, MultiplicationChecksSizes)
{
	PCA::Matrix a, b, c;
	PCA::setupMatrix(&a, 2, 3);
	PCA::setupMatrix(&b, 4, 5);
	try
	{
		PCA::multMatrices(a, b, c);
		FAIL() << "no exception";
	}
	catch (std::runtime_error const &e)
	{
		EXPECT_EQ(std::string(e.what()),
		          "Trying to multiply incompatible matrices:"
		          "(2 x 3) and (4 x 5) to fit (0 x 0)");
	}

	PCA::Matrix d, wrong;
	PCA::setupMatrix(&d, 3, 2);
	PCA::setupMatrix(&wrong, 3, 3);
	try
	{
		PCA::multMatrices(a, d, wrong);
		FAIL() << "no exception";
	}
	catch (std::runtime_error const &e)
	{
		std::string what = e.what();
		std::string sizes = "(2 x 3) and (3 x 2) to fit (3 x 3)";
		// The length is fixed by 25 + 9 + 12 = 46 leading characters, and the nine from position
		// 25 are not compared.
		ASSERT_EQ(what.size(), 46 + sizes.size());
		EXPECT_EQ(what.substr(0, 25), "Pre-allocated matrix has ");
		EXPECT_EQ(what.substr(34, 12), "dimensions: ");
		EXPECT_EQ(what.substr(46), sizes);
	}

	// a·d into an empty and into a fitting destination.
	for (int i = 0; i < 6; i++)
	{
		// Values are stored row by row: a is (1 2 3 / 4 5 6) and d is (6 5 / 4 3 / 2 1).
		a.vals[i] = i + 1;
		d.vals[i] = 6 - i;
	}
	PCA::Matrix product;
	PCA::multMatrices(a, d, product);
	ASSERT_EQ(product.rows, 2);
	ASSERT_EQ(product.cols, 2);
	EXPECT_DOUBLE_EQ(product.ptrs[0][0], 1 * 6 + 2 * 4 + 3 * 2);
	EXPECT_DOUBLE_EQ(product.ptrs[1][1], 4 * 5 + 5 * 3 + 6 * 1);
	PCA::multMatrices(a, d, product);
	// Adding to the previous contents would give 40 here.
	EXPECT_DOUBLE_EQ(product.ptrs[0][0], 20) << "not zeroed before summing";

	for (PCA::Matrix *m : {&a, &b, &c, &d, &wrong, &product})
	{
		PCA::freeMatrix(m);
	}
}

TEST(Matrix, CopyFillsTopLeftCornerOrRefuses)
{
	PCA::Matrix src, dest, small;
	PCA::setupMatrix(&src, 2, 3);
	PCA::setupMatrix(&dest, 4, 4);
	for (int i = 0; i < 6; i++)
		src.vals[i] = i + 1;
	for (int i = 0; i < 16; i++)
		dest.vals[i] = -1;

	// The larger destination keeps its size, and the -1 marks show which cells were left alone.
	PCA::copyMatrix(dest, src);
	for (int i = 0; i < 4; i++)
	{
		for (int j = 0; j < 4; j++)
		{
			double expected = (i < 2 && j < 3) ? src.ptrs[i][j] : -1;
			EXPECT_EQ(dest.ptrs[i][j], expected) << i << "," << j;
		}
	}

	PCA::Matrix empty;
	PCA::copyMatrix(empty, src);
	EXPECT_EQ(empty.rows, 2);
	EXPECT_EQ(empty.cols, 3);
	EXPECT_EQ(empty.ptrs[1][2], 6);
	// The copy owns separate storage, so both matrices can be freed below.
	EXPECT_NE(empty.vals, src.vals);

	// Five columns are plenty but one row is too few; both dimensions have to fit.
	PCA::setupMatrix(&small, 1, 5);
	try
	{
		PCA::copyMatrix(small, src);
		FAIL() << "no exception";
	}
	catch (std::runtime_error const &e)
	{
		EXPECT_STREQ(e.what(),
		             "Destination rows/cols not compatible with source matrix.");
	}

	PCA::Matrix t = PCA::transpose(&src);
	EXPECT_EQ(t.rows, 3);
	EXPECT_EQ(t.ptrs[2][1], src.ptrs[1][2]);

	for (PCA::Matrix *m : {&src, &dest, &small, &empty, &t})
	{
		PCA::freeMatrix(m);
	}
	EXPECT_EQ(src.vals, nullptr);
	EXPECT_EQ(src.rows, 0);
	PCA::freeMatrix(nullptr);
}

TEST(Matrix, JsonRoundTripAndBadInput)
{
	Eigen::MatrixXf e(2, 3);
	e << 1.5f, -2, 0, 4, 5.25f, 6;
	// Eigen stores this type column by column, while vals is row by row, so the constructor has to
	// reorder: 5.25 at row 1, column 1 ends up at index 4.
	PCA::Matrix m(e);

	nlohmann::json j = {{"name", "net"}};
	// Keys are added to the existing object, so "name" must remain.
	PCA::to_json(j, m);
	EXPECT_EQ(j["name"], "net");
	EXPECT_EQ(j["rows"], 2);
	EXPECT_EQ(j["cols"], 3);
	EXPECT_TRUE(j["rows"].is_number_integer());
	EXPECT_TRUE(j["vals"][0].is_number_float());
	EXPECT_EQ(j["vals"][4], 5.25);

	PCA::Matrix back;
	PCA::from_json(j, back);
	ASSERT_EQ(back.rows, 2);
	ASSERT_EQ(back.cols, 3);
	for (int i = 0; i < 6; i++)
		EXPECT_EQ(back.vals[i], m.vals[i]);

	PCA::Matrix empty;
	nlohmann::json je;
	PCA::to_json(je, empty);
	EXPECT_EQ(je.dump(), R"({"cols":0,"rows":0,"vals":[]})");

	nlohmann::json longer = j;
	longer["vals"].push_back(99.0);
	PCA::Matrix fromLonger;
	// Surplus values are ignored, whereas a list that is too short is refused before anything is
	// allocated.
	PCA::from_json(longer, fromLonger);
	EXPECT_EQ(fromLonger.ptrs[1][2], 6);

	nlohmann::json shortVals = j;
	shortVals["vals"].erase(5);
	PCA::Matrix untouched;
	EXPECT_THROW(PCA::from_json(shortVals, untouched), std::runtime_error);
	EXPECT_EQ(untouched.vals, nullptr);

	nlohmann::json missing = j;
	missing.erase("cols");
	EXPECT_THROW(PCA::from_json(missing, untouched), nlohmann::json::out_of_range);
	nlohmann::json wrongType = j;
	wrongType["vals"] = "none";
	EXPECT_THROW(PCA::from_json(wrongType, untouched), nlohmann::json::type_error);

	for (PCA::Matrix *p : {&m, &back, &fromLonger})
	{
		PCA::freeMatrix(p);
	}
}

TEST(Matrix, DistancesSkipMissingValues)
{
	const double nan = std::numeric_limits<double>::quiet_NaN();
	PCA::Matrix m;
	PCA::setupMatrix(&m, 4, 3);
	double vals[4][3] = {{0, 0, 0}, {3, 4, nan}, {nan, nan, nan}, {nan, nan, nan}};
	for (int i = 0; i < 4; i++)
		for (int j = 0; j < 3; j++)
			m.ptrs[i][j] = vals[i][j];
	m.ptrs[0][2] = 100; // ignored against row 1, whose value there is NaN

	PCA::Matrix d = PCA::distancesFrom(m);
	ASSERT_EQ(d.rows, 4);
	ASSERT_EQ(d.cols, 4);
	// Row 1 lacks its third value, so only the first two columns count: sqrt(9 + 16) = 5, with no
	// scaling up for the skipped column.
	EXPECT_DOUBLE_EQ(d.ptrs[0][1], 5);
	EXPECT_DOUBLE_EQ(d.ptrs[1][0], 5);
	// Rows with no column in common get 0 and not NaN, so a zero does not prove that two rows are
	// equal.
	EXPECT_DOUBLE_EQ(d.ptrs[2][3], 0);
	EXPECT_DOUBLE_EQ(d.ptrs[1][1], 0);
	PCA::freeMatrix(&m);
	PCA::freeMatrix(&d);
}

TEST(Matrix, PrintsRowsWithTrailingSpaces)
{
	Eigen::MatrixXf e(2, 2);
	e << 1, 2.5f, -3, 0;
	PCA::Matrix m(e);
	testing::internal::CaptureStdout();
	PCA::printMatrix(&m);
	// Each value is followed by a space, and an empty line closes the matrix.
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "1 2.5 \n-3 0 \n\n");
	PCA::freeMatrix(&m);
}
