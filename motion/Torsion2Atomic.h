#ifndef KELVO_TORSION_2_ATOMIC_H
#define KELVO_TORSION_2_ATOMIC_H

#include <map>
#include <memory>
#include <vector>

#include "core/data/RAMovement.h"

class ClusterSVD;
class Entity;
class Instance;
class PositionData;
class RTAngles;
class TorsionData;

// Each molecule's first Kelvo coordinates; read back relative to the mean.
struct MultiWeights
{
	std::map<Instance *, std::vector<float>> coordinates;
	std::vector<float> sum;
	float count = 0;

	// Stores v for the molecule, adds it to the sum and returns the count.
	float addInstance(Instance *const &molecule, const std::vector<float> &v);
	// The molecule's coordinates less the mean; std::out_of_range for a
	// molecule never added.
	std::vector<float> operator()(Instance *molecule) const;
};

// One weight per molecule.
typedef std::map<Instance *, float> SimpleWeights;

// Turns places in a Kelvo space into per-atom displacements by a least-
// squares fit of the molecules' atom positions on their Kelvo coordinates
// (or on how well their torsions follow a wished-for change), relative to
// the reference molecule. Both conversions give, per atom, the position
// the fit predicts one unit of design weight away from the reference,
// less the reference's own position, so their results share one frame.
//
// The cluster must have mapped its points (calculateInverse, then
// recalculateResult). Neither the entity, the cluster nor the torsion table
// is owned; a positions table made here is. One thread at a time.
class Torsion2Atomic
{
public:
	// Uses the given positions table, or makes the entity's own over the
	// torsion table's instances; a given reference becomes the entity's
	// representative first. Throws when there is neither entity nor table.
	Torsion2Atomic(Entity *entity, ClusterSVD *cluster, TorsionData *torsions,
	               Instance *reference = nullptr,
	               PositionData *positions = nullptr);
	~Torsion2Atomic();

	Torsion2Atomic(const Torsion2Atomic &) = delete;
	Torsion2Atomic &operator=(const Torsion2Atomic &) = delete;

	// One motion per Kelvo axis i < n. Throws std::runtime_error when the
	// molecules are fewer than n + 1, std::out_of_range for a molecule (or
	// reference) the torsion table lacks.
	std::vector<RAMovement> linearRegression(Instance *reference, size_t n);

	// The motion that goes with the wished-for torsion changes.
	RAMovement convertAnglesSimple(Instance *reference, const RTAngles &angles);

	static MultiWeights obtain_weights(TorsionData *torsions, ClusterSVD *cluster,
	                                   size_t n);
	// Per molecule, the uncentred correlation of its torsion difference from
	// the reference with the wished-for change; 0 for a molecule that does
	// not differ from the reference.
	static SimpleWeights obtain_weights(TorsionData *torsions, ClusterSVD *cluster,
	                                    const RTAngles &angles, Instance *reference);

	PositionData *positions() const { return _positions; }

private:
	typedef std::vector<std::vector<glm::dvec3>> Coefficients;

	// Per atom, the least-squares coefficients ((k + 1) × 3) of its
	// positions on the design rows (one per molecule, a constant 1 last),
	// NaN where fewer than k + 1 molecules hold the atom.
	Coefficients fit(const std::vector<std::vector<double>> &design) const;
	// Negates every motion when most atoms' fitted positions correlate
	// negatively with the actual ones.
	void orient(const std::vector<std::vector<double>> &design,
	            const Coefficients &coefficients,
	            std::vector<RAMovement> &motions) const;
	size_t referenceRow(Instance *reference) const;
	std::vector<Instance *> molecules() const;

	Entity *_entity = nullptr;
	ClusterSVD *_cluster = nullptr;
	TorsionData *_torsions = nullptr;
	PositionData *_positions = nullptr;
	std::unique_ptr<PositionData> _ownPositions;
};

// True when more of the correlations are negative than not; one that is not
// a number counts as not negative.
bool negative_majority(const std::vector<double> &correlations);

#endif
