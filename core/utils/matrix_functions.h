// Small pieces of 3-D geometry: bases, unit cells, coordination matrices,
// torsions and rotations. Pure functions; any thread may call them.
// Angles are degrees except in unit_vec_rotation and closest_rot_mat,
// which take radians.
#ifndef KELVO_CORE_UTILS_MATRIX_FUNCTIONS_H
#define KELVO_CORE_UTILS_MATRIX_FUNCTIONS_H

#include <glm/glm.hpp>

// Columns a, b x a and b, none normalised.
glm::mat3 mat3x3_rhbasis(glm::vec3 a, glm::vec3 b);

// Writes a, b, c, alpha, beta, gamma of the three columns to out[0..5].
void unit_cell_from_mat3x3(const glm::mat3 &m, double *out);
float mat3x3_volume(const glm::mat3 &m);

// Orthogonalisation matrix: fractional f maps to Cartesian m * f.
glm::mat3 mat3x3_from_unit_cell(double a, double b, double c,
                                double alpha, double beta, double gamma);
// The same cell edges in the frame of the coordination matrices.
glm::mat3 bond_aligned_matrix(double a, double b, double c,
                              double alpha, double beta, double gamma);

// Coordination matrices: columns hold neighbour positions relative to the
// central atom; neighbour 0 on -z, neighbour 1 in the xz plane at -x.
void insert_one_atom(glm::mat4 &m, float length);
void insert_two_atoms(glm::mat4 &m, float *lengths, float angle);
// May rewrite the caller's three angles when they sum to 360 or more.
void insert_three_atoms(glm::mat4 &m, float *lengths, float *angles);
// angles: 0-1, 1-2, 2-0, 1-3, 0-3.
void insert_four_atoms(glm::mat4 &m, float *lengths, float *angles);

// Signed torsion p[0]-p[1]-p[2]-p[3] in degrees, in (-180, 180].
double measure_bond_torsion(glm::vec3 *p);

float bond_rotation_on_distance_gradient(const glm::vec3 &a,
                                         const glm::vec3 &b,
                                         const glm::vec3 &c,
                                         const glm::vec3 &d);

// Right-handed rotation by angle (radians) about the unit vector axis.
glm::mat3 unit_vec_rotation(glm::vec3 axis, double angle);

// Rotation about axis bringing a as close as possible to b.
glm::mat3 closest_rot_mat(glm::vec3 a, glm::vec3 b, glm::vec3 axis,
                          float *angleOut = nullptr, bool unitInputs = false);

#endif
