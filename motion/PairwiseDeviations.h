#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/atoms/ResidueId.h"
#include "core/engine/Result.h"
#include "core/engine/Task.h"

class Atom;
class BondSequence;

// Pairs of atoms that are not joined through a torsion and come within the
// limit of each other somewhere along the straight-line motion from their
// "target" placement by their "moving" vector, listed per residue; and the
// tasks that score a calculated conformation against them. The accepted
// atoms are the active blocks with an atom that pass the filter, in block
// order; every scored sequence must accept the same atoms in the same order.
// Tasks share the pair lists: they stay valid while any task made here
// lives, whatever happens to this object. Scoring reads the sequence only.
class PairwiseDeviations
{
public:
	using Filter = std::function<bool(Atom *const &)>;
	using Pairs = std::map<ResidueId, std::vector<int>>;

	PairwiseDeviations(BondSequence *sequence, const Filter &filter, const float &limit);

	void prepare(BondSequence *sequence);

	// The tasks score the pairs of the chosen residues, every pair when the
	// set is empty; the caller owns each task until it is queued.
	Task<BondSequence *, Deviation> *momentum_task(const std::set<ResidueId> &residues);
	Task<BondSequence *, ActivationEnergy> *clash_task(const std::set<ResidueId> &residues);
	// The tasks' functions, for a caller that scores in a task of its own.
	std::function<Deviation(BondSequence *)> momentum(const std::set<ResidueId> &residues) const;
	std::function<ActivationEnergy(BondSequence *)> clashes(const std::set<ResidueId> &residues) const;

	const Pairs &pairs() const { return *_pairs; }
	int count() const { return _count; }

private:
	Filter _filter;
	float _limit = 8.f;
	int _count = 0;
	std::shared_ptr<Pairs> _pairs;
};

// Weighted root-mean-square difference between target and calculated
// pairwise distances, weights 1 / target distance.
std::function<Deviation(BondSequence *)>
simple(std::shared_ptr<const PairwiseDeviations::Pairs> pairs, int count,
       const PairwiseDeviations::Filter &filter, const std::set<ResidueId> &residues);

// Mean Lennard-Jones-like term over the pairs at their calculated distance;
// atoms on one spot count as ClashCeiling, the worst clash there is.
std::function<ActivationEnergy(BondSequence *)>
clash(std::shared_ptr<const PairwiseDeviations::Pairs> pairs, int count,
      const PairwiseDeviations::Filter &filter, const std::set<ResidueId> &residues);

// x = (ri + rj) / d is capped here, so coincident atoms give a large finite
// term (4 (Zi + Zj) / 100 (cap^12 - cap^6)) instead of none.
constexpr double ClashRatioCap = 4.0;
