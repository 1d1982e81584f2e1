#ifndef KELVO_HNET_CONNECTOR_H
#define KELVO_HNET_CONNECTOR_H

#include "protons/Values.h"

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace hnet
{

/** One variable of the proton network. It keeps every assertion made on it,
 *  filed under (source, context), and its value is the AND of them all. A
 *  change of value runs the checks of the constraints on it, which narrow
 *  their other connectors in turn: propagation is plain recursion, some
 *  180 bytes of stack per link of a chain of equal bonds at -O2.
 *
 *  Connectors are referred to by address and never copied. Single-threaded:
 *  a network and its connectors are used from one thread at a time. */
template <class V>
class Connector
{
public:
	typedef std::pair<void *, void *> Key;
	typedef std::function<bool(void *)> Check;
	typedef std::function<void(void *)> Forget;

	Connector() = default;
	Connector(Connector const &) = delete;
	Connector &operator=(Connector const &) = delete;

	V value() const
	{
		int32_t val = ValueTraits<V>::all;
		for (auto const &entry : _assertions)
		{
			val &= entry.second;
		}
		return static_cast<V>(val);
	}

	/** Files the value under (source, context); true when the connector's
	 *  value changed. Replaces what that pair asserted before, so a pair
	 *  can widen its own contribution again. */
	bool assign_value_without_checking(V const &value, void *source,
	                                   void *context)
	{
		Key key(source, context);
		auto it = _assertions.find(key);
		V filed = (it == _assertions.end()) ? ValueTraits<V>::all : it->second;
		if (filed == value)
		{
			return false;
		}

		V before = this->value();
		_assertions[key] = value;
		return this->value() != before;
	}

	/** Files the value and, when the connector's value changed, tells the
	 *  change callback and runs the checks with the context. False on a
	 *  contradiction, here or further on; what was filed stays filed. */
	bool assign_value(V const &value, void *source, void *context)
	{
		if (!assign_value_without_checking(value, source, context))
		{
			return true;
		}

		if (_changeCallback)
		{
			_changeCallback();
		}

		if (this->value() == 0)
		{
			return false;
		}

		// by index: a check may not add checks, but must not crash if it does
		for (size_t i = 0; i < _checks.size(); i++)
		{
			if (!_checks[i](context))
			{
				return false;
			}
		}

		return true;
	}

	/** Erases every assertion made in the context, whoever made it, and
	 *  has the constraints on this connector forget it on theirs. */
	bool forget(void *context)
	{
		V before = value();
		bool erased = false;
		for (auto it = _assertions.begin(); it != _assertions.end(); )
		{
			if (it->first.second == context)
			{
				it = _assertions.erase(it);
				erased = true;
			}
			else
			{
				it++;
			}
		}

		if (!erased)
		{
			return false;
		}

		for (size_t i = 0; i < _forgetCallbacks.size(); i++)
		{
			_forgetCallbacks[i](context);
		}

		// whoever was told of the narrowed value must also see it restored
		if (_changeCallback && value() != before)
		{
			_changeCallback();
		}

		return true;
	}

	/** Undoes a constraint whose creation failed: forgets its context, then
	 *  removes the check and forget callback it registered last. */
	void pop_last_check(void *context)
	{
		forget(context);
		if (!_checks.empty())
		{
			_checks.pop_back();
		}
		if (!_forgetCallbacks.empty())
		{
			_forgetCallbacks.pop_back();
		}
	}

	/** Run in registration order, each with the context of the assignment. */
	std::vector<Check> _checks;

	/** Run in registration order when an erasure removed something. */
	std::vector<Forget> _forgetCallbacks;

	/** Told of every change of value; setting it replaces the earlier one. */
	std::function<void()> _changeCallback;

	/** Ordered by source, then context, compared by address. */
	std::map<Key, V> _assertions;
};

}

#endif
