// Numeric pieces of the earlier edition's torsion-to-position engine: the
// block rotation about z, the local frame a block writes its children in,
// an arcsine for any real number, and the closing of a graph's distance
// matrix (NaN: no path).
#ifndef KELVO_EARLIER_ENGINE_PIECES_H
#define KELVO_EARLIER_ENGINE_PIECES_H

#include <set>
#include <vector>

#include <glm/glm.hpp>

#include "core/engine/Coord.h"
#include "core/utils/PCA.h"

class BondSequence;
class Grapher;
class Parameter;
struct AtomBlock;
struct AtomGraph;

namespace earlier
{
	// Rotation by the angle (degrees) about the z axis.
	glm::mat4 prepareRotation(float degrees);

	// The frame at c whose z axis runs from a to c, with b fixing the
	// others: columns (u × n, 0), (−n, 0), (u, 0), (c, 1).
	void torsion_basis(glm::mat4 &out, glm::vec4 const &a, glm::vec3 const &b,
	                   glm::vec4 const &c);

	// 180·k + asin(x) in degrees, after x is brought into (−1, 1] by
	// steps of 2 (k counting them).
	float obedient_arcsin(float const &x);

	// Floyd–Warshall closing of a square matrix of distances, in place.
	void fillDistances(PCA::Matrix &m);

	// Whether every child of the graph is a hydrogen (true for none).
	bool childrenOnlyHydrogens(const AtomGraph &graph);
	// The graphs whose children are all hydrogens.
	std::set<const AtomGraph *> markHydrogenGraphs(const Grapher &grapher);
	// The torsion of the first child with one of the graph's grandparent
	// graph; null without a grandparent graph or such a child.
	Parameter *pertinentTorsion(const Grapher &grapher, const AtomGraph &graph);
	// Bonds between every two atoms of the grapher, in the order of its
	// atom list: 0 on the diagonal, NaN where no path joins them. The
	// caller frees it (PCA::freeMatrix).
	PCA::Matrix distanceMatrix(const Grapher &grapher);

	// Gives the sister branches of block i's graph their torsions from the
	// block's coordination matrix: child j after the first gets the angle
	// of column j about the bond, less 180, plus the graph's own torsion,
	// and is marked as one whose value is extracted. Nothing happens for a
	// block without a graph or torsion, or whose programme is below -1.
	void passTorsionsToSisters(const Grapher &grapher,
	                           const std::vector<AtomBlock> &blocks, int i);
	// The same for every block of the sequence, in order.
	void passTorsionsToSisters(const Grapher &grapher, const BondSequence &sequence);

	// Flags every graph with more than one child as a joint.
	void markJoints(Grapher &grapher);
	// The graphs flagged as joints, in the grapher's order.
	std::vector<const AtomGraph *> joints(const Grapher &grapher);

	// Block i's target: its atom's other position "target" plus t times
	// "moving" (t: parameter 0), both looked up by name at every call; an
	// atom without "moving" gives its initial position, a block without an
	// atom NaN. The blocks must outlive the function.
	Coord::AtomTarget prepareMovingTargets(std::vector<AtomBlock> &blocks);

	// The torsion change of a route's motion at a progression p along its
	// way points: p times the angle, the angle taken the other way round
	// the circle (less 360 when positive, else plus 360) when flipped; 0
	// when that is not a number.
	float routeTorsionChange(float progression, float angle, bool flip);
}

#endif
