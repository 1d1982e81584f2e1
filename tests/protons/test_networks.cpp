#include "protons/BondAdder.h"
#include "protons/Constant.h"
#include "protons/CountAdder.h"
#include "protons/EitherOrBond.h"
#include "protons/HydrogenBond.h"
#include "protons/StricterBond.h"
#include "tests/protons/fixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace hnet;

/* A hydroxyl oxygen O with three candidate hydrogens: H1 towards N1, H2
 * towards N2 and H3 towards N3. O holds one hydrogen (one neutral hydrogen,
 * no charge), N1 holds none, H1 and H3 exclude each other at O, and the
 * H3..N3 bond cannot be Broken. Fixing N2 to hold its hydrogen and the
 * H3..N3 bond to be absent leaves exactly one consistent assignment. */
namespace
{

enum { OH1, H1N1, OH2, H2N2, OH3, H3N3, BondCount };
enum { H1, H2, H3, HydrogenCount };
enum { Neutral, Charge, StrongO, StrongN1, StrongN2, CountCount };

struct Variant
{
	bool n2HoldsItsHydrogen;
	bool h3n3Absent;
};

const Variant settled = {true, true};
const Variant open = {false, false};

typedef Constant<HandNet::BondC, Bond::Values> BondConstant;
typedef Constant<HandNet::CountC, Count::Values> CountConstant;

bool presentIfUnbreakable(Bond::Values const &v)
{
	return (v & Bond::Present) && !(v & Bond::Broken);
}

void build(HandNet &n, Variant variant)
{
	n.bonds.resize(BondCount);
	n.hydrogens.resize(HydrogenCount);
	n.counts.resize(CountCount);

	const int heavy[3][2] = {{OH1, H1N1}, {OH2, H2N2}, {OH3, H3N3}};
	for (int i = 0; i < 3; i++)
	{
		n.make<HydrogenBond>(&n.bonds[heavy[i][0]], &n.hydrogens[i],
		                     &n.bonds[heavy[i][1]]);
	}

	n.make<CountConstant>(&n.counts[Neutral], counts_of({1}));
	n.make<CountConstant>(&n.counts[Charge], counts_of({0}));
	n.make<CountAdder>(&n.counts[Neutral], &n.counts[Charge], &n.counts[StrongO]);
	n.make<BondAdder<Bond::Strong>>(std::vector<HandNet::BondC *>
	                                {&n.bonds[OH1], &n.bonds[OH2], &n.bonds[OH3]},
	                                &n.counts[StrongO]);

	n.make<CountConstant>(&n.counts[StrongN1], counts_of({0}));
	n.make<BondAdder<Bond::Strong>>(std::vector<HandNet::BondC *>{&n.bonds[H1N1]},
	                                &n.counts[StrongN1]);
	n.make<StricterBond>(&n.bonds[H1N1], presentIfUnbreakable, Bond::Present);

	n.make<CountConstant>(&n.counts[StrongN2], counts_of({0, 1}));
	n.make<BondAdder<Bond::Strong>>(std::vector<HandNet::BondC *>{&n.bonds[H2N2]},
	                                &n.counts[StrongN2]);

	n.make<EitherOrBond>(&n.bonds[OH3], &n.bonds[OH1]);
	n.make<BondConstant>(&n.bonds[H3N3], Bond::NotBroken);

	if (variant.n2HoldsItsHydrogen)
	{
		n.make<CountConstant>(&n.counts[StrongN2], counts_of({1}));
	}
	if (variant.h3n3Absent)
	{
		n.make<BondConstant>(&n.bonds[H3N3], Bond::Absent);
	}
}

/* One single value per variable; counts as integers. */
struct Solution
{
	int bonds[BondCount];
	int hydrogens[HydrogenCount];
	int counts[CountCount];
};

struct Decree
{
	bool bond;
	int index;
	int value;
};

int strongs(std::initializer_list<int> bonds)
{
	int n = 0;
	for (int b : bonds) n += (b == Bond::Strong);
	return n;
}

/* The network's rules read plainly on single values, independent of the
 * propagation code. */
bool consistent(Solution const &s, Variant variant)
{
	const int heavy[3][2] = {{OH1, H1N1}, {OH2, H2N2}, {OH3, H3N3}};
	for (int i = 0; i < 3; i++)
	{
		int l = s.bonds[heavy[i][0]], r = s.bonds[heavy[i][1]];
		bool absent = (l & Bond::NotPresent) && (r & Bond::NotPresent);
		bool shared = (l == Bond::Strong && r == Bond::Weak) ||
		              (l == Bond::Weak && r == Bond::Strong);
		if (s.hydrogens[i] == Hydrogen::Absent ? !absent : !shared)
		{
			return false;
		}
	}

	const int *b = s.bonds;
	const int *c = s.counts;
	return c[Neutral] == 1 && c[Charge] == 0 &&
	       c[StrongO] == c[Neutral] + c[Charge] &&
	       c[StrongO] == strongs({b[OH1], b[OH2], b[OH3]}) &&
	       c[StrongN1] == 0 && c[StrongN1] == strongs({b[H1N1]}) &&
	       (c[StrongN2] == 0 || c[StrongN2] == 1) &&
	       c[StrongN2] == strongs({b[H2N2]}) &&
	       (b[OH3] == Bond::Broken || b[OH1] == Bond::Broken) &&
	       b[H3N3] != Bond::Broken &&
	       (!variant.n2HoldsItsHydrogen || c[StrongN2] == 1) &&
	       (!variant.h3n3Absent || b[H3N3] == Bond::Absent);
}

/* Every consistent assignment, by trying them all. Counts other than the
 * fixed neutral hydrogens and charge are what their bonds add up to. */
std::vector<Solution> solutions(Variant variant, std::vector<Decree> decrees)
{
	std::vector<Solution> found;
	for (int code = 0; code < (1 << (2 * BondCount + HydrogenCount)); code++)
	{
		Solution s;
		for (int i = 0; i < BondCount; i++)
		{
			s.bonds[i] = 1 << ((code >> (2 * i)) & 3);
		}
		for (int i = 0; i < HydrogenCount; i++)
		{
			s.hydrogens[i] = 1 << ((code >> (2 * BondCount + i)) & 1);
		}
		s.counts[Neutral] = 1;
		s.counts[Charge] = 0;
		s.counts[StrongO] = strongs({s.bonds[OH1], s.bonds[OH2], s.bonds[OH3]});
		s.counts[StrongN1] = strongs({s.bonds[H1N1]});
		s.counts[StrongN2] = strongs({s.bonds[H2N2]});

		bool decreed = true;
		for (const Decree &d : decrees)
		{
			int v = d.bond ? s.bonds[d.index] : s.hydrogens[d.index];
			decreed &= (v & d.value) != 0;
		}

		if (decreed && consistent(s, variant))
		{
			found.push_back(s);
		}
	}
	return found;
}

bool declare(HandNet &n, Decree d, void **made = nullptr)
{
	void *decree = n.newDecree("Declare bond");
	if (made) *made = decree;
	return d.bond ?
	n.bonds[d.index].assign_value(static_cast<Bond::Values>(d.value),
	                              decree, decree) :
	n.hydrogens[d.index].assign_value(static_cast<Hydrogen::Values>(d.value),
	                                  decree, decree);
}

}

TEST(Networks, OnlyConsistentAssignmentIsReachedByPropagationAlone)
{
	std::vector<Solution> all = solutions(settled, {});
	ASSERT_EQ(all.size(), 1u);
	const Solution &only = all[0];

	HandNet net;
	ASSERT_NO_THROW(build(net, settled));

	for (int i = 0; i < BondCount; i++)
	{
		EXPECT_EQ(net.bonds[i].value(), only.bonds[i]) << "bond " << i;
	}
	for (int i = 0; i < HydrogenCount; i++)
	{
		EXPECT_EQ(net.hydrogens[i].value(), only.hydrogens[i]) << "hydrogen " << i;
	}
	for (int i = 0; i < CountCount; i++)
	{
		EXPECT_EQ(net.counts[i].value(), counts_of({only.counts[i]}))
		<< "count " << i;
	}

	// H1 sits on O, H2 on N2, and H3 is not there
	EXPECT_EQ(net.bonds[OH1].value(), Bond::Strong);
	EXPECT_EQ(net.bonds[H2N2].value(), Bond::Strong);
	EXPECT_EQ(net.bonds[OH3].value(), Bond::Broken);
	EXPECT_EQ(net.hydrogens[H3].value(), Hydrogen::Absent);
}

TEST(Networks, ContradictionIsReportedAtTheDecreeThatCausesIt)
{
	HandNet net;
	build(net, open);
	ASSERT_GT(solutions(open, {}).size(), 1u);

	// N2 keeps its hydrogen: still solvable
	const Decree first = {true, H2N2, Bond::Strong};
	ASSERT_FALSE(solutions(open, {first}).empty());
	EXPECT_TRUE(declare(net, first));
	const std::vector<int> afterFirst = net.state();
	const size_t filedAfterFirst = net.filed();

	// H3 held by N3 puts H3 at O's side, so H1 must go, and O is left with
	// no hydrogen: the contradiction is found three constraints away
	const Decree second = {true, H3N3, Bond::Strong};
	ASSERT_TRUE(solutions(open, {first, second}).empty());
	ASSERT_NE(afterFirst[H3N3] & Bond::Strong, 0);
	void *decree = nullptr;
	EXPECT_FALSE(declare(net, second, &decree));

	// the caller takes it back, and nothing else has changed
	EXPECT_TRUE(net.bonds[H3N3].forget(decree));
	EXPECT_EQ(net.state(), afterFirst);
	EXPECT_EQ(net.filed(), filedAfterFirst);

	// the other way round is consistent: H3 sits on O and H1 goes, leaving
	// H1..N1 Absent or Broken, just the values that can still be had
	const Decree other = {true, H3N3, Bond::Weak};
	std::vector<Solution> left = solutions(open, {first, other});
	ASSERT_EQ(left.size(), 2u);
	EXPECT_TRUE(declare(net, other));
	for (int i = 0; i < BondCount; i++)
	{
		EXPECT_EQ(net.bonds[i].value(), left[0].bonds[i] | left[1].bonds[i])
		<< "bond " << i;
	}
	EXPECT_EQ(net.bonds[OH3].value(), Bond::Strong);
	EXPECT_EQ(net.bonds[OH1].value(), Bond::Broken);
	EXPECT_EQ(net.bonds[H1N1].value(), Bond::NotPresent);
	EXPECT_EQ(net.hydrogens[H1].value(), Hydrogen::Absent);
}

TEST(Networks, ContradictingConstraintIsRefusedAtCreation)
{
	HandNet net;
	build(net, open);
	ASSERT_TRUE(declare(net, {true, H2N2, Bond::Strong}));
	const std::vector<int> before = net.state();
	const size_t filed = net.filed();
	const size_t registered = net.registrations();

	try
	{
		net.make<BondConstant>(&net.bonds[H3N3], Bond::Strong);
		FAIL() << "no throw";
	}
	catch (const std::runtime_error &err)
	{
		EXPECT_STREQ(err.what(), "New constraint immediately failed "
		             "validation check");
	}

	EXPECT_EQ(net.state(), before);
	EXPECT_EQ(net.filed(), filed);
	EXPECT_EQ(net.registrations(), registered);
}

TEST(Networks, WithdrawingADecreeTakesBackOnlyWhatWasFiledUnderIt)
{
	HandNet net;
	build(net, open);
	const std::vector<int> built = net.state();

	void *n2 = nullptr, *h3 = nullptr;
	ASSERT_TRUE(declare(net, {true, H2N2, Bond::Strong}, &n2));
	const std::vector<int> afterN2 = net.state();
	ASSERT_TRUE(declare(net, {false, H3, Hydrogen::Present}, &h3));
	ASSERT_EQ(net.bonds[OH1].value(), Bond::Broken);

	// nothing is left on account of the withdrawn decree, anywhere
	EXPECT_TRUE(net.bonds[H2N2].forget(n2));
	auto noneFrom = [n2](auto const &connectors)
	{
		for (auto const &c : connectors)
		{
			for (auto const &filed : c._assertions)
			{
				if (filed.first.second == n2) return false;
			}
		}
		return true;
	};
	EXPECT_TRUE(noneFrom(net.bonds));
	EXPECT_TRUE(noneFrom(net.hydrogens));
	EXPECT_TRUE(noneFrom(net.counts));

	// what the later decree brought about stays
	EXPECT_EQ(net.hydrogens[H3].value(), Hydrogen::Present);
	EXPECT_EQ(net.bonds[OH1].value(), Bond::Broken);
	EXPECT_EQ(net.bonds[H2N2].value(), built[H2N2]);

	// withdrawing both leaves the network as it was built
	EXPECT_TRUE(net.hydrogens[H3].forget(h3));
	EXPECT_EQ(net.state(), built);
	EXPECT_NE(afterN2, built);
}

TEST(Networks, SameAssignmentsGiveTheSameStatesRunAfterRun)
{
	const Decree steps[] = {
		{true, H2N2, Bond::Strong},
		{true, H3N3, Bond::Strong},
		{false, H1, Hydrogen::Present},
		{true, H1N1, Bond::Weak},
	};

	auto run = [&]()
	{
		// pad the heap so that the second network sits at other addresses
		static std::vector<std::unique_ptr<char[]>> padding;
		padding.emplace_back(new char[1 + 97 * padding.size()]);

		HandNet net;
		build(net, open);
		std::vector<std::vector<int>> states = {net.state()};
		std::vector<bool> results;
		for (const Decree &d : steps)
		{
			void *made = nullptr;
			bool ok = declare(net, d, &made);
			results.push_back(ok);
			states.push_back(net.state());
			if (!ok)
			{
				(d.bond ? net.bonds[d.index].forget(made) :
				 net.hydrogens[d.index].forget(made));
				states.push_back(net.state());
			}
		}
		return std::make_pair(results, states);
	};

	const auto reference = run();
	EXPECT_EQ(reference.first, (std::vector<bool>{true, false, true, true}));
	for (int i = 0; i < 10; i++)
	{
		EXPECT_EQ(run(), reference) << "run " << i;
	}
}
