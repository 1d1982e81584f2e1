/*
 * Once one of two bonds can no longer be Broken, assigns Broken to the other. The constructor
 * hooks check and forget into both connectors and runs check once. Later changes come back through
 * the hooks.
 */
#include "protons/EitherOrBond.h"
#include "protons/first_check.h"

#include <stdexcept>

namespace hnet
{

EitherOrBond::EitherOrBond(Connector<Bond::Values> *a,
                           Connector<Bond::Values> *b)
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
		throw std::runtime_error("New either/or dichotomy immediately failed "
		                         "validation check");
	}
}

bool EitherOrBond::check(void *context)
{
	// a contradiction further on counts as much as one here
	Bond::Values a = _a->value();
	// An empty set also lacks the Broken bit, so 0 is ruled out first: it is a contradiction, not
	// a reason to break the other bond.
	if (a != 0 && !(a & Bond::Broken) &&
	    !_b->assign_value(Bond::Broken, this, context))
	{
		return false;
	}

	Bond::Values b = _b->value();
	if (b != 0 && !(b & Bond::Broken) &&
	    !_a->assign_value(Bond::Broken, this, context))
	{
		return false;
	}

	if (_a->value() == 0)
	{
		return false;
	}

	return _b->value() != 0;
}

void EitherOrBond::forget(void *context)
{
	_a->forget(context);
	_b->forget(context);
}

void EitherOrBond::withdraw()
{
	_a->pop_last_check(this);
	_b->pop_last_check(this);
}

}
