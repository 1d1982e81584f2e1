/*
 * Narrows two bonds to the states they share. The constructor hooks check and forget into both
 * connectors and tests the pair once. If that first test fails, it withdraws the hooks and throws.
 */
#include "protons/EqualBonds.h"
#include "protons/first_check.h"

#include <stdexcept>

namespace hnet
{

EqualBonds::EqualBonds(Connector<Bond::Values> *a, Connector<Bond::Values> *b)
: _a(a), _b(b)
{
	for (Connector<Bond::Values> *bond : {_a, _b})
	{
		bond->_checks.push_back([this](void *ctx) { return check(ctx); });
		bond->_forgetCallbacks.push_back([this](void *ctx) { forget(ctx); });
	}

	if (!first_check([this]() { return check(this); }, [this]() { withdraw(); }))
	{
		withdraw();
		throw std::runtime_error("New equivalent bonds immediately failed "
		                         "validation check");
	}
}

bool EqualBonds::check(void *context)
{
	// Broken or Weak against Weak or Strong leaves Weak for both; sets with nothing in common
	// leave 0, a contradiction.
	Bond::Values m = static_cast<Bond::Values>(_a->value() & _b->value());

	// a contradiction further on counts as much as one here
	if (!_a->assign_value(m, this, context) || _a->value() == 0)
	{
		return false;
	}

	return _b->assign_value(m, this, context) && _b->value() != 0;
}

void EqualBonds::forget(void *context)
{
	_a->forget(context);
	_b->forget(context);
}

void EqualBonds::withdraw()
{
	_a->pop_last_check(this);
	_b->pop_last_check(this);
}

}
