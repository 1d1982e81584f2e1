#ifndef KELVO_HNET_BOND_ADDER_H
#define KELVO_HNET_BOND_ADDER_H

#include "protons/Connector.h"
#include "protons/first_check.h"
#include "core/utils/Line.h"

#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace hnet
{

/** Ties a list of bonds to a count of how many of them are in state V
 *  (Strong, Weak, Absent, Present or NotBroken), both ways: bonds bound the
 *  count, and a count at either end of its range settles the undecided
 *  bonds. Lives as long as the network; never copied, since its connectors
 *  call it by address. */
template <Bond::Values V>
class BondAdder
{
public:
	typedef Connector<Bond::Values> BondConnector;
	typedef Connector<Count::Values> CountConnector;

	/** Throws when the bonds and the count already contradict each other;
	 *  the counts of a failure are printed on out (the network's lines). */
	BondAdder(std::vector<BondConnector *> const &bonds, CountConnector *count,
	          std::ostream &out = std::cout)
	: _bonds(bonds), _count(count), _out(out)
	{
		auto check = [this](void *ctx) { return this->check(ctx); };
		auto forgetting = [this](void *ctx) { forget(ctx); };
		for (BondConnector *bond : _bonds)
		{
			bond->_checks.push_back(check);
		}
		_count->_checks.push_back(check);

		for (BondConnector *bond : _bonds)
		{
			bond->_forgetCallbacks.push_back(forgetting);
		}
		_count->_forgetCallbacks.push_back(forgetting);

		auto withdraw = [this]()
		{
			for (BondConnector *bond : _bonds)
			{
				bond->pop_last_check(this);
			}
			_count->pop_last_check(this);
		};

		if (!first_check([this]() { return this->check(this); }, withdraw))
		{
			int certain = 0, maybe = 0;
			classify(certain, maybe);
			Line(_out) << _bonds.size() << " bonds for adder.";
			Line(_out) << _bonds.size() << " bonds of which " << certain
			           << " are certainly " << V << " and " << maybe
			           << " maybe";

			withdraw();

			std::ostringstream ss;
			ss << "New addition of BondAdder (" << V
			   << ") immediately failed validation check";
			throw std::runtime_error(ss.str());
		}
	}

	BondAdder(BondAdder const &) = delete;
	BondAdder &operator=(BondAdder const &) = delete;

	bool check(void *context)
	{
		int certain = 0, maybe = 0;
		classify(certain, maybe);
		int lo = certain;
		int hi = certain + maybe;

		std::vector<int> range;
		for (int i = lo; i <= hi; i++)
		{
			range.push_back(i);
		}
		// a contradiction further on counts as much as one here
		if (!_count->assign_value(count_values_from(range), this, context))
		{
			return false;
		}

		std::vector<int> left;
		for (int i : possible_values(_count->value()))
		{
			if (i >= lo && i <= hi)
			{
				left.push_back(i);
			}
		}

		if (left.empty())
		{
			return false;
		}

		if (left.size() == 1)
		{
			if (left[0] == lo)
			{
				return tell_maybe_bonds(static_cast<Bond::Values>
				                        (Bond::Unassigned & ~V), context);
			}
			else if (left[0] == hi)
			{
				return tell_maybe_bonds(V, context);
			}
		}

		return true;
	}

	/** Assigns the value to every bond that is still a maybe when reached;
	 *  those settled on the way by propagation are left alone. False, and
	 *  no further bond told, once an assignment meets a contradiction. */
	bool tell_maybe_bonds(Bond::Values const &value, void *context)
	{
		for (BondConnector *bond : _bonds)
		{
			if (is_maybe(bond->value()) &&
			    !bond->assign_value(value, this, context))
			{
				return false;
			}
		}
		return true;
	}
private:
	static bool is_certain(int b)
	{
		return b != 0 && (b & ~V) == 0;
	}

	static bool is_maybe(int b)
	{
		return (b & V) && (b & (Bond::Unassigned & ~V));
	}

	void classify(int &certain, int &maybe) const
	{
		certain = 0;
		maybe = 0;
		for (BondConnector *bond : _bonds)
		{
			int b = bond->value();
			if (is_certain(b))
			{
				certain++;
			}
			else if (is_maybe(b))
			{
				maybe++;
			}
		}
	}

	void forget(void *context)
	{
		_count->forget(context);
		for (BondConnector *bond : _bonds)
		{
			bond->forget(context);
		}
	}

	std::vector<BondConnector *> _bonds;
	CountConnector *_count;
	std::ostream &_out;
};

}

#endif
