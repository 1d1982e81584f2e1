/*
 * Lists the pairs of atoms that come close to each other anywhere along a motion, then makes
 * functions that score a conformation over those pairs, either by its change in distances or by a
 * clash energy. prepare() numbers the accepted atoms in block order and stores pairs of these
 * numbers by residue. The scoring functions number the blocks of the sequence they are given in
 * the same way, so the numbers only fit if the same atoms are accepted in the same order. Each
 * function holds its own share of the pair list and its own copies of count and filter.
 */
#include "motion/PairwiseDeviations.h"

#include <cmath>
#include <string>

#include <gemmi/elem.hpp>

#include "core/atoms/Atom.h"
#include "core/atoms/BondTorsion.h"
#include "core/engine/BondSequence.h"
#include "motion/named_positions.h"

namespace
{
// An empty filter accepts all flagged blocks that have an atom.
bool accepted(const AtomBlock &b, const PairwiseDeviations::Filter &filter)
{
	return b.atom != nullptr && b.flagged && (!filter || filter(b.atom));
}

// Accepted blocks in order, at most count / 2 of them.
template <class F>
void each_accepted(BondSequence *seq, const PairwiseDeviations::Filter &filter, int count, F f)
{
	int k = 0;
	for (const AtomBlock &b : seq->blocks)
	{
		// The callers' arrays have count / 2 elements, so stopping here keeps k inside them even
		// if more blocks are accepted than when the pairs were made.
		if (k >= count / 2)
		{
			break;
		}
		if (accepted(b, filter))
		{
			f(k++, b);
		}
	}
}

template <class F>
void each_pair(const PairwiseDeviations::Pairs &pairs, const std::set<ResidueId> &residues, F f)
{
	auto walk = [&f](const std::vector<int> &list)
	{
		// The list is flat, two numbers to a pair: 0, 3, 1, 4 means the pairs (0, 3) and (1, 4).
		for (size_t p = 0; p + 1 < list.size(); p += 2)
		{
			f(list[p], list[p + 1]);
		}
	};
	// An empty set means all residues; a residue without pairs is passed over.
	if (residues.empty())
	{
		for (const auto &entry : pairs)
		{
			walk(entry.second);
		}
		return;
	}
	for (const ResidueId &id : residues)
	{
		auto it = pairs.find(id);
		if (it != pairs.end())
		{
			walk(it->second);
		}
	}
}

bool joined_by_torsion(Atom *a, Atom *b)
{
	for (BondTorsion *t : a->bondTorsions())
	{
		if (t->hasAtom(b))
		{
			return true;
		}
	}
	return false;
}
}

PairwiseDeviations::PairwiseDeviations(BondSequence *sequence, const Filter &filter,
                                       const float &limit)
: _filter(filter), _limit(limit), _pairs(std::make_shared<Pairs>())
{
	prepare(sequence);
}

void PairwiseDeviations::prepare(BondSequence *sequence)
{
	// A fresh list: tasks made earlier keep the one they were made with.
	_pairs = std::make_shared<Pairs>();
	std::vector<Atom *> atoms;
	std::vector<glm::vec3> targets, moving;
	for (const AtomBlock &b : sequence->blocks)
	{
		if (accepted(b, _filter))
		{
			atoms.push_back(b.atom);
			targets.push_back(named_position(b.atom, "target"));
			moving.push_back(named_position(b.atom, "moving"));
		}
	}
	// Twice the number of atoms, which is why the scoring functions size their arrays by count /
	// 2.
	_count = 2 * static_cast<int>(atoms.size());

	for (size_t i = 0; i < atoms.size(); i++)
	{
		for (size_t j = i + 1; j < atoms.size(); j++)
		{
			if (joined_by_torsion(atoms[i], atoms[j]))
			{
				continue;
			}
			const glm::vec3 B = targets[i] - targets[j];
			const glm::vec3 A = moving[i] - moving[j];
			// B is the separation at the start and B + A at the end of the motion; being close at
			// either is enough.
			bool close = glm::length(B) < _limit || glm::length(B + A) < _limit;
			const float aa = glm::dot(A, A);
			if (!close && aa > 0)
			{
				// Both atoms move in straight lines, so their separation is B + t * A, shortest at
				// this t. For B = (-5, 1, 0) and A = (10, 0, 0), t is 0.5 and the distance 1,
				// though both ends are about 5.1 apart. A t outside 0 to 1 lies beyond the motion,
				// where the end tests suffice.
				const float t = -glm::dot(A, B) / aa;
				close = (t >= 0 && t <= 1 && glm::length(B + t * A) < _limit);
			}
			if (!close)
			{
				continue;
			}
			// Filed under both atoms' residues, so a walk over all residues meets each pair twice,
			// which cancels in the means. For a chosen set, a pair inside it counts twice and one
			// reaching outside it once.
			for (Atom *owner : {atoms[i], atoms[j]})
			{
				std::vector<int> &list = (*_pairs)[owner->residueId()];
				list.push_back(static_cast<int>(i));
				list.push_back(static_cast<int>(j));
			}
		}
	}
}

Task<BondSequence *, Deviation> *
PairwiseDeviations::momentum_task(const std::set<ResidueId> &residues)
{
	return new Task<BondSequence *, Deviation>(momentum(residues), "");
}

Task<BondSequence *, ActivationEnergy> *
PairwiseDeviations::clash_task(const std::set<ResidueId> &residues)
{
	return new Task<BondSequence *, ActivationEnergy>(clashes(residues), "");
}

std::function<Deviation(BondSequence *)>
PairwiseDeviations::momentum(const std::set<ResidueId> &residues) const
{
	return simple(_pairs, _count, _filter, residues);
}

std::function<ActivationEnergy(BondSequence *)>
PairwiseDeviations::clashes(const std::set<ResidueId> &residues) const
{
	return clash(_pairs, _count, _filter, residues);
}

std::function<Deviation(BondSequence *)>
simple(std::shared_ptr<const PairwiseDeviations::Pairs> pairs, int count,
       const PairwiseDeviations::Filter &filter, const std::set<ResidueId> &residues)
{
	return [pairs, count, filter, residues](BondSequence *seq)
	{
		// Atoms that no block fills stay NaN, and the finite check below then drops their pairs.
		std::vector<glm::vec3> calc(count / 2, glm::vec3(NAN)), target(count / 2, glm::vec3(NAN));
		each_accepted(seq, filter, count, [&](int k, const AtomBlock &b)
		{
			calc[k] = b.position();
			target[k] = b.target;
		});
		double sum = 0, weights = 0;
		each_pair(*pairs, residues, [&](int i, int j)
		{
			const float dp = glm::length(target[i] - target[j]);
			const float dc = glm::length(calc[i] - calc[j]);
			const double w = 1.0 / dp;
			// Atoms that start on one spot give no finite weight.
			if (!std::isfinite(w) || !std::isfinite(dc))
			{
				return;
			}
			// A pair going from 4 to 5 A adds 0.25 * 1 to the sum and 0.25 to the weights, so
			// close pairs weigh more.
			sum += w * (dp - dc) * (dp - dc);
			weights += w;
		});
		return Deviation{static_cast<float>(std::sqrt(sum / weights))};
	};
}

namespace
{
// An accepted atom's van der Waals radius and atomic number, deuterium
// counted as hydrogen; 1.0 A for an element gemmi does not know.
struct ElementTerms
{
	float radius = 1.f;
	int z = 0;
};

ElementTerms terms_for(const std::string &symbol)
{
	const gemmi::Element el(symbol == "D" ? std::string("H") : symbol);
	ElementTerms t;
	t.radius = (el == gemmi::El::X) ? 1.f : el.vdw_r();
	t.z = el.atomic_number();
	return t;
}
}

std::function<ActivationEnergy(BondSequence *)>
clash(std::shared_ptr<const PairwiseDeviations::Pairs> pairs, int count,
      const PairwiseDeviations::Filter &filter, const std::set<ResidueId> &residues)
{
	return [pairs, count, filter, residues](BondSequence *seq)
	{
		std::vector<glm::vec3> pos(count / 2, glm::vec3(NAN));
		std::vector<ElementTerms> el(count / 2);
		// gemmi is asked once per element of the conformation, not per atom.
		std::map<const std::string *, ElementTerms> bySymbol;
		each_accepted(seq, filter, count, [&](int k, const AtomBlock &b)
		{
			pos[k] = b.position();
			const std::string &symbol = b.atom->elementSymbol();
			// Looked up by the string's address, which avoids comparing text; equal symbols held
			// in different strings are merely worked out again.
			auto it = bySymbol.find(&symbol);
			if (it == bySymbol.end())
			{
				it = bySymbol.emplace(&symbol, terms_for(symbol)).first;
			}
			el[k] = it->second;
		});
		long double sum = 0;
		int terms = 0;
		each_pair(*pairs, residues, [&](int i, int j)
		{
			const double d = glm::length(pos[i] - pos[j]);
			double x = (el[i].radius + el[j].radius) / d;
			// NaN comes from a position that was never filled. Two atoms on one spot give infinity
			// instead, which passes here and is cut to the cap below, so the energy stays finite.
			if (std::isnan(x))
			{
				return;
			}
			x = std::min(x, ClashRatioCap);
			const double x6 = x * x * x * x * x * x;
			// Zero where the distance equals the sum of the radii, steeply positive when closer,
			// slightly negative when farther. Two carbons with x6 = 0.5 add 4 * 0.12 * (0.25 -
			// 0.5) = -0.12.
			sum += 4 * ((el[i].z + el[j].z) / 100.0) * (x6 * x6 - x6);
			terms++;
		});
		return ActivationEnergy{static_cast<float>(sum / terms)};
	};
}
