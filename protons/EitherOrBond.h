#ifndef KELVO_HNET_EITHER_OR_BOND_H
#define KELVO_HNET_EITHER_OR_BOND_H

#include "protons/Connector.h"

namespace hnet
{

/** Two bond candidates of which at least one is `Broken`. Lives as long as the network; never
 *  copied, since its connectors call it by address. */
class EitherOrBond
{
public:
	/** Throws when the two bonds already contradict the constraint. */
	EitherOrBond(Connector<Bond::Values> *a, Connector<Bond::Values> *b);

	EitherOrBond(EitherOrBond const &) = delete;
	EitherOrBond &operator=(EitherOrBond const &) = delete;

	bool check(void *context);
private:
	void forget(void *context);
	void withdraw();

	Connector<Bond::Values> *_a;
	Connector<Bond::Values> *_b;
};

}

#endif
