/*
 * Converts value sets to text and, for counts, to and from lists of integers. The two count
 * functions share one bit layout and must change together. The printed names also serve as menu
 * texts and tags in value_options, so renaming one changes those as well.
 */
#include "protons/Values.h"

#include <stdexcept>

namespace hnet
{

std::ostream &operator<<(std::ostream &ss, Bond::Values const &val)
{
	switch (val)
	{
	case Bond::Contradiction: ss << "Contradiction!"; break;
	case Bond::Absent: ss << "Absent"; break;
	case Bond::Weak: ss << "Weak"; break;
	case Bond::AbsentOrWeak: ss << "AbsentOrWeak"; break;
	case Bond::Strong: ss << "Strong"; break;
	case Bond::Present: ss << "Present"; break;
	case Bond::NotBroken: ss << "NotBroken"; break;
	case Bond::Broken: ss << "Broken"; break;
	case Bond::NotPresent: ss << "NotPresent"; break;
	case Bond::NotStrong: ss << "NotStrong"; break;
	case Bond::NotWeak: ss << "NotWeak"; break;
	case Bond::NotAbsent: ss << "NotAbsent"; break;
	case Bond::Unassigned: ss << "Unassigned"; break;
	// Reached by unnamed combinations such as 5 (Absent or Strong), which print their bits and
	// their number.
	default:
		ss << to_string(val) << "Not sure? " << static_cast<int>(val);
		break;
	}
	return ss;
}

std::ostream &operator<<(std::ostream &ss, Hydrogen::Values const &val)
{
	switch (val)
	{
	case Hydrogen::Contradiction: ss << "Contradiction!"; break;
	case Hydrogen::Absent: ss << "Absent"; break;
	case Hydrogen::Present: ss << "Present"; break;
	case Hydrogen::Unassigned: ss << "Unassigned"; break;
	default: ss << to_string(val); break;
	}
	return ss;
}

std::string to_string(int val)
{
	// The cast keeps the bit pattern of a negative value, so -1 prints as 32 ones.
	uint32_t bits = static_cast<uint32_t>(val);
	std::string str = "0b";
	for (int i = 31; i >= 0; i--)
	{
		str += (bits & (1u << i)) ? '1' : '0';
	}
	return str;
}

std::vector<int> possible_values(Count::Values const &val)
{
	std::vector<int> ints;
	uint32_t bits = static_cast<uint32_t>(val);
	for (int i = 0; i < 32; i++)
	{
		if (!(bits & (1u << i)))
		{
			continue;
		}

		if (i <= 15)
		{
			ints.push_back(i);
		}
		else if (i <= 30)
		{
			// Bit 17 gives 15 - 17 = -2.
			ints.push_back(15 - i);
		}
		else
		{
			// Only bit 31 gets here, after the lower bits were collected, so the throw discards
			// them; Count::Unassigned, with all bits set, ends this way.
			int one = static_cast<int32_t>(1u << i);
			throw std::runtime_error("straightforward conversion to integer "
			                         "impossible, val = " + std::to_string(one));
		}
	}
	return ints;
}

Count::Values count_values_from(std::vector<int> const &vals)
{
	// Duplicates merge, and an empty list gives Contradiction. The list {-2, 0, 2} sets bits 17, 0
	// and 2: 131072 + 1 + 4 = 131077.
	uint32_t bits = 0;
	for (int v : vals)
	{
		if (v >= 0 && v <= 15)
		{
			bits |= 1u << v;
		}
		else if (v < 0 && v >= -15)
		{
			bits |= 1u << (15 - v);
		}
	}
	return static_cast<Count::Values>(static_cast<int32_t>(bits));
}

}
