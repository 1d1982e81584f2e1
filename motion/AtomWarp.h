#ifndef KELVO_ATOM_WARP_H
#define KELVO_ATOM_WARP_H

#include <functional>
#include <vector>

#include <glm/glm.hpp>

#include "core/data/RAMovement.h"

class Atom;
class ClusterSVD;
class Instance;
class Parameter;
class TorsionData;

// What the first axes of a Kelvo space of torsion angles mean for one
// reference molecule: how much each of its torsions changes along them,
// and how its atoms move, from a regression of the molecules' positions on
// their Kelvo coordinates.
//
// The torsion table and its decomposition are made here but never freed:
// the user keeps them (through data() and cluster()) or deletes them.
// Used on one thread; looking up parameters loads the reference's model.
class AtomWarp
{
public:
	// Tables the molecules' torsions (a molecule never refined adds no
	// row) and lays them out in a Kelvo space with mapped coordinates.
	AtomWarp(std::vector<Instance *> instances, Instance *reference);

	// Per parameter, the signed sum of its changes along axes 0 … axes − 1;
	// 0 for a parameter none of the entity's torsions names.
	std::function<float(Parameter *)> parameterMagnitudes(const std::vector<Parameter *> &parameters,
	                                                      int axes);
	// Each given parameter when the entity's torsions name it in the
	// reference, else null; `axes` is not used.
	std::vector<Parameter *> orderedParameters(const std::vector<Parameter *> &parameters, int axes);
	// One motion per axis; none when the space has no more molecules than
	// axes or fewer than one axis is asked for.
	std::vector<RAMovement> allMotions(int axes);
	// A function of per-axis weights and an index into `atoms` giving that
	// atom's motion; (0, 0, 0) for an atom the motions do not cover, NaN for
	// an index outside the list. Throws "Cannot derive any atomic motions."
	// when allMotions gives none. The function outlives the warp.
	std::function<glm::vec3(const std::function<float(int)> &, int)>
	mappedMotions(int axes, const std::vector<Atom *> &atoms);

	TorsionData *data() const { return _data; }
	ClusterSVD *cluster() const { return _cluster; }
	int axes() const { return _axes; }

private:
	TorsionData *_data = nullptr;
	ClusterSVD *_cluster = nullptr;
	Instance *_reference = nullptr;
	int _axes = 0;
};

#endif
