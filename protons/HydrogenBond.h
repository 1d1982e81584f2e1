#ifndef KELVO_HNET_HYDROGEN_BOND_H
#define KELVO_HNET_HYDROGEN_BOND_H

#include "protons/Connector.h"

namespace hnet
{

/** A candidate hydrogen with a bond on either side: an absent hydrogen has
 *  neither bond present, a present one has both, and one of them is Strong
 *  (covalent) while the other is Weak. Lives as long as the network; never
 *  copied, since its connectors call it by address. */
class HydrogenBond
{
public:
	/** Throws when the three already contradict the constraint. */
	HydrogenBond(Connector<Bond::Values> *left,
	             Connector<Hydrogen::Values> *hydrogen,
	             Connector<Bond::Values> *right);

	HydrogenBond(HydrogenBond const &) = delete;
	HydrogenBond &operator=(HydrogenBond const &) = delete;

	bool impose(void *context);
private:
	void forget(void *context);
	void withdraw();

	Connector<Bond::Values> *_left;
	Connector<Hydrogen::Values> *_hydrogen;
	Connector<Bond::Values> *_right;
};

}

#endif
