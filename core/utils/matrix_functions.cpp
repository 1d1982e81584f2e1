/*
 * Builds matrices for unit cells and for the neighbours of an atom, and measures or makes
 * rotations about bonds. Cell lengths and angles pass through reduce_cell_angles() and
 * cell_terms() into one of two layouts: mat3x3_from_unit_cell() lays the first edge along x,
 * bond_aligned_matrix() along -z. The insert functions write neighbour positions into the columns
 * of the caller's matrix. Cell, bond and torsion angles are in degrees, whereas the rotation
 * functions work in radians.
 */
#include "core/utils/matrix_functions.h"

#include <cmath>

namespace
{
const double kPi = 3.141592653589793;

double deg2rad(double angle)
{
	return angle * kPi / 180;
}

// Keeps NaN as NaN, so degenerate input stays visible.
float clamp_unit(float x)
{
	// The dot product of two unit vectors can round to slightly above 1, for which acosf would
	// give NaN.
	if (x > 1)
	{
		return 1;
	}
	if (x < -1)
	{
		return -1;
	}
	return x;
}

// Cells whose angles cannot close are pulled back below 360 degrees.
void reduce_cell_angles(double &alpha, double &beta, double &gamma)
{
	double sum = alpha + beta + gamma;
	if (sum >= 360)
	{
		// The new sum falls as far below 360 as the old one lay above it: three angles of 130 sum
		// to 390, lose 20 each and end at 330.
		double g = 2 * (sum - 360) / 3;
		alpha -= g;
		beta -= g;
		gamma -= g;
	}
}

struct CellTerms
{
	double cosa, cosb, cosg, sing;
	double volume;
};

CellTerms cell_terms(double a, double b, double c,
                     double alpha, double beta, double gamma)
{
	CellTerms t;
	t.cosa = cos(deg2rad(alpha));
	t.cosb = cos(deg2rad(beta));
	t.cosg = cos(deg2rad(gamma));
	t.sing = sin(deg2rad(gamma));
	// Right angles give 1 and so the volume a·b·c; three angles of 120 lie in one plane and give
	// 0.
	double root = 1 - t.cosa * t.cosa - t.cosb * t.cosb - t.cosg * t.cosg
	+ 2 * t.cosa * t.cosb * t.cosg;
	t.volume = a * b * c * sqrt(root);
	return t;
}

float zero_if_nan(float x)
{
	return (x != x) ? 0.f : x;
}

}

glm::mat3 mat3x3_rhbasis(glm::vec3 a, glm::vec3 b)
{
	glm::mat3 m;
	m[0] = a;
	// This order of the product makes the basis right-handed: a along x and b along z give y.
	// Parallel inputs leave a zero column.
	m[1] = glm::cross(b, a);
	m[2] = b;
	return m;
}

void unit_cell_from_mat3x3(const glm::mat3 &m, double *out)
{
	for (int i = 0; i < 3; i++)
	{
		out[i] = glm::length(m[i]);
	}

	// Each angle lies between the two columns other than its own, so out[3] is the one between
	// columns 1 and 2.
	const int pairs[3][2] = {{1, 2}, {0, 2}, {0, 1}};
	for (int i = 0; i < 3; i++)
	{
		glm::vec3 p = glm::normalize(m[pairs[i][0]]);
		glm::vec3 q = glm::normalize(m[pairs[i][1]]);
		float angle = acosf(clamp_unit(glm::dot(p, q)));
		out[3 + i] = angle / kPi * 180;
	}
}

// Going through lengths and angles loses the handedness, so a left-handed matrix has a positive
// volume here, unlike its determinant.
float mat3x3_volume(const glm::mat3 &m)
{
	double p[6];
	unit_cell_from_mat3x3(m, p);
	CellTerms t = cell_terms(p[0], p[1], p[2], p[3], p[4], p[5]);
	return t.volume;
}

glm::mat3 mat3x3_from_unit_cell(double a, double b, double c,
                                double alpha, double beta, double gamma)
{
	reduce_cell_angles(alpha, beta, gamma);
	CellTerms t = cell_terms(a, b, c, alpha, beta, gamma);

	glm::mat3 m(0.f);
	m[0] = glm::vec3(a, 0, 0);
	m[1] = glm::vec3(b * t.cosg, b * t.sing, 0);
	m[2][0] = c * t.cosb;
	m[2][1] = zero_if_nan(c * (t.cosa - t.cosb * t.cosg) / t.sing);
	// Volume over base area is the height of the third edge above the xy plane; with right angles
	// it is c.
	m[2][2] = t.volume / (a * b * t.sing);
	return m;
}

glm::mat3 bond_aligned_matrix(double a, double b, double c,
                              double alpha, double beta, double gamma)
{
	reduce_cell_angles(alpha, beta, gamma);
	CellTerms t = cell_terms(a, b, c, alpha, beta, gamma);

	glm::mat3 m(0.f);
	m[0] = glm::vec3(0, 0, -a);
	m[1] = glm::vec3(-b * t.sing, 0, -b * t.cosg);
	m[2][0] = -c * (t.cosa - t.cosb * t.cosg) / t.sing;
	// Near a sum of 360 the edges are almost coplanar and rounding can make the root in
	// cell_terms() negative; the resulting NaN becomes a height of 0.
	m[2][1] = zero_if_nan(t.volume / (a * b * t.sing));
	m[2][2] = -c * t.cosb;
	return m;
}

void insert_one_atom(glm::mat4 &m, float length)
{
	m[0] = glm::vec4(0, 0, -length, 0);
}

void insert_two_atoms(glm::mat4 &m, float *lengths, float angle)
{
	m[0] = glm::vec4(0, 0, -lengths[0], 0);

	// An angle of 120 gives tan 30° and the direction (-0.87, 0, 0.5), which is 120 degrees away
	// from -z, where the first neighbour lies.
	double z = lengths[1] * tan(deg2rad(angle) - kPi / 2);
	glm::vec3 dir = glm::normalize(glm::vec3(-lengths[1], 0, z));
	m[1] = glm::vec4(dir * lengths[1], 0);
}

void insert_three_atoms(glm::mat4 &m, float *lengths, float *angles)
{
	float sum = angles[0] + angles[1] + angles[2];
	bool mirrored = false;

	// Angles summing to 360 or more cannot all be met; reduce them evenly
	// and build the mirror-image arrangement.
	if (sum >= 360)
	{
		float e = 2 * (sum - 360) / 3;
		for (int i = 0; i < 3; i++)
		{
			// This changes the caller's array, not a copy.
			angles[i] -= e;
		}
		mirrored = true;
	}

	// angles[0] lies between neighbours 0 and 1, angles[1] between 1 and 2, and angles[2] between
	// 0 and 2.
	glm::mat3 cell = bond_aligned_matrix(lengths[0], lengths[1], lengths[2],
	                                     angles[1], angles[2], angles[0]);

	for (int i = 0; i < 3; i++)
	{
		m[i] = glm::vec4(cell[i], 0);
	}
	m[3] = glm::vec4(0, 0, 0, 1);

	if (mirrored)
	{
		for (int i = 0; i < 4; i++)
		{
			// Neighbours 0 and 1 have y = 0, so only the third changes sides.
			m[i][1] = -m[i][1];
		}
	}
}

void insert_four_atoms(glm::mat4 &m, float *lengths, float *angles)
{
	glm::mat3 cell = bond_aligned_matrix(lengths[0], lengths[1], lengths[2],
	                                     angles[1], angles[2], angles[0]);

	for (int i = 0; i < 3; i++)
	{
		m[i] = glm::vec4(cell[i], 0);
	}

	// The fourth neighbour is placed against neighbours 0 and 1 like the
	// third, then sent to the other side of the xz plane.
	glm::mat3 other = bond_aligned_matrix(lengths[0], lengths[1], lengths[3],
	                                      angles[3], angles[4], angles[0]);
	glm::vec3 four = other[2];
	four.y = -four.y;
	m[3] = glm::vec4(four, 0);
}

double measure_bond_torsion(glm::vec3 *p)
{
	glm::vec3 a = glm::normalize(p[0] - p[1]);
	glm::vec3 b = glm::normalize(p[2] - p[1]);
	glm::vec3 c = glm::normalize(p[3] - p[2]);

	glm::vec3 n = glm::normalize(glm::cross(a, b));
	glm::vec3 m = glm::cross(n, b);

	// Components of both outer bonds in the plane across the middle bond, where the angle between
	// them is the torsion. Collinear positions leave no normal, and the result is NaN.
	glm::vec2 aa = glm::normalize(glm::vec2(glm::dot(m, a), glm::dot(n, a)));
	glm::vec2 cc = glm::normalize(glm::vec2(glm::dot(m, c), glm::dot(n, c)));

	float angle = acosf(clamp_unit(glm::dot(aa, cc)));
	if (aa.x * cc.y - aa.y * cc.x < 0)
	{
		angle = -angle;
	}

	return (double)angle / kPi * 180;
}

float bond_rotation_on_distance_gradient(const glm::vec3 &a,
                                         const glm::vec3 &b,
                                         const glm::vec3 &c,
                                         const glm::vec3 &d)
{
	glm::vec3 cd = d - c;
	glm::vec3 axis = b - a;
	glm::vec3 arm = d - b;
	// The change of the distance c–d per radian as d turns right-handed about a→b, scaled by the
	// length of a→b and with its sign reversed: a negative result means the turn moves d away from
	// c.
	return -glm::dot(cd, glm::cross(axis, arm)) / glm::length(cd);
}

// The axis must have unit length. A quarter turn about z takes x to y.
glm::mat3 unit_vec_rotation(glm::vec3 axis, double angle)
{
	double c = cos(angle);
	double s = sin(angle);
	double t = 1 - c;
	double x = axis.x;
	double y = axis.y;
	double z = axis.z;

	glm::mat3 m;
	m[0] = glm::vec3(t * x * x + c, t * x * y + z * s, t * x * z - y * s);
	m[1] = glm::vec3(t * x * y - z * s, t * y * y + c, t * y * z + x * s);
	m[2] = glm::vec3(t * x * z + y * s, t * y * z - x * s, t * z * z + c);
	return m;
}

glm::mat3 closest_rot_mat(glm::vec3 a, glm::vec3 b, glm::vec3 axis,
                          float *angleOut, bool unitInputs)
{
	if (!unitInputs)
	{
		a = glm::normalize(a);
		b = glm::normalize(b);
		axis = glm::normalize(axis);
	}

	// b . R(t)a varies as cos t (b . a_perp) + sin t (b . k x a); its
	// extremes lie at t and t + pi.
	glm::vec3 perp = a - glm::dot(axis, a) * axis;
	float top = glm::dot(b, glm::cross(axis, a));
	float bottom = glm::dot(b, perp);
	// atanf covers only half a turn and cannot tell the nearest position from the farthest, so
	// both candidates are tried below.
	float theta = atanf(top / bottom);

	glm::mat3 first = unit_vec_rotation(axis, theta);
	glm::mat3 second = unit_vec_rotation(axis, theta + kPi);

	glm::vec3 d1 = first * a - b;
	glm::vec3 d2 = second * a - b;

	if (glm::dot(d2, d2) < glm::dot(d1, d1))
	{
		if (angleOut)
		{
			*angleOut = theta + 3.1415927f;
		}
		return second;
	}

	if (angleOut)
	{
		*angleOut = theta;
	}
	return first;
}
