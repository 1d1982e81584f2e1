/*
 * Narrows three counts against each other so that the sum rule works in both directions. The
 * constructor hooks check and forget into the three connectors and runs check once, throwing if
 * that first run fails. Later changes arrive through the hooks, and check answers by assigning
 * third, first and second in turn.
 */
#include "protons/CountAdder.h"
#include "protons/first_check.h"

#include <stdexcept>

namespace hnet
{

CountAdder::CountAdder(CountConnector *first, CountConnector *second,
                       CountConnector *third)
: _first(first), _second(second), _third(third)
{
	auto check = [this](void *ctx) { return this->check(ctx); };
	_third->_checks.push_back(check);
	_first->_checks.push_back(check);
	_second->_checks.push_back(check);

	auto forgetting = [this](void *ctx) { forget(ctx); };
	_first->_forgetCallbacks.push_back(forgetting);
	_third->_forgetCallbacks.push_back(forgetting);
	_second->_forgetCallbacks.push_back(forgetting);

	if (!first_check([this]() { return this->check(this); },
	                 [this]() { withdraw(); }))
	{
		withdraw();
		throw std::runtime_error("New addition of Adder immediately failed "
		                         "validation check");
	}
}

bool CountAdder::check(void *context)
{
	// With first {0, 1}, second {1} and third {0, 1}, the sums {1, 2} leave third at 1, and 1 - 1
	// then leaves first at 0.
	std::vector<int> as = possible_values(_first->value());
	std::vector<int> bs = possible_values(_second->value());
	// a contradiction further on counts as much as one here
	if (!_third->assign_value(count_values_from(permutations<sum>(as, bs)),
	                          this, context))
	{
		return false;
	}

	std::vector<int> cs = possible_values(_third->value());
	// Read again, since assigning third can set off checks that narrow second.
	bs = possible_values(_second->value());
	if (!_first->assign_value(count_values_from(permutations<difference>(cs, bs)),
	                          this, context))
	{
		return false;
	}

	cs = possible_values(_third->value());
	as = possible_values(_first->value());
	if (!_second->assign_value(count_values_from(permutations<difference>(cs, as)),
	                           this, context))
	{
		return false;
	}

	// A value of 0 is an empty set, with no count left to choose.
	return _third->value() != 0 && _first->value() != 0 &&
	       _second->value() != 0;
}

void CountAdder::forget(void *context)
{
	_first->forget(context);
	_third->forget(context);
	_second->forget(context);
}

// No destructor runs for an object whose constructor throws, so the hooks holding its address must
// come off first.
void CountAdder::withdraw()
{
	_first->pop_last_check(this);
	_third->pop_last_check(this);
	_second->pop_last_check(this);
}

}
