#ifndef KELVO_HNET_EQUAL_BONDS_H
#define KELVO_HNET_EQUAL_BONDS_H

#include "protons/Connector.h"

namespace hnet
{

/** Two bonds that hold the same state, such as a bond and its mirror on a
 *  symmetry copy. Lives as long as the network; never
 *  copied, since its connectors call it by address. */
class EqualBonds
{
public:
	/** Throws when the two bonds already contradict the constraint. */
	EqualBonds(Connector<Bond::Values> *a, Connector<Bond::Values> *b);

	EqualBonds(EqualBonds const &) = delete;
	EqualBonds &operator=(EqualBonds const &) = delete;

	bool check(void *context);
private:
	void forget(void *context);
	void withdraw();

	Connector<Bond::Values> *_a;
	Connector<Bond::Values> *_b;
};

}

#endif
