#ifndef KELVO_HNET_VALUES_H
#define KELVO_HNET_VALUES_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

/** Value sets of the proton network's variables. Each set is one 32-bit
 *  integer with a bit per value still possible: narrowing is an AND, 0 is a
 *  contradiction and all ones means nothing is known yet. Any combination of
 *  bits is legal; the enumerators name the ones the solver uses. */
namespace hnet
{

/** State of one candidate hydrogen bond. */
struct Bond
{
	enum Values : int32_t
	{
		Contradiction = 0,
		Absent = 1,
		Weak = 2,
		AbsentOrWeak = 3,
		Strong = 4,
		Present = 6,
		NotBroken = 7,
		Broken = 8,
		NotPresent = 9,
		NotStrong = 11,
		NotWeak = 13,
		NotAbsent = 14,
		Unassigned = 15,
	};
};

/** Presence of one candidate hydrogen. */
struct Hydrogen
{
	enum Values : int32_t
	{
		Contradiction = 0,
		Absent = 1,
		Present = 2,
		Unassigned = 3,
	};
};

/** Element of one donor or acceptor atom. */
struct Atom
{
	enum Values : int32_t
	{
		Contradiction = 0,
		O = 1,
		N = 2,
		S = 4,
		Unassigned = 7,
	};
};

/** Small integers a count can still take: bit i is i for 0 <= i <= 15, bit
 *  15 + k is -k for 1 <= k <= 15, and bit 31 stands for no integer. */
struct Count
{
	enum Values : int32_t
	{
		Contradiction = 0,
		Unassigned = -1,
	};
};

/** The all-ones value of each kind: what a variable holds before anything
 *  has been asserted on it. */
template <class V>
struct ValueTraits;

template <>
struct ValueTraits<Bond::Values>
{
	static constexpr Bond::Values all = Bond::Unassigned;
};

template <>
struct ValueTraits<Hydrogen::Values>
{
	static constexpr Hydrogen::Values all = Hydrogen::Unassigned;
};

template <>
struct ValueTraits<Atom::Values>
{
	static constexpr Atom::Values all = Atom::Unassigned;
};

template <>
struct ValueTraits<Count::Values>
{
	static constexpr Count::Values all = Count::Unassigned;
};

std::ostream &operator<<(std::ostream &ss, Bond::Values const &val);
std::ostream &operator<<(std::ostream &ss, Hydrogen::Values const &val);

/** "0b" and 32 binary digits, bit 31 first. */
std::string to_string(int val);

/** Every set bit as a one-bit value, lowest bit first. */
template <class V>
std::vector<V> split_into_options(V const &val)
{
	std::vector<V> options;
	uint32_t bits = static_cast<uint32_t>(val);
	for (int i = 0; i < 32; i++)
	{
		uint32_t bit = 1u << i;
		if (bits & bit)
		{
			options.push_back(static_cast<V>(static_cast<int32_t>(bit)));
		}
	}
	return options;
}

/** True when at most one value is left (a settled value or a contradiction). */
template <class V>
bool certain(V const &val)
{
	uint32_t bits = static_cast<uint32_t>(val);
	return (bits & (bits - 1)) == 0;
}

/** Integers of the set bits: 0 to 15 ascending, then -1 to -15 descending.
 *  Throws for bit 31, which stands for no integer. */
std::vector<int> possible_values(Count::Values const &val);

/** The set of the listed integers; those outside -15 to 15 are dropped. */
Count::Values count_values_from(std::vector<int> const &vals);

}

#endif
