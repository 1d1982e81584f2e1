/*
 * Pins down how sets of possible values are packed into the bits of an integer, and how they are
 * printed, split and converted. A set bit means that value is still possible, so 0 is a
 * contradiction and a single bit is a settled value. Count sets use bits 0 to 15 for the integers
 * 0 to 15 and bits 16 to 30 for -1 to -15, which leaves bit 31 without an integer. The last tests
 * run the integer conversion in both directions and then as a round trip.
 */
#include "protons/Values.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

using namespace hnet;

namespace
{

template <class V>
std::string printed(V v)
{
	std::ostringstream ss;
	ss << v;
	return ss.str();
}

std::string zeros(int n)
{
	return std::string(n, '0');
}

}

TEST(Values, PrintsBondSets)
{
	struct Case { int value; std::string text; };
	// Combinations without a name, such as 5 (Absent with Strong), fall back to all 32 binary
	// digits followed by the decimal value. The same happens to 16, which lies outside the four
	// bond bits.
	const Case cases[] = {
		{0, "Contradiction!"},
		{1, "Absent"},
		{2, "Weak"},
		{3, "AbsentOrWeak"},
		{4, "Strong"},
		{5, "0b" + zeros(29) + "101" + "Not sure? 5"},
		{6, "Present"},
		{7, "NotBroken"},
		{8, "Broken"},
		{9, "NotPresent"},
		{10, "0b" + zeros(28) + "1010" + "Not sure? 10"},
		{11, "NotStrong"},
		{12, "0b" + zeros(28) + "1100" + "Not sure? 12"},
		{13, "NotWeak"},
		{14, "NotAbsent"},
		{15, "Unassigned"},
		{16, "0b" + zeros(27) + "10000" + "Not sure? 16"},
		{-1, "0b" + std::string(32, '1') + "Not sure? -1"},
	};

	for (const Case &c : cases)
	{
		EXPECT_EQ(printed(static_cast<Bond::Values>(c.value)), c.text)
		<< "bond set " << c.value;
	}
}

TEST(Values, PrintsHydrogenSets)
{
	struct Case { int value; std::string text; };
	// An unnamed hydrogen set prints its digits alone, without the decimal ending that bond sets
	// get.
	const Case cases[] = {
		{0, "Contradiction!"},
		{1, "Absent"},
		{2, "Present"},
		{3, "Unassigned"},
		{7, "0b" + zeros(29) + "111"},
	};

	for (const Case &c : cases)
	{
		EXPECT_EQ(printed(static_cast<Hydrogen::Values>(c.value)), c.text)
		<< "hydrogen set " << c.value;
	}
}

TEST(Values, TextFormHasBitThirtyOneFirst)
{
	EXPECT_EQ(to_string(-1), "0b" + std::string(32, '1'));
	EXPECT_EQ(to_string(0), "0b" + zeros(32));
	EXPECT_EQ(to_string(1), "0b" + zeros(31) + "1");
	EXPECT_EQ(to_string(INT32_MIN), "0b1" + zeros(31));
	EXPECT_EQ(to_string(12).size(), 34u);
}

TEST(Values, SplitsIntoSingleValuesLowestFirst)
{
	EXPECT_EQ(split_into_options(Bond::Unassigned),
	          (std::vector<Bond::Values>{Bond::Absent, Bond::Weak,
	                                     Bond::Strong, Bond::Broken}));
	EXPECT_TRUE(split_into_options(Bond::Contradiction).empty());
	EXPECT_EQ(split_into_options(Bond::NotWeak),
	          (std::vector<Bond::Values>{Bond::Absent, Bond::Strong,
	                                     Bond::Broken}));
	EXPECT_EQ(split_into_options(Hydrogen::Unassigned),
	          (std::vector<Hydrogen::Values>{Hydrogen::Absent,
	                                         Hydrogen::Present}));

	// Lowest first refers to bit position, not signed value: bit 31 comes last although INT32_MIN
	// is the smallest int.
	std::vector<Count::Values> all = split_into_options(Count::Unassigned);
	ASSERT_EQ(all.size(), 32u);
	EXPECT_EQ(all.front(), 1);
	EXPECT_EQ(all.back(), INT32_MIN);
}

TEST(Values, CertainMeansAtMostOneValue)
{
	// An empty set counts as certain too, so certain alone does not tell a settled value from a
	// contradiction.
	EXPECT_TRUE(certain(Bond::Contradiction));
	EXPECT_TRUE(certain(Bond::Strong));
	EXPECT_TRUE(certain(Bond::Broken));
	EXPECT_FALSE(certain(Bond::Present));
	EXPECT_FALSE(certain(Bond::Unassigned));
	EXPECT_TRUE(certain(Hydrogen::Absent));
	EXPECT_FALSE(certain(Hydrogen::Unassigned));
	EXPECT_TRUE(certain(Atom::S));
	EXPECT_FALSE(certain(Atom::Unassigned));
	EXPECT_TRUE(certain(static_cast<Count::Values>(INT32_MIN)));
	EXPECT_FALSE(certain(Count::Unassigned));
}

TEST(Values, ListsCountSets)
{
	struct Case { int32_t bits; std::vector<int> ints; };
	std::vector<int> upTo15;
	for (int i = 0; i <= 15; i++)
	{
		upTo15.push_back(i);
	}

	// Bit 15 + k stands for -k, so bit 26 gives -11. Non-negative integers are listed first, then
	// negatives by growing size, hence 0, 3, -1 for bits 0, 3 and 16.
	const Case cases[] = {
		{0, {}},
		{0xFFFF, upTo15},
		{(1 << 16) | (1 << 30), {-1, -15}},
		{1 << 26, {-11}},
		{1 << 25, {-10}},
		{(1 << 3) | (1 << 16) | 1, {0, 3, -1}},
		{0x7FFFFFFF, [&]() { std::vector<int> all = upTo15;
		                     for (int k = 1; k <= 15; k++) all.push_back(-k);
		                     return all; }()},
	};

	for (const Case &c : cases)
	{
		EXPECT_EQ(possible_values(static_cast<Count::Values>(c.bits)), c.ints)
		<< to_string(c.bits);
	}
}

TEST(Values, CountSetWithBitThirtyOneCannotBeListed)
{
	// Bit 31 makes the whole set unlistable even when other bits are valid, as in INT32_MIN | 5.
	// The message names that bit's value, not the set passed in.
	for (int32_t bits : {INT32_MIN, -1, INT32_MIN | 5})
	{
		try
		{
			possible_values(static_cast<Count::Values>(bits));
			FAIL() << "no throw for " << to_string(bits);
		}
		catch (const std::runtime_error &err)
		{
			EXPECT_STREQ(err.what(), "straightforward conversion to integer "
			             "impossible, val = -2147483648");
		}
	}
}

TEST(Values, MakesCountSetsFromIntegers)
{
	struct Case { std::vector<int> ints; int32_t bits; };
	// Integers beyond 15 either way are dropped without an error; 16 must not spill onto bit 16,
	// which means -1. Repeats set the same bit again, so three zeros give 1.
	const Case cases[] = {
		{{3, -1, 16, -16}, (1 << 3) | (1 << 16)},
		{{}, 0},
		{{16, -16, 100}, 0},
		{{0, 0, 0}, 1},
		{{15, -15}, (1 << 15) | (1 << 30)},
		{{-10, -11}, (1 << 25) | (1 << 26)},
	};

	for (const Case &c : cases)
	{
		EXPECT_EQ(count_values_from(c.ints), c.bits) << c.ints.size();
	}
}

TEST(Values, CountSetsRoundTripToDistinctIntegersInRange)
{
	// 20 and -16 fall out of range, the repeated -3 and 7 merge, and the order comes from the
	// bits, not from the input.
	const std::vector<int> listed = {-3, 7, 20, 0, -3, -15, 15, -16, 7, 2};
	EXPECT_EQ(possible_values(count_values_from(listed)),
	          (std::vector<int>{0, 2, 7, 15, -3, -15}));
}
