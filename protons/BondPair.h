#ifndef KELVO_HNET_BOND_PAIR_H
#define KELVO_HNET_BOND_PAIR_H

#include "core/data/OpSet.h"
#include "protons/Connector.h"

#include <ostream>
#include <tuple>

class Atom;

namespace hnet
{

/** A partner atom and the bond connector of the link towards it (null for
 *  a covalent heavy neighbour). Ordered by the network's ranks of the atom
 *  and the connector, given in creation order, so that every run walks
 *  seeds and combinations alike whatever the memory addresses. */
struct BondPair
{
	::Atom *first = nullptr;
	Connector<Bond::Values> *second = nullptr;
	long atomRank = -1;
	long bondRank = -1;

	bool operator<(BondPair const &o) const
	{
		return std::tie(atomRank, bondRank) < std::tie(o.atomRank, o.bondRank);
	}
	bool operator==(BondPair const &o) const
	{
		return first == o.first && second == o.second;
	}
	bool operator!=(BondPair const &o) const { return !(*this == o); }
};

typedef OpSet<BondPair> BondPairs;
typedef OpSet<BondPairs> BondPairSets;

std::ostream &operator<<(std::ostream &ss, BondPair const &pair);
/** Every pair and a blank, then "(" the count ")". */
std::ostream &operator<<(std::ostream &ss, BondPairs const &pairs);

}

#endif
