#ifndef KELVO_HNET_STRICTER_BOND_H
#define KELVO_HNET_STRICTER_BOND_H

#include "protons/Connector.h"

#include <functional>

namespace hnet
{

/** Narrows a bond to a set whenever a predicate holds for its value, for
 *  instance "a bond that can no longer be Broken must be Present". Lives as
 *  long as the network; never copied, since its bond calls it by address. */
class StricterBond
{
public:
	typedef std::function<bool(Bond::Values const &)> Predicate;

	/** Throws when the bond already contradicts the constraint. */
	StricterBond(Connector<Bond::Values> *bond, Predicate const &predicate,
	             Bond::Values const &value);

	StricterBond(StricterBond const &) = delete;
	StricterBond &operator=(StricterBond const &) = delete;

	bool check(void *context);
private:
	void forget(void *context);

	Connector<Bond::Values> *_bond;
	Predicate _predicate;
	Bond::Values _value;
};

}

#endif
