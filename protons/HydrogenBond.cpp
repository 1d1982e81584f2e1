/*
 * Passes what is known about a hydrogen and its two bonds from one to the others. The constructor
 * hooks impose and forget into the three connectors and runs impose once, throwing if it fails.
 * impose works out the narrowed sets from one reading of the values, then assigns left, hydrogen
 * and right in that order, stopping at the first contradiction.
 */
#include "protons/HydrogenBond.h"
#include "protons/first_check.h"

#include <stdexcept>

namespace hnet
{

namespace
{

// True when val is not empty and has no bit outside set; without the test for 0, an empty value
// would fit any set.
bool within(int val, int set)
{
	return val != 0 && (val & ~set) == 0;
}

}

HydrogenBond::HydrogenBond(Connector<Bond::Values> *left,
                           Connector<Hydrogen::Values> *hydrogen,
                           Connector<Bond::Values> *right)
: _left(left), _hydrogen(hydrogen), _right(right)
{
	auto check = [this](void *ctx) { return impose(ctx); };
	_left->_checks.push_back(check);
	_right->_checks.push_back(check);
	_hydrogen->_checks.push_back(check);

	auto forgetting = [this](void *ctx) { forget(ctx); };
	_left->_forgetCallbacks.push_back(forgetting);
	_hydrogen->_forgetCallbacks.push_back(forgetting);
	_right->_forgetCallbacks.push_back(forgetting);

	if (!first_check([this]() { return impose(this); }, [this]() { withdraw(); }))
	{
		withdraw();
		throw std::runtime_error("New hydrogen bond immediately failed "
		                         "validation check");
	}
}

bool HydrogenBond::impose(void *context)
{
	int l = _left->value();
	int h = _hydrogen->value();
	int r = _right->value();
	// A Strong left bond with the other two open makes the hydrogen Present and cuts the right
	// bond to Present, then to Weak.
	int nl = l, nh = h, nr = r;

	if (h == Hydrogen::Absent ||
	    within(l, Bond::NotPresent) || within(r, Bond::NotPresent))
	{
		nl &= Bond::NotPresent;
		nh &= Hydrogen::Absent;
		nr &= Bond::NotPresent;
	}

	if (h == Hydrogen::Present ||
	    within(l, Bond::Present) || within(r, Bond::Present))
	{
		nl &= Bond::Present;
		nh &= Hydrogen::Present;
		nr &= Bond::Present;
	}

	// the hydrogen is covalent on one side and hydrogen-bonded on the other
	if (l == Bond::Strong)
	{
		// Only an exact Strong or Weak settles the other side; a bond that may still be either
		// leaves it alone.
		nr &= Bond::Weak;
	}
	else if (l == Bond::Weak)
	{
		nr &= Bond::Strong;
	}

	// Two Strong bonds empty each other here, and the assignments below then fail.
	if (r == Bond::Strong)
	{
		nl &= Bond::Weak;
	}
	else if (r == Bond::Weak)
	{
		nl &= Bond::Strong;
	}

	// a contradiction further on counts as much as one here
	if (!_left->assign_value(static_cast<Bond::Values>(nl), this, context) ||
	    _left->value() == 0)
	{
		return false;
	}

	if (!_hydrogen->assign_value(static_cast<Hydrogen::Values>(nh), this,
	                             context) || _hydrogen->value() == 0)
	{
		return false;
	}

	return _right->assign_value(static_cast<Bond::Values>(nr), this, context) &&
	       _right->value() != 0;
}

void HydrogenBond::forget(void *context)
{
	_left->forget(context);
	_hydrogen->forget(context);
	_right->forget(context);
}

void HydrogenBond::withdraw()
{
	_left->pop_last_check(this);
	_hydrogen->pop_last_check(this);
	_right->pop_last_check(this);
}

}
