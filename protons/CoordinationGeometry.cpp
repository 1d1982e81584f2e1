/*
 * Decides from geometry which bonds of an atom can exist side by side, and turns the answer into
 * constraints. mutualExclusions() drives the work: findSeeds() picks directions that suit the
 * ideal angle, developSeed() fits the full set of positions to each seed and fills them with bonds
 * or possible hydrogens, and expandAllSeeds() gathers the distinct combinations. Pairs of bonds
 * that share no combination are then excluded from each other. It needs attached bonds and
 * prepared counts, and must run before the adders are attached, because it adds bonds.
 */
#include "protons/Coordinated.h"

#include "protons/Constant.h"
#include "protons/EitherOrBond.h"
#include "protons/Network.h"
#include "protons/align.h"

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace hnet
{

namespace
{
// One row names an atom and a covalent neighbour that occupies one of its positions. An empty
// residue code skips the residue test.
struct Uninvolved
{
	const char *code;
	const char *atom;
	const char *bonded;
};

const Uninvolved uninvolved_table[] = {
	{"SER", "OG", "CB"}, {"THR", "OG1", "CB"}, {"TYR", "OH", "CZ"},
	{"", "N", "CA"}, {"", "N", "C"},
	// proline's ring closes on its nitrogen, which keeps no place for an H
	{"PRO", "N", "CD"},
	{"", "O", "C"},
	{"GLN", "OE1", "CD"}, {"GLN", "NE2", "CD"}, {"ASN", "OD1", "CG"},
	{"ASN", "ND2", "CG"}, {"ASP", "OD1", "CG"}, {"ASP", "OD2", "CG"},
	{"LYS", "NZ", "CE"},
};

const double pi = 3.141592653589793;

// Degrees between neighbouring positions of a linear, trigonal or tetrahedral centre. Other counts
// give 0, including the 0 left when the number of positions is undecided.
float ideal_angle(int positions)
{
	switch (positions)
	{
	case 2: return 180;
	case 3: return 120;
	case 4: return 109.5;
	default: return 0;
	}
}

std::vector<glm::vec3> seed_to_vecs(BondPairs const &seed)
{
	std::vector<glm::vec3> vecs;
	for (BondPair const &pair : seed)
	{
		vecs.push_back(pair.first->initialPosition());
	}
	return vecs;
}

void break_all_bonds(Network &network, BondPairs const &pairs)
{
	for (BondPair const &pair : pairs)
	{
		if (pair.second)
		{
			network.make<Constant<Connector<Bond::Values>, Bond::Values>>
			(pair.second, Bond::Broken);
		}
	}
}

// Lists the unordered pairs of the set, so 4 members give 6 pairs. Each pair is a sorted set
// itself, so the same pair from two combinations compares equal and can be subtracted.
BondPairSets convert_pair_set_to_all_relationships(BondPairs const &set)
{
	BondPairSets all;
	for (auto i = set.begin(); i != set.end(); i++)
	{
		for (auto j = std::next(i); j != set.end(); j++)
		{
			BondPairs two;
			two.insert(*i);
			two.insert(*j);
			all.insert(two);
		}
	}
	return all;
}

// Adds the constraint in both directions, so a set {p, q} gives (p, q) and (q, p).
void mutually_exclude(Coordinated *c, BondPairs const &set)
{
	for (BondPair const &p : set)
	{
		for (BondPair const &q : set)
		{
			if (q != p)
			{
				c->eitherOr(p, q);
				c->eitherOr(q, p);
			}
		}
	}
}

// The name given in makePossibleHydrogen() is the sole mark of a possible hydrogen; the two must
// stay the same.
bool is_fake(BondPair const &pair)
{
	return pair.first && pair.first->atomName() == "H!";
}

// Compares connectors place by place in rank order. Two possible hydrogens count as equal although
// each has its own connector, so {A, B, H1} matches {A, B, H2}.
bool combinations_match(BondPairs const &a, BondPairs const &b)
{
	auto i = a.begin();
	auto j = b.begin();
	for (; i != a.end() && j != b.end(); i++, j++)
	{
		if (!(is_fake(*i) && is_fake(*j)) && i->second != j->second)
		{
			return false;
		}
	}
	return true;
}
}

// Serine's OG, for instance, finds its CB here. An atom without a matching row gets an empty set,
// and its seeds then come from pairs of its bonds.
BondPairs uninvolvedCoordinators(Network &network, ::Atom *atom)
{
	BondPairs found;
	for (Uninvolved const &row : uninvolved_table)
	{
		if ((row.code[0] != '\0' && atom->code() != row.code) ||
		    atom->atomName() != row.atom)
		{
			continue;
		}
		for (size_t i = 0; i < atom->bondLengthCount(); i++)
		{
			::Atom *bonded = atom->connectedAtom(i);
			if (bonded->atomName() == row.bonded)
			{
				found.insert(network.pair(bonded, nullptr));
			}
		}
	}
	return found;
}

BondPairs Coordinated::uninvolvedCoordinators()
{
	// Qualified because the member function hides the free function of the same name.
	return hnet::uninvolvedCoordinators(_network, _atom);
}

float Coordinated::angleAt(glm::vec3 const &centre, glm::vec3 const &a,
                           glm::vec3 const &b) const
{
	float cosine = glm::dot(glm::normalize(a - centre),
	                        glm::normalize(b - centre));
	// Rounding can push the cosine of parallel vectors just past 1, where acos gives NaN and each
	// later angle comparison would fail.
	cosine = std::max(-1.f, std::min(1.f, cosine));
	return std::acos(cosine) * 180 / pi;
}

void Coordinated::eitherOr(BondPair const &a, BondPair const &b)
{
	// A covalent neighbour has no connector to constrain, so callers may pass one without
	// checking.
	if (!a.second || !b.second || a == b)
	{
		return;
	}
	_network.out() << "Wanting to add either/or constraint between " << a
	               << " and " << b << std::endl;
	_network.make<EitherOrBond>(a.second, b.second);
}

// Accepts a pair as a seed when its angle lies within 45 degrees of the ideal. With 3 positions
// the target is 120, so 80 degrees makes a seed, while 60 makes the two bonds exclude each other.
void Coordinated::comparePairs(BondPairSets &seeds, BondPair const &a,
                               BondPair const &b, glm::vec3 &centre)
{
	if (a.first == b.first)
	{
		return;
	}
	float target = ideal_angle(_positionCount);
	float angle = angleAt(centre, a.first->initialPosition(),
	                      b.first->initialPosition());
	if (angle > target - 45 && angle < target + 45)
	{
		BondPairs seed;
		seed.insert(a);
		seed.insert(b);
		seeds.insert(seed);
	}
	else
	{
		eitherOr(a, b);
	}
}

// A seed is two directions that fix the orientation of the centre. Two covalent neighbours are the
// seed themselves, a single one is paired with each bond, and with none the bonds are paired among
// themselves. Three or more give no seed, and expandAllSeeds() then gives up on the atom.
BondPairSets Coordinated::findSeeds()
{
	float target = ideal_angle(_positionCount);
	_network.out() << "Target: " << target << " for " << _positionCount
	               << std::endl;
	BondPairs u = uninvolvedCoordinators();
	_network.out() << u.size() << " uninvolved and " << _bonds.size()
	               << " possible bonders" << std::endl;

	BondPairSets seeds;
	glm::vec3 centre = _atom->initialPosition();
	if (u.size() == 2)
	{
		seeds.insert(u);
	}
	else if (u.size() == 1)
	{
		for (BondPair const &b : _bonds)
		{
			comparePairs(seeds, *u.begin(), b, centre);
		}
	}
	else if (u.empty())
	{
		for (auto i = _bonds.begin(); i != _bonds.end(); i++)
		{
			for (auto j = std::next(i); j != _bonds.end(); j++)
			{
				comparePairs(seeds, *i, *j, centre);
			}
		}
	}
	return seeds;
}

// Makes a placeholder hydrogen, owned by the network, with a fresh bond. The pair is not in _bonds
// yet; mutualExclusions() adds it if its combination is kept.
BondPair Coordinated::makePossibleHydrogen(glm::vec3 const &position)
{
	::Atom *fake = _network.adopt(new ::Atom());
	fake->setResidueId(_atom->residueId());
	fake->setChain(_atom->chain());
	fake->setCode(_atom->code());
	fake->setAtomName("H!");
	fake->setElementSymbol("H");
	fake->setInitialPosition(position, -1, glm::mat3(1.f), 1);
	BondConnector *bond = _network.newConnector<Bond::Values>();
	return _network.pair(fake, bond);
}

// Gives each fitted position the bonders less than 30 degrees away from it, or a possible hydrogen
// when there are none. fakeCount is added to, not reset, so the caller starts it at 0.
BondPairs Coordinated::developSeed(BondPairs const &seed,
                                   BondPairs const &bonders,
                                   glm::vec3 const &centre,
                                   AtomGroup *clashGroup, int &fakeCount)
{
	_network.out() << "Seeding from " << seed << std::endl;
	std::vector<glm::vec3> points = align(_positionCount, centre,
	                                      seed_to_vecs(seed), 1.0);
	_network.out() << "Others: " << std::endl;
	for (glm::vec3 const &p : points)
	{
		char line[128];
		snprintf(line, sizeof(line), "%svec3(%f, %f, %f)", "", p.x, p.y, p.z);
		_network.out() << "\t" << line << std::endl;
	}

	BondPairs result;
	int clashes = 0;
	for (glm::vec3 const &q : points)
	{
		BondPairs candidates;
		for (BondPair const &b : bonders)
		{
			float angle = angleAt(centre, q, b.first->initialPosition());
			_network.out() << b << " deg: " << angle << std::endl;
			if (angle < 30)
			{
				candidates.insert(b);
			}
		}
		_network.out() << "Found existing candidates: " << candidates
		               << std::endl;
		if (candidates.empty())
		{
			BondPair fake = makePossibleHydrogen(q);
			// Order does not matter for a clash, so earlier atoms count too. This atom and those
			// within five bonds are passed over, and so its own covalent surroundings do not rule
			// the hydrogen out.
			AtomGroup *near = findNeighbours(clashGroup, q, 2.1f, false);
			if (near->size() > 0)
			{
				_network.make<Constant<BondConnector, Bond::Values>>
				(fake.second, Bond::NotPresent);
				clashes++;
			}
			delete near;
			// A clashing hydrogen still joins the combination, with its bond limited to
			// NotPresent, so that the position stays filled.
			candidates.insert(fake);
			fakeCount++;
		}
		result += candidates;
	}
	_network.out() << "Surviving coordination: " << result << std::endl;
	_network.out() << fakeCount << " fake atoms" << " from "
	               << _positionCount << ", of which " << clashes
	               << " clash." << std::endl;
	return result;
}

BondPairSets Coordinated::expandAllSeeds(AtomGroup *clashGroup)
{
	_network.out() << std::string(40, '=') << std::endl;
	_network.out() << "Atom: " << _atom->desc() << std::endl;
	BondPairSets seeds = findSeeds();
	BondPairs bonders = _bonds;
	// With the covalent neighbours among the bonders, a position they occupy finds a candidate and
	// gets no hydrogen.
	bonders += uninvolvedCoordinators();
	_network.out() << "Total seeds: " << seeds.size() << std::endl;
	BondPairSets combos;
	if (seeds.empty())
	{
		_network.out() << "Abandoning ship for " << _atom->desc()
		               << std::endl;
		return combos;
	}

	/* kept in the order found, so the match below compares with the
	 * combinations kept before, as in the set order of the seeds */
	std::vector<BondPairs> kept;
	glm::vec3 centre = _atom->initialPosition();
	for (BondPairs const &seed : seeds)
	{
		int fakes = 0;
		BondPairs developed = developSeed(seed, bonders, centre, clashGroup,
		                                  fakes);
		// No position found a bonder, not even one from the seed itself, so the seed does not fit
		// the geometry.
		if (fakes == _positionCount)
		{
			break_all_bonds(_network, seed);
			continue;
		}
		bool seen = false;
		for (BondPairs const &k : kept)
		{
			// an empty combination matches nothing, so nothing is lost to it
			seen = seen || (!k.empty() && combinations_match(k, developed));
		}
		// A repeated combination is dropped whole, so its hydrogens never reach _bonds as
		// duplicates.
		if (!seen)
		{
			kept.push_back(developed);
			combos.insert(developed);
		}
	}
	return combos;
}

void Coordinated::mutualExclusions(AtomGroup *clashGroup)
{
	if (!_notBrokenCount)
	{
		return;
	}

	BondPairSets combos = expandAllSeeds(clashGroup);
	_network.out() << "Total combos: " << combos.size() << std::endl;
	if (combos.empty())
	{
		return;
	}

	// The hydrogens must join _bonds before the copy below, or their pairs would be missing from
	// the relationships to ban.
	for (BondPairs const &combo : combos)
	{
		for (BondPair const &pair : combo)
		{
			if (is_fake(pair))
			{
				addBond(pair);
			}
		}
	}

	BondPairs all = _bonds;
	_network.out() << "All: " << all << std::endl;
	BondPairSets relationships = convert_pair_set_to_all_relationships(all);
	BondPairs loners = all;
	BondPairSets allowed;
	for (BondPairs const &combo : combos)
	{
		_network.out() << "group: " << combo << std::endl;
		loners -= combo;
		allowed += convert_pair_set_to_all_relationships(combo);
	}

	// With bonds A, B and C and the combinations {A, B} and {B, C}, the pair {A, C} is left over
	// and banned. Pairs with a covalent neighbour appear just in the allowed set and have no
	// effect.
	BondPairSets banned = relationships - allowed;
	_network.out() << "All relationships: " << relationships.size()
	               << std::endl;
	_network.out() << "Number to ban: " << banned.size() << std::endl;
	for (BondPairs const &ban : banned)
	{
		mutually_exclude(this, ban);
	}

	// A bond that fits no combination has no position to occupy, so it is broken outright.
	for (BondPair const &loner : loners)
	{
		if (loner.second)
		{
			_network.make<Constant<BondConnector, Bond::Values>>
			(loner.second, Bond::Broken);
		}
	}

	// Covalent neighbours use up positions, and each one left must hold a bond that is not broken:
	// 4 positions with 1 such neighbour fix the count at 3. The Constant below throws if the count
	// can no longer take that value.
	int free = _positionCount - (int)uninvolvedCoordinators().size();
	Count::Values set = count_values_from({free});
	_network.out() << "Number of attached bonds: " << _bonds.size()
	               << std::endl;
	_network.out() << "Count constraint: " << to_string(set) << std::endl;
	_network.out() << std::endl;
	_network.make<Constant<CountConnector, Count::Values>>(_notBrokenCount,
	                                                       set);
}

}
