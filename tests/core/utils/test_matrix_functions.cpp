/*
 * Checks the geometry helpers for torsion angles, unit cells, bond directions around an atom and
 * rotations about an axis. Expected values come from hand-made coordinates, from gemmi's own cell,
 * or from a second route such as a round trip, a scan over angles or a finite difference. Matrices
 * are stored by column, so m[i] is a cell edge or a bond vector. Angles are in degrees for
 * torsions, cells and bonds, but in radians for the rotation functions. Positions are single
 * precision, which sets most of the tolerances.
 */
#include "core/utils/matrix_functions.h"

#include <gemmi/unitcell.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace
{

const double kPiRadians = 3.141592653589793;

double angle_between(glm::vec3 a, glm::vec3 b)
{
	double c = glm::dot(a, b) / (glm::length(a) * glm::length(b));
	// Rounding can push the cosine of parallel vectors just past 1, where acos gives NaN, so it is
	// clamped first. Neither vector may have zero length.
	return acos(std::max(-1., std::min(1., c))) * 180 / kPiRadians;
}

void expect_mat_near(const glm::mat3 &a, const glm::mat3 &b, float tol)
{
	for (int c = 0; c < 3; c++)
	{
		for (int r = 0; r < 3; r++)
		{
			EXPECT_NEAR(a[c][r], b[c][r], tol) << "column " << c << " row " << r;
		}
	}
}

// Four positions with a known torsion, rotated and moved away from the
// origin so no axis is special.
void torsion_fixture(double torsion, glm::vec3 *p, glm::vec3 lengths)
{
	double t = torsion * kPiRadians / 180;
	glm::vec3 q[4];
	// The middle bond lies along y, so the y offsets here and in the last position tilt the outer
	// bonds without changing the torsion.
	q[0] = glm::vec3(lengths.x, -0.4f, 0);
	q[1] = glm::vec3(0, 0, 0);
	q[2] = glm::vec3(0, lengths.y, 0);
	// The minus sign sets the sense of rotation: a torsion of 90 puts the last position at
	// negative z, as in the table of the next test.
	q[3] = q[2] + lengths.z * glm::vec3(cos(t), 0.3f, -sin(t));

	glm::mat3 turn = unit_vec_rotation(glm::normalize(glm::vec3(1, 2, 3)), 0.7);
	for (int i = 0; i < 4; i++)
	{
		p[i] = turn * q[i] + glm::vec3(12.5f, -3.f, 40.f);
	}
}

TEST(MatrixFunctions, TorsionSignAndRange)
{
	struct Case { glm::vec3 last; double torsion; };
	const Case cases[] = {
		{{0, 1, 1}, -90},
		{{0, 1, -1}, 90},
		{{1, 1, 0}, 0},
		{{-1, 1, 0}, 180},
	};

	for (const Case &c : cases)
	{
		glm::vec3 p[4] = {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, c.last};
		double t = measure_bond_torsion(p);
		EXPECT_NEAR(t, c.torsion, 1e-4);
		if (c.torsion == 180)
		{
			EXPECT_GT(t, 0) << "trans must be +180";
		}
	}
}

TEST(MatrixFunctions, TorsionOfRotatedFixtures)
{
	// The values stop short of 180 on both sides, because rounding there could flip the result to
	// the opposite sign.
	for (double torsion : {-179.0, -150.0, -60.0, -5.0, 0.0, 5.0, 65.0,
	                       120.0, 178.0})
	{
		glm::vec3 p[4];
		torsion_fixture(torsion, p, glm::vec3(1.53f, 1.33f, 1.47f));
		EXPECT_NEAR(measure_bond_torsion(p), torsion, 0.05) << torsion;

		// A mirror image turns the other way.
		for (glm::vec3 &v : p)
		{
			v.x = -v.x;
		}
		EXPECT_NEAR(measure_bond_torsion(p), -torsion, 0.05) << torsion;
	}
}

TEST(MatrixFunctions, CollinearTorsionIsNaN)
{
	// With three positions in a line, one of the two planes that define the torsion does not
	// exist. The first set has this at its start, the second at its end.
	glm::vec3 p[4] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {1, 3, 0}};
	EXPECT_TRUE(std::isnan(measure_bond_torsion(p)));
	glm::vec3 q[4] = {{1, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}};
	EXPECT_TRUE(std::isnan(measure_bond_torsion(q)));
}

TEST(MatrixFunctions, CubicCellIsScaledIdentity)
{
	expect_mat_near(mat3x3_from_unit_cell(10, 10, 10, 90, 90, 90),
	                glm::mat3(10.f), 1e-5);
}

// P 61 with a = b = 63.4, c = 83.8, gamma = 120, checked against gemmi's
// own cell and by a round trip fractional -> Cartesian -> fractional.
TEST(MatrixFunctions, HexagonalCellMapsFractionalToCartesianAndBack)
{
	glm::mat3 m = mat3x3_from_unit_cell(63.4, 63.4, 83.8, 90, 90, 120);
	gemmi::UnitCell cell(63.4, 63.4, 83.8, 90, 90, 120);

	for (int c = 0; c < 3; c++)
	{
		for (int r = 0; r < 3; r++)
		{
			// gemmi indexes its matrix by row first and glm by column first, so the indices are
			// swapped.
			EXPECT_NEAR(m[c][r], cell.orth.mat[r][c], 1e-3);
		}
	}

	// The second edge is 63.4 long at 120 degrees to the first, so its x part is 63.4 * cos(120) =
	// -31.7.
	EXPECT_NEAR(m[1][0], -31.7, 1e-3);
	EXPECT_NEAR(m[1][1], 63.4 * sqrt(3.) / 2, 1e-3);
	EXPECT_NEAR(m[2][2], 83.8, 1e-3);

	glm::mat3 inv = glm::inverse(m);
	const glm::vec3 fracs[] = {{0, 0, 0}, {1, 0, 0}, {1.f / 3, 2.f / 3, 1.f / 6},
	                           {0.25f, -0.5f, 0.75f}};
	for (const glm::vec3 &f : fracs)
	{
		glm::vec3 x = m * f;
		gemmi::Position ref = cell.orthogonalize(gemmi::Fractional(f.x, f.y, f.z));
		EXPECT_NEAR(x.x, ref.x, 1e-3);
		EXPECT_NEAR(x.y, ref.y, 1e-3);
		EXPECT_NEAR(x.z, ref.z, 1e-3);

		glm::vec3 back = inv * x;
		EXPECT_NEAR(back.x, f.x, 1e-5);
		EXPECT_NEAR(back.y, f.y, 1e-5);
		EXPECT_NEAR(back.z, f.z, 1e-5);
	}

	// The volume is about 292,000, so the tolerance is relative: a small fixed one would be finer
	// than single precision can hold.
	EXPECT_NEAR(mat3x3_volume(m), cell.volume, cell.volume * 1e-5);
}

TEST(MatrixFunctions, CellParametersRoundTrip)
{
	struct Case { double p[6]; };
	const Case cases[] = {
		{{63.4, 63.4, 83.8, 90, 90, 120}},
		{{50, 60, 70, 90, 105, 90}},
		{{30, 40, 50, 80, 95, 110}},
		{{10, 10, 10, 90, 90, 90}},
	};

	for (const Case &c : cases)
	{
		const double *p = c.p;
		glm::mat3 m = mat3x3_from_unit_cell(p[0], p[1], p[2], p[3], p[4], p[5]);
		gemmi::UnitCell cell(p[0], p[1], p[2], p[3], p[4], p[5]);

		double out[6];
		unit_cell_from_mat3x3(m, out);
		for (int i = 0; i < 6; i++)
		{
			EXPECT_NEAR(out[i], p[i], 2e-3) << "parameter " << i;
		}
		EXPECT_NEAR(mat3x3_volume(m), cell.volume, cell.volume * 1e-4);
	}
}

TEST(MatrixFunctions, CellAnglesSummingPast360AreReduced)
{
	// The angles sum to 380, which is 20 past a full turn. Each loses two thirds of that excess,
	// 13.33, so the new sum is 340, as far below 360 as the old one was above.
	double g = 2 * (380 - 360) / 3.;
	glm::mat3 reduced = mat3x3_from_unit_cell(10, 10, 10, 150, 120, 110);
	glm::mat3 direct = mat3x3_from_unit_cell(10, 10, 10, 150 - g, 120 - g,
	                                         110 - g);
	expect_mat_near(reduced, direct, 1e-4);

	double out[6];
	unit_cell_from_mat3x3(reduced, out);
	EXPECT_NEAR(out[3], 150 - 40. / 3, 1e-2);
	EXPECT_NEAR(out[4], 120 - 40. / 3, 1e-2);
	EXPECT_NEAR(out[5], 110 - 40. / 3, 1e-2);
}

TEST(MatrixFunctions, ImpossibleCellGivesNaNOnlyWhereExpected)
{
	// Two edges 170 degrees apart cannot both lie within 10 degrees of the third. Only the last
	// component, which comes from a square root, turns into NaN.
	glm::mat3 m = mat3x3_from_unit_cell(10, 10, 10, 10, 10, 170);
	EXPECT_TRUE(std::isnan(m[2][2]));
	EXPECT_FALSE(std::isnan(m[2][1]));
	EXPECT_FALSE(std::isnan(m[1][1]));

	glm::mat3 b = bond_aligned_matrix(10, 10, 10, 10, 10, 170);
	// This is the same component in the other axes, and here it has to be zero instead of NaN.
	EXPECT_EQ(b[2][1], 0.f);
}

TEST(MatrixFunctions, BondAlignedCellIsTheCellInOtherAxes)
{
	glm::mat3 m = mat3x3_from_unit_cell(1.5, 1.4, 1.3, 109, 111, 107);
	glm::mat3 b = bond_aligned_matrix(1.5, 1.4, 1.3, 109, 111, 107);
	for (int c = 0; c < 3; c++)
	{
		// The axes are only permuted and negated, which is a proper rotation. The first edge moves
		// from +x to -z, the direction that the insert functions give the first bond.
		EXPECT_NEAR(b[c].x, -m[c].y, 1e-5);
		EXPECT_NEAR(b[c].y, m[c].z, 1e-5);
		EXPECT_NEAR(b[c].z, -m[c].x, 1e-5);
	}
}

TEST(MatrixFunctions, RightHandedBasis)
{
	glm::vec3 a(1, 2, 3), b(-1, 0.5f, 2);
	glm::mat3 m = mat3x3_rhbasis(a, b);
	EXPECT_EQ(m[0], a);
	// The first argument acts as x and the second as z, and z cross x gives y. Both arguments are
	// kept as passed, without normalising.
	EXPECT_EQ(m[1], glm::cross(b, a));
	EXPECT_EQ(m[2], b);
}

TEST(MatrixFunctions, OneAndTwoNeighbours)
{
	const glm::vec4 marker(7, 8, 9, 1);
	glm::mat4 m(2.f);
	// The marker columns reveal any write outside the columns that a function is meant to fill.
	m[2] = marker;
	m[3] = marker;

	insert_one_atom(m, 1.5f);
	EXPECT_EQ(m[0], glm::vec4(0, 0, -1.5f, 0));
	EXPECT_EQ(m[1], glm::vec4(0, 2, 0, 0));

	float lengths[2] = {1.5f, 1.2f};
	insert_two_atoms(m, lengths, 90);
	EXPECT_NEAR(m[1].x, -1.2f, 1e-6);
	EXPECT_NEAR(m[1].y, 0, 1e-6);
	EXPECT_NEAR(m[1].z, 0, 1e-6);
	EXPECT_EQ(m[1].w, 0);
	EXPECT_EQ(m[2], marker);
	EXPECT_EQ(m[3], marker);

	for (float angle : {30.f, 109.5f, 120.f, 170.f})
	{
		// The second bond stays in the xz plane on the negative x side. At 120 degrees it would be
		// (-1.04, 0, 0.6), measured from the first bond along -z.
		insert_two_atoms(m, lengths, angle);
		EXPECT_EQ(m[0], glm::vec4(0, 0, -1.5f, 0));
		EXPECT_NEAR(glm::length(glm::vec3(m[1])), 1.2f, 1e-5);
		EXPECT_LT(m[1].x, 0);
		EXPECT_EQ(m[1].y, 0);
		EXPECT_NEAR(angle_between(m[0], m[1]), angle, 1e-3);
	}
}

TEST(MatrixFunctions, ThreeNeighboursAtRequestedAngles)
{
	float lengths[3] = {1.0f, 1.1f, 1.2f};
	// The angles belong to the pairs 0-1, 1-2 and 2-0, in that order. They sum to 353, below a
	// full turn, so the caller's array must come back unchanged.
	float angles[3] = {120, 115, 118};
	glm::mat4 m(0.f);
	insert_three_atoms(m, lengths, angles);

	EXPECT_EQ(angles[0], 120);
	EXPECT_EQ(angles[1], 115);
	EXPECT_EQ(angles[2], 118);
	for (int i = 0; i < 3; i++)
	{
		EXPECT_NEAR(glm::length(glm::vec3(m[i])), lengths[i], 1e-5);
		EXPECT_EQ(m[i].w, 0);
	}
	EXPECT_EQ(m[3], glm::vec4(0, 0, 0, 1));
	EXPECT_NEAR(angle_between(m[0], m[1]), 120, 1e-3);
	EXPECT_NEAR(angle_between(m[1], m[2]), 115, 1e-3);
	EXPECT_NEAR(angle_between(m[2], m[0]), 118, 1e-3);
	EXPECT_NEAR(m[0].z, -1.0f, 1e-6);
	EXPECT_LT(m[1].x, 0);
	EXPECT_GT(m[2].y, 0);
}

TEST(MatrixFunctions, ThreeNeighboursPastPlanarAreReducedAndMirrored)
{
	float lengths[3] = {1.0f, 1.1f, 1.2f};
	// These sum to 361, so each loses two thirds of a degree and the caller's array is overwritten
	// with angles summing to 359.
	float angles[3] = {120, 120, 121};
	glm::mat4 m(0.f);
	insert_three_atoms(m, lengths, angles);

	EXPECT_NEAR(angles[0], 119 + 1. / 3, 1e-4);
	EXPECT_NEAR(angles[1], 119 + 1. / 3, 1e-4);
	EXPECT_NEAR(angles[2], 120 + 1. / 3, 1e-4);

	// The reduced angles no longer exceed a full turn, so this second call gives the same geometry
	// without the mirroring.
	float plain[3] = {angles[0], angles[1], angles[2]};
	glm::mat4 unmirrored(0.f);
	insert_three_atoms(unmirrored, lengths, plain);
	EXPECT_GT(unmirrored[2].y, 0);

	for (int i = 0; i < 4; i++)
	{
		EXPECT_EQ(m[i].x, unmirrored[i].x);
		EXPECT_EQ(m[i].y, -unmirrored[i].y);
		EXPECT_EQ(m[i].z, unmirrored[i].z);
	}
	EXPECT_LT(m[2].y, 0);
	// Negating a y of zero gives minus zero, which compares equal to zero, so only the sign bit
	// shows that the first column was mirrored too.
	EXPECT_TRUE(std::signbit(m[0].y));
}

TEST(MatrixFunctions, FourNeighboursAtRequestedAngles)
{
	float lengths[4] = {1.0f, 1.1f, 1.2f, 1.3f};
	// The order is 0-1, 1-2, 2-0, 1-3 and 0-3. The angle between 2 and 3 is not passed, as the
	// other five and the choice of sides already fix it.
	float angles[5] = {109, 110, 108, 111, 107};
	glm::mat4 m(0.f);
	insert_four_atoms(m, lengths, angles);

	for (int i = 0; i < 4; i++)
	{
		EXPECT_NEAR(glm::length(glm::vec3(m[i])), lengths[i], 1e-5);
		EXPECT_EQ(m[i].w, 0);
	}
	EXPECT_NEAR(angle_between(m[0], m[1]), 109, 1e-3);
	EXPECT_NEAR(angle_between(m[1], m[2]), 110, 1e-3);
	EXPECT_NEAR(angle_between(m[2], m[0]), 108, 1e-3);
	EXPECT_NEAR(angle_between(m[1], m[3]), 111, 1e-3);
	EXPECT_NEAR(angle_between(m[0], m[3]), 107, 1e-3);
	EXPECT_LT(m[2].y * m[3].y, 0) << "2 and 3 on opposite sides of xz";

	float copy[5] = {109, 110, 108, 111, 107};
	for (int i = 0; i < 5; i++)
	{
		EXPECT_EQ(angles[i], copy[i]);
	}

	// Ideal tetrahedron: unit bonds cancel out.
	float ones[4] = {1, 1, 1, 1};
	float tet = acos(-1. / 3) * 180 / kPiRadians;
	float tetra[5] = {tet, tet, tet, tet, tet};
	insert_four_atoms(m, ones, tetra);
	glm::vec3 sum = glm::vec3(m[0] + m[1] + m[2] + m[3]);
	EXPECT_LT(glm::length(sum), 1e-4);
}

TEST(MatrixFunctions, AxisAngleRotationIsRightHanded)
{
	glm::mat3 r = unit_vec_rotation(glm::vec3(0, 0, 1), kPiRadians / 2);
	glm::vec3 y = r * glm::vec3(1, 0, 0);
	EXPECT_NEAR(y.x, 0, 1e-6);
	// A result of -1 here would mean that the rotation turns the left-handed way.
	EXPECT_NEAR(y.y, 1, 1e-6);
	EXPECT_NEAR(y.z, 0, 1e-6);

	glm::vec3 axis = glm::normalize(glm::vec3(1, -2, 0.5f));
	glm::mat3 q = unit_vec_rotation(axis, 1.1);
	expect_mat_near(glm::transpose(q) * q, glm::mat3(1.f), 1e-5);
	// A determinant of +1 rules out a mirror image, which would also pass the check above.
	EXPECT_NEAR(glm::determinant(q), 1, 1e-5);
	glm::vec3 still = q * axis;
	EXPECT_NEAR(glm::length(still - axis), 0, 1e-6);
}

TEST(MatrixFunctions, ClosestRotationBeatsEveryOtherAngle)
{
	struct Case { glm::vec3 a, b, axis; };
	const Case cases[] = {
		{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
		{{1, 0, 0}, {-1, 0.01f, 0}, {0, 0, 1}},
		{{1, 2, 3}, {-3, 1, 0.5f}, {0.3f, -1, 2}},
		{{0.2f, 0.1f, 5}, {4, -4, 1}, {1, 1, 0}},
		{{2, 0, 1}, {-1, -0.2f, 0.4f}, {0, 1, 0}},
	};

	for (const Case &c : cases)
	{
		float angle = 0;
		glm::mat3 r = closest_rot_mat(c.a, c.b, c.axis, &angle, false);
		// The angle lies in a range one full turn wide that starts at -pi/2, so callers must not
		// assume -pi to pi.
		EXPECT_GT(angle, -kPiRadians / 2);
		EXPECT_LT(angle, 3 * kPiRadians / 2);

		glm::vec3 k = glm::normalize(c.axis);
		expect_mat_near(r, unit_vec_rotation(k, angle), 1e-5);

		glm::vec3 a = glm::normalize(c.a), b = glm::normalize(c.b);
		float best = glm::length(r * a - b);
		// The scan covers the full turn in half-degree steps, and the small allowance absorbs
		// rounding when a step lands on the best angle.
		for (int i = 0; i < 720; i++)
		{
			glm::mat3 other = unit_vec_rotation(k, i * kPiRadians / 360);
			EXPECT_LE(best, glm::length(other * a - b) + 1e-5);
		}

		glm::mat3 noAngle = closest_rot_mat(c.a, c.b, c.axis);
		expect_mat_near(noAngle, r, 1e-6);
	}
}

// Rate at which |d - c| changes as d turns about (b - a) through b, scaled
// by the axis length and negated.
TEST(MatrixFunctions, DistanceGradientMatchesFiniteDifference)
{
	glm::vec3 a(0, 0, 0), b(0.3f, 1.5f, 0.2f), c(2, -1, 0.5f), d(1.2f, 2.1f, -0.7f);
	glm::vec3 axis = b - a;
	glm::vec3 k = glm::normalize(axis);

	double h = 1e-3;
	// The offset from b is rotated and b added back, since the axis passes through b and not
	// through the origin.
	glm::vec3 plus = b + unit_vec_rotation(k, h) * (d - b);
	glm::vec3 minus = b + unit_vec_rotation(k, -h) * (d - b);
	double rate = (glm::length(plus - c) - glm::length(minus - c)) / (2 * h);

	float g = bond_rotation_on_distance_gradient(a, b, c, d);
	// The axis is about 1.54 long here, so the gradient is not a rate per radian until it is
	// divided by that length and negated.
	EXPECT_NEAR(g, -rate * glm::length(axis), 1e-3);
}

}
