/*
 * Hooks a conditional narrowing onto a bond: each run of the check tests the predicate on the
 * bond's current value and, when it holds, assigns the stricter set.
 */
#include "protons/StricterBond.h"
#include "protons/first_check.h"

#include <stdexcept>

namespace hnet
{

StricterBond::StricterBond(Connector<Bond::Values> *bond,
                           Predicate const &predicate,
                           Bond::Values const &value)
: _bond(bond), _predicate(predicate), _value(value)
{
	_bond->_checks.push_back([this](void *ctx) { return check(ctx); });
	_bond->_forgetCallbacks.push_back([this](void *ctx) { forget(ctx); });

	auto withdraw = [this]() { _bond->pop_last_check(this); };
	if (!first_check([this]() { return check(this); }, withdraw))
	{
		// Throwing ends this object, so the check that captured its address is taken off the bond
		// first.
		withdraw();
		throw std::runtime_error("New stricter condition immediately failed "
		                         "validation check");
	}
}

bool StricterBond::check(void *context)
{
	// a contradiction further on counts as much as one here
	if (_predicate(_bond->value()) &&
	    !_bond->assign_value(_value, this, context))
	{
		return false;
	}

	// Reached with the predicate false too, so a bond that is already empty still fails.
	return _bond->value() != 0;
}

void StricterBond::forget(void *context)
{
	_bond->forget(context);
}

}
