// The user's declarations on the proton network: a value asserted on one
// variable under a decree of its own, then carried to the rest of the
// network by the variable's checks. Main thread only, like the network.
#ifndef KELVO_HNET_DECLARE_H
#define KELVO_HNET_DECLARE_H

#include "protons/Connector.h"
#include "protons/Network.h"
#include "protons/Values.h"

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace hnet
{

/** What became of one declaration. */
enum class Declared
{
	Unchanged,     // the variable already held no more than the value
	Contradiction, // the variable can now take no value; no check was run
	Refused,       // a check failed; what was asserted so far stays
	Accepted,
};

/** The decree's name says which value the user declared. */
inline std::string decree_name(Hydrogen::Values value)
{
	return value == Hydrogen::Absent ? "Declare hydrogen absent"
	                                 : "Declare hydrogen present";
}

inline std::string decree_name(Bond::Values)
{
	return "Declare bond";
}

/** Asserts the value on the connector under a new decree (source and
 *  context both), tells the connector's change callback and runs its
 *  checks in order with the decree as context, stopping at the first that
 *  fails. */
template <class V>
Declared declare_value(Network &network, Connector<V> &connector, V value)
{
	Decree *decree = network.newDecree(decree_name(value));
	if (!connector.assign_value_without_checking(value, decree, decree))
	{
		return Declared::Unchanged;
	}
	if (connector._changeCallback)
	{
		connector._changeCallback();
	}
	if (connector.value() == 0)
	{
		return Declared::Contradiction;
	}
	for (size_t i = 0; i < connector._checks.size(); i++)
	{
		if (!connector._checks[i](decree))
		{
			return Declared::Refused;
		}
	}
	return Declared::Accepted;
}

/** One choice of a value menu. */
struct ValueOption
{
	std::string text;
	std::string tag;
	int value = 0;
};

/** The values the connector may still take, lowest bit first, each with
 *  its printed name and the tag prefix followed by that name. None for a
 *  contradiction. */
template <class V>
std::vector<ValueOption> value_options(Connector<V> const &connector,
                                       std::string const &prefix)
{
	std::vector<ValueOption> options;
	for (V one : split_into_options(connector.value()))
	{
		std::ostringstream name;
		name << one;
		options.push_back({name.str(), prefix + name.str(), (int)one});
	}
	return options;
}

}

#endif
