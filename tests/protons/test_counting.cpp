/*
 * Checks the two constraints that tie counts to a network: one keeps a count equal to the number
 * of bonds having a given value, the other keeps a third count equal to the sum of two. Counts are
 * bit masks of possible integers, so both constraints work on sets and narrow in every direction.
 * Each table row declares starting sets, makes the adder while standard output is captured, and
 * compares error, output and remaining sets. Further tests change a count or bond afterwards and
 * follow the effect, or check that a refused adder leaves no registration.
 */
#include "protons/BondAdder.h"
#include "protons/CountAdder.h"
#include "protons/EqualBonds.h"
#include "tests/protons/fixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace hnet;

namespace
{

// One function type for every makeAdder instantiation, so that adders for different bond values
// can sit in the same table although V is fixed at compile time.
typedef void (*MakeAdder)(HandNet &, std::vector<HandNet::BondC *> const &,
                          HandNet::CountC *);

template <Bond::Values V>
void makeAdder(HandNet &n, std::vector<HandNet::BondC *> const &bonds,
               HandNet::CountC *count)
{
	n.make<BondAdder<V>>(bonds, count);
}

// Every bit set, including bit 31. Declaring it narrows nothing and files no assertion, which the
// expected number of filed entries below relies on.
const int32_t anyCount = Count::Unassigned;
const Bond::Values U = Bond::Unassigned;

// An empty error means the adder must be accepted. The printed text is compared exactly in both
// cases, so an accepted adder must print nothing.
struct AdderCase
{
	const char *name;
	MakeAdder make;
	std::vector<Bond::Values> bonds;
	int32_t count;
	std::vector<Bond::Values> bondsAfter;
	int32_t countAfter;
	std::string error;
	std::string printed;
};

std::vector<Bond::Values> sixteen(Bond::Values v)
{
	return std::vector<Bond::Values>(16, v);
}

const std::string strongFailed = "New addition of BondAdder (Strong) "
"immediately failed validation check";

// A bond is certain when all its remaining values lie within V and a maybe when only some do; the
// count must lie from certain to certain plus maybe. Strong, Present, Broken gives 1 to 2 for
// Strong. At the lowest, maybes lose V: 6 without 4 leaves Weak. At the highest they are cut to V:
// 6 & 4 leaves Strong. Sixteen open bonds give 0 to 16, but just 0 to 15 can be held, hence
// 0xFFFF.
const AdderCase adderCases[] = {
	{"strong at its lowest", makeAdder<Bond::Strong>,
	 {Bond::Strong, Bond::Present, Bond::Broken}, counts_of({1}),
	 {Bond::Strong, Bond::Weak, Bond::Broken}, counts_of({1}), "", ""},
	{"strong at its highest", makeAdder<Bond::Strong>,
	 {Bond::Strong, Bond::Present, Bond::Broken}, counts_of({2}),
	 {Bond::Strong, Bond::Strong, Bond::Broken}, counts_of({2}), "", ""},
	{"strong out of range", makeAdder<Bond::Strong>,
	 {Bond::Strong, Bond::Present, Bond::Broken}, counts_of({0}),
	 {Bond::Strong, Bond::Present, Bond::Broken}, counts_of({0}), strongFailed,
	 "3 bonds for adder.\n3 bonds of which 1 are certainly Strong and 1 maybe\n"},
	{"strong bounds an open count", makeAdder<Bond::Strong>,
	 {Bond::Strong, U, Bond::Weak, U}, anyCount,
	 {Bond::Strong, U, Bond::Weak, U}, counts_of({1, 2, 3}), "", ""},
	{"present counts weak and strong", makeAdder<Bond::Present>,
	 {Bond::Weak, Bond::AbsentOrWeak, Bond::Absent}, anyCount,
	 {Bond::Weak, Bond::AbsentOrWeak, Bond::Absent}, counts_of({1, 2}), "", ""},
	{"present settles the maybes absent", makeAdder<Bond::Present>,
	 {Bond::Strong, Bond::AbsentOrWeak, Bond::Unassigned}, counts_of({1}),
	 {Bond::Strong, Bond::Absent, Bond::NotPresent}, counts_of({1}), "", ""},
	{"weak at its lowest", makeAdder<Bond::Weak>,
	 {Bond::Weak, U, Bond::Strong}, counts_of({1}),
	 {Bond::Weak, Bond::NotWeak, Bond::Strong}, counts_of({1}), "", ""},
	{"absent at its highest", makeAdder<Bond::Absent>,
	 {Bond::Absent, Bond::AbsentOrWeak, Bond::Present}, counts_of({2, 3}),
	 {Bond::Absent, Bond::Absent, Bond::Present}, counts_of({2}), "", ""},
	{"not broken at its lowest", makeAdder<Bond::NotBroken>,
	 {Bond::Present, U, Bond::Broken}, counts_of({0, 1}),
	 {Bond::Present, Bond::Broken, Bond::Broken}, counts_of({1}), "", ""},
	{"not broken at its highest", makeAdder<Bond::NotBroken>,
	 {Bond::NotBroken, U}, counts_of({2}),
	 {Bond::NotBroken, Bond::NotBroken}, counts_of({2}), "", ""},
	{"no bonds", makeAdder<Bond::Strong>, {}, counts_of({0, 1, 2}),
	 {}, counts_of({0}), "", ""},
	{"no bonds but a count", makeAdder<Bond::Weak>, {}, counts_of({1}),
	 {}, counts_of({1}),
	 "New addition of BondAdder (Weak) immediately failed validation check",
	 "0 bonds for adder.\n0 bonds of which 0 are certainly Weak and 0 maybe\n"},
	{"sixteen strong bonds", makeAdder<Bond::Strong>, sixteen(Bond::Strong),
	 anyCount, sixteen(Bond::Strong), anyCount, strongFailed,
	 "16 bonds for adder.\n16 bonds of which 16 are certainly Strong and 0 maybe\n"},
	{"sixteen open bonds", makeAdder<Bond::NotBroken>, sixteen(U),
	 anyCount, sixteen(U), 0xFFFF, "", ""},
};

}

TEST(BondAdder, CountsBondsAndSettlesThemFromTheCount)
{
	for (const AdderCase &c : adderCases)
	{
		SCOPED_TRACE(c.name);
		HandNet net(c.bonds.size(), 0, 1);
		std::vector<HandNet::BondC *> bonds;
		for (size_t i = 0; i < c.bonds.size(); i++)
		{
			net.declare(net.bonds[i], c.bonds[i]);
			// The adder receives addresses inside net.bonds, which therefore must keep its size
			// from here on.
			bonds.push_back(&net.bonds[i]);
		}
		net.declare(net.counts[0], static_cast<Count::Values>(c.count));
		std::vector<int> heard;
		// Installed after the declarations, so it hears only the changes caused by making the
		// adder.
		net.counts[0]._changeCallback = [&]()
		{ heard.push_back(net.counts[0].value()); };

		// Capturing starts before the try block and ends after it, so the text printed before an
		// exception is caught too and the capture is closed on either path.
		testing::internal::CaptureStdout();
		std::string error;
		try
		{
			c.make(net, bonds, &net.counts[0]);
		}
		catch (const std::runtime_error &err)
		{
			error = err.what();
		}
		EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
		EXPECT_EQ(error, c.error);

		for (size_t i = 0; i < c.bonds.size(); i++)
		{
			EXPECT_EQ(net.bonds[i].value(), c.bondsAfter[i]) << "bond " << i;
		}
		// The value is a bare mask, so a failure also prints its readable form.
		EXPECT_EQ(net.counts[0].value(), c.countAfter)
		<< to_string(net.counts[0].value());

		if (!c.error.empty())
		{
			EXPECT_EQ(net.registrations(), 0u);
			// One entry for each declared bond, plus one for the count if its declaration narrowed
			// it. Any more would be an assertion left by the refused adder.
			EXPECT_EQ(net.filed(), c.bonds.size() + (c.count != anyCount));
			// A failure may come before the count was touched, and then there is no last value to
			// compare.
			if (!heard.empty())
			{
				EXPECT_EQ(heard.back(), net.counts[0].value());
			}
		}
	}
}

TEST(BondAdder, SixteenCertainBondsLeaveTheCountWithNoValue)
{
	HandNet net(16, 0, 1);
	std::vector<HandNet::BondC *> bonds;
	for (auto &b : net.bonds)
	{
		net.declare(b, Bond::Strong);
		bonds.push_back(&b);
	}
	std::vector<int> heard;
	net.counts[0]._changeCallback = [&]()
	{ heard.push_back(net.counts[0].value()); };

	testing::internal::CaptureStdout();
	EXPECT_THROW(makeAdder<Bond::Strong>(net, bonds, &net.counts[0]),
	             std::runtime_error);
	// Ends the capture and drops the text, which the table above already compares.
	testing::internal::GetCapturedStdout();
	// the range 16 to 16 cannot be held, then the failure is taken back
	EXPECT_EQ(heard, (std::vector<int>{0, -1}));
}

TEST(BondAdder, BondsSettledOnTheWayAreLeftAlone)
{
	// b0 = b1: telling b0 Strong settles b1 before the adder reaches it
	HandNet net(3, 0, 1);
	// Made before the adder, so the equality is already in force when the adder starts settling
	// bonds.
	net.make<EqualBonds>(&net.bonds[0], &net.bonds[1]);
	net.declare(net.bonds[2], Bond::Weak);
	// The pointer is kept because assertions are filed under whoever made them, and the test looks
	// for the adder among those keys.
	auto *adder = net.make<BondAdder<Bond::Strong>>(
	    std::vector<HandNet::BondC *>{&net.bonds[0], &net.bonds[1],
	                                  &net.bonds[2]}, &net.counts[0]);
	// No bond is certainly Strong, b0 and b1 may be and b2 is Weak, so the range is 0 to 2.
	EXPECT_EQ(possible_values(net.counts[0].value()), (std::vector<int>{0, 1, 2}));

	// 2 is the top of the range, so both maybes must be Strong. The adder tells b0, and the
	// equality passes that on to b1.
	ASSERT_TRUE(net.declare(net.counts[0], counts_of({2})));
	EXPECT_EQ(net.bonds[0].value(), Bond::Strong);
	EXPECT_EQ(net.bonds[1].value(), Bond::Strong);
	for (auto &filed : net.bonds[1]._assertions)
	{
		EXPECT_NE(filed.first.first, adder) << "the adder told b1 itself";
	}
	// The second half of the key is the decree behind the assertion: the latest one, from the
	// count's declaration. It must be looked up before another declaration adds a decree.
	ASSERT_EQ(net.bonds[0]._assertions.count({adder, &net.decrees.back()}), 1u);

	// and the count travels back: one bond less makes the count follow
	void *count = &net.decrees.back();
	// Withdrawing the count's decree also withdraws what the adder concluded from it, which
	// reopens b0.
	net.counts[0].forget(count);
	EXPECT_EQ(net.bonds[0].value(), Bond::Unassigned);
	ASSERT_TRUE(net.declare(net.bonds[1], Bond::NotStrong));
	// b1 NotStrong makes b0 NotStrong by equality, so no bond can be Strong and the range is 0 to
	// 0.
	EXPECT_EQ(possible_values(net.counts[0].value()), (std::vector<int>{0}));
}

TEST(CountAdder, ListsEveryPairInOrder)
{
	// The first list is the outer loop: 1+10, 1+20, 2+10, 2+20. Repeated results are kept, as the
	// two 1s of the differences below show, and an empty list on either side yields no pairs.
	EXPECT_EQ(CountAdder::permutations<CountAdder::sum>({1, 2}, {10, 20}),
	          (std::vector<int>{11, 21, 12, 22}));
	EXPECT_EQ(CountAdder::permutations<CountAdder::difference>({1, 2}, {1, 0}),
	          (std::vector<int>{0, 1, 1, 2}));
	EXPECT_TRUE(CountAdder::permutations<CountAdder::sum>({}, {1, 2}).empty());
}

TEST(CountAdder, KeepsTheThirdTheSumOfTheOthers)
{
	struct Case
	{
		const char *name;
		std::vector<int> first, second, third;
		std::vector<int> firstAfter, secondAfter, thirdAfter;
		bool fails;
	};

	// Stands for an open count. A count that was never narrowed cannot be listed as integers, so
	// openness is written as 0 to 15.
	std::vector<int> upTo15;
	for (int i = 0; i <= 15; i++)
	{
		upTo15.push_back(i);
	}

	// Each side is cut to what the other two allow: {5, 6} minus {2} leaves {3, 4} for the second.
	// "sum out of range" needs 20 from a third that stops at 15, and "no sum fits" offers 2 or 3
	// against {0, 4}; both leave the sets as declared. Expected lists follow the order of
	// possible_values, with 0 before -1.
	const Case cases[] = {
		{"sum narrows the third", {0, 1}, {1}, upTo15, {0, 1}, {1}, {1, 2}, false},
		{"difference narrows the first", upTo15, {1}, {3}, {2}, {1}, {3}, false},
		{"difference narrows the second", {2}, upTo15, {5, 6}, {2}, {3, 4},
		 {5, 6}, false},
		{"negative counts", {-1, 0}, {1}, upTo15, {0, -1}, {1}, {0, 1}, false},
		{"charges", {0, -1}, {0, 1}, {0}, {0, -1}, {0, 1}, {0}, false},
		{"sum out of range", {10}, {10}, upTo15, {10}, {10}, upTo15, true},
		{"no sum fits", {1, 2}, {1}, {0, 4}, {1, 2}, {1}, {0, 4}, true},
	};

	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		HandNet net(0, 0, 3);
		net.declare(net.counts[0], counts_of(c.first));
		net.declare(net.counts[1], counts_of(c.second));
		net.declare(net.counts[2], counts_of(c.third));

		std::string error;
		testing::internal::CaptureStdout();
		try
		{
			net.make<CountAdder>(&net.counts[0], &net.counts[1], &net.counts[2]);
		}
		catch (const std::runtime_error &err)
		{
			error = err.what();
		}
		// Empty for failing rows as well: this adder reports a failure through the exception
		// alone.
		EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

		EXPECT_EQ(error, c.fails ? "New addition of Adder immediately failed "
		          "validation check" : "");
		EXPECT_EQ(possible_values(net.counts[0].value()), c.firstAfter);
		EXPECT_EQ(possible_values(net.counts[1].value()), c.secondAfter);
		EXPECT_EQ(possible_values(net.counts[2].value()), c.thirdAfter);
		// An accepted adder leaves six registrations over its three counts, a refused one none.
		EXPECT_EQ(net.registrations(), c.fails ? 0u : 6u);
	}
}

TEST(CountAdder, SumsTravelBothWays)
{
	// neutral hydrogens + charge = strong bonds, as on a donor atom
	HandNet net(0, 0, 3);
	net.declare(net.counts[0], counts_of({0, 1, 2}));
	net.declare(net.counts[1], counts_of({0, 1}));
	net.declare(net.counts[2], counts_of({0, 1, 2, 3, 4}));
	// {0, 1, 2} plus {0, 1} reaches 0 to 3, so 4 drops out of the third count.
	net.make<CountAdder>(&net.counts[0], &net.counts[1], &net.counts[2]);
	EXPECT_EQ(possible_values(net.counts[2].value()),
	          (std::vector<int>{0, 1, 2, 3}));

	// 3 can be reached only as 2 + 1. The first becomes 3 - {0, 1} = {3, 2} cut to {2}, and the
	// second 3 - {0, 1, 2} cut to {1}.
	ASSERT_TRUE(net.declare(net.counts[2], counts_of({3})));
	EXPECT_EQ(possible_values(net.counts[0].value()), (std::vector<int>{2}));
	EXPECT_EQ(possible_values(net.counts[1].value()), (std::vector<int>{1}));

	// The second count is already fixed at 1, so 0 leaves it empty and the declaration is refused.
	EXPECT_FALSE(net.declare(net.counts[1], counts_of({0})));
}

TEST(CountAdder, UnlistableCountRefusesTheAdderAndLeavesNoRegistration)
{
	// a count never narrowed still has bit 31, which names no integer
	HandNet net(0, 0, 3);
	// The other two counts stay unassigned on purpose, since those are the ones that cannot be
	// listed.
	net.declare(net.counts[1], counts_of({1}));
	try
	{
		net.make<CountAdder>(&net.counts[0], &net.counts[1], &net.counts[2]);
		FAIL() << "no throw";
	}
	catch (const std::runtime_error &err)
	{
		// The exception comes from turning the count into integers, not from the adder's
		// validation check, so the text differs from the other failures. The number is bit 31 read
		// as a signed 32-bit value.
		EXPECT_STREQ(err.what(), "straightforward conversion to integer "
		             "impossible, val = -2147483648");
	}
	EXPECT_EQ(net.registrations(), 0u);

	// the network stays usable: nothing calls the adder that was never made
	EXPECT_TRUE(net.declare(net.counts[2], counts_of({1, 2})));
	EXPECT_TRUE(net.declare(net.counts[0], counts_of({1})));
}
