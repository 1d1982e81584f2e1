/*
 * Pins down how a connector turns filed assertions into one value and whom it tells. Each
 * assertion sits under a pair of source and context, values are bit masks, and the connector's
 * value is the AND of them all. An assignment that changes the value runs the change callback and
 * then the checks in order; forgetting a context erases its entries and may widen the value again.
 * Recorded logs these calls, so the tests can compare their order as well as the result.
 */
#include "protons/Connector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace hnet;

namespace
{

/* Stand-ins for who asserts (constraints, decrees): only addresses count. */
int sourceA, sourceB, contextX, contextY;
void *const srcA = &sourceA;
void *const srcB = &sourceB;
void *const ctxX = &contextX;
void *const ctxY = &contextY;

/* A bond connector that records what it tells its callbacks. */
struct Recorded
{
	Connector<Bond::Values> bond;
	std::vector<std::string> log;

	void addCheck(std::string name, bool result)
	{
		// The closures capture this, so a Recorded must stay where it is once something has been
		// added.
		bond._checks.push_back([this, name, result](void *ctx)
		{
			log.push_back(name + (ctx == ctxX ? "@X" : ctx == ctxY ? "@Y" : "@?"));
			return result;
		});
	}

	void addForget(std::string name)
	{
		bond._forgetCallbacks.push_back([this, name](void *ctx)
		{
			log.push_back("forget " + name);
		});
	}

	void watch()
	{
		bond._changeCallback = [this]()
		{
			// The value is read during the call, so the log shows that it is already updated by
			// then.
			log.push_back("changed to " + std::to_string(bond.value()));
		};
	}
};

}

template <class V>
class AllKinds : public ::testing::Test {};

typedef ::testing::Types<Bond::Values, Hydrogen::Values, Atom::Values,
                         Count::Values> Kinds;
TYPED_TEST_SUITE(AllKinds, Kinds);

TYPED_TEST(AllKinds, StartsAllOnesAndIgnoresAllOnesUnderANewPair)
{
	typedef TypeParam V;
	Connector<V> c;
	int calls = 0;
	// The check and the change callback share one counter, so a single effective assignment adds
	// 2.
	c._checks.push_back([&](void *) { calls++; return true; });
	c._changeCallback = [&]() { calls++; };

	EXPECT_EQ(c.value(), ValueTraits<V>::all);
	// The unchecked form returns whether the value changed, hence false; assign_value returns
	// whether all is consistent, hence true for the same kind of no-op.
	EXPECT_FALSE(c.assign_value_without_checking(ValueTraits<V>::all,
	                                             srcA, ctxX));
	EXPECT_TRUE(c.assign_value(ValueTraits<V>::all, srcB, ctxY));
	EXPECT_TRUE(c._assertions.empty());
	EXPECT_EQ(calls, 0);

	// one bit of any kind narrows the value to it
	EXPECT_TRUE(c.assign_value(static_cast<V>(1), srcA, ctxX));
	EXPECT_EQ(c.value(), 1);
	EXPECT_EQ(calls, 2);
	EXPECT_TRUE(c.forget(ctxX));
	EXPECT_EQ(c.value(), ValueTraits<V>::all);
}

TEST(Connector, ValueIsTheAndOfAllAssertions)
{
	struct Step { void *src; void *ctx; Bond::Values v; bool changed;
	              Bond::Values after; size_t filed; };
	const Step steps[] = {
		{srcA, ctxX, Bond::NotBroken, true, Bond::NotBroken, 1},
		{srcB, ctxX, Bond::Present, true, Bond::Present, 2},
		{srcB, ctxX, Bond::Present, false, Bond::Present, 2},
		{srcA, ctxY, Bond::Weak, true, Bond::Weak, 3},
		// a new entry that changes nothing stays filed
		{srcB, ctxY, Bond::NotAbsent, false, Bond::Weak, 4},
		// replacing is not an AND: the pair widens its own contribution
		{srcA, ctxY, Bond::Unassigned, true, Bond::Present, 4},
	};

	Connector<Bond::Values> bond;
	// The steps share one connector and build on each other. In the last one, 6 & 2 = 2 becomes 6
	// & 15 = 6 once the Weak entry is replaced.
	for (const Step &s : steps)
	{
		EXPECT_EQ(bond.assign_value_without_checking(s.v, s.src, s.ctx),
		          s.changed) << s.v;
		EXPECT_EQ(bond.value(), s.after) << s.v;
		EXPECT_EQ(bond._assertions.size(), s.filed) << s.v;
	}
}

TEST(Connector, AssignmentRunsCallbackThenChecksWithTheContext)
{
	Recorded r;
	r.watch();
	r.addCheck("first", true);
	r.addCheck("second", true);

	EXPECT_TRUE(r.bond.assign_value(Bond::Strong, srcA, ctxX));
	// Strong is the bit 4. The callback comes before the checks, which run in the order they were
	// added.
	EXPECT_EQ(r.log, (std::vector<std::string>{"changed to 4", "first@X",
	                                           "second@X"}));

	// the same value under the same pair, or one that changes nothing
	r.log.clear();
	EXPECT_TRUE(r.bond.assign_value(Bond::Strong, srcA, ctxX));
	// Present contains Strong, 6 & 4 = 4, so nobody is told. The entry is filed all the same and
	// has to be forgotten below, or it would hold the widened value at 6.
	EXPECT_TRUE(r.bond.assign_value(Bond::Present, srcB, ctxY));
	EXPECT_TRUE(r.log.empty());

	// widening a pair's own assertion is a change like any other
	r.bond.forget(ctxY);
	r.log.clear();
	// All ones under a pair with no entry is ignored. The log below comes from the next line,
	// which replaces Strong under its own pair.
	EXPECT_TRUE(r.bond.assign_value(Bond::Unassigned, srcA, ctxY));
	EXPECT_TRUE(r.bond.assign_value(Bond::Unassigned, srcA, ctxX));
	EXPECT_EQ(r.bond.value(), Bond::Unassigned);
	EXPECT_EQ(r.log, (std::vector<std::string>{"changed to 15", "first@X",
	                                           "second@X"}));
}

TEST(Connector, ContradictionRunsCallbackButNoCheckAndStaysFiled)
{
	Recorded r;
	r.watch();
	r.addCheck("first", true);
	ASSERT_TRUE(r.bond.assign_value(Bond::Strong, srcA, ctxX));
	r.log.clear();

	EXPECT_FALSE(r.bond.assign_value(Bond::Weak, srcB, ctxY));
	// 4 & 2 leaves no bit. The new entry is not rolled back, so the caller has to forget ctxY to
	// recover.
	EXPECT_EQ(r.bond.value(), Bond::Contradiction);
	EXPECT_EQ(r.log, (std::vector<std::string>{"changed to 0"}));
	EXPECT_EQ(r.bond._assertions.size(), 2u);
}

TEST(Connector, FailingCheckStopsTheLaterOnes)
{
	Recorded r;
	r.addCheck("first", true);
	r.addCheck("second", false);
	r.addCheck("third", true);

	EXPECT_FALSE(r.bond.assign_value(Bond::Present, srcA, ctxY));
	EXPECT_EQ(r.log, (std::vector<std::string>{"first@Y", "second@Y"}));
	// A failed check does not undo the assignment either.
	EXPECT_EQ(r.bond.value(), Bond::Present);
}

TEST(Connector, ForgetErasesAContextWhoeverAssertedIt)
{
	Recorded r;
	r.addForget("one");
	r.addForget("two");
	r.addCheck("check", true);

	EXPECT_FALSE(r.bond.forget(ctxX));
	EXPECT_TRUE(r.log.empty());

	r.bond.assign_value(Bond::NotBroken, srcA, ctxX);
	r.bond.assign_value(Bond::Present, srcB, ctxX);
	r.bond.assign_value(Bond::NotWeak, srcA, ctxY);
	// Three entries from two contexts: NotBroken and Present leave Weak or Strong, and NotWeak
	// removes Weak.
	ASSERT_EQ(r.bond.value(), Bond::Strong);
	r.log.clear();

	// Both ctxX entries go, though they came from different sources.
	EXPECT_TRUE(r.bond.forget(ctxX));
	EXPECT_EQ(r.bond.value(), Bond::NotWeak);
	EXPECT_EQ(r.bond._assertions.size(), 1u);
	// no check runs on the widened value
	EXPECT_EQ(r.log, (std::vector<std::string>{"forget one", "forget two"}));

	EXPECT_FALSE(r.bond.forget(ctxX));
}

TEST(Connector, ForgetTellsTheChangeCallbackOfTheRestoredValue)
{
	Recorded r;
	r.watch();
	r.bond.assign_value(Bond::Present, srcA, ctxY);
	r.bond.assign_value(Bond::Weak, srcA, ctxX);
	r.bond.assign_value(Bond::NotBroken, srcB, ctxX);
	r.log.clear();

	ASSERT_TRUE(r.bond.forget(ctxX));
	// Two entries are erased but the callback runs once, with the final value: Present, 6.
	EXPECT_EQ(r.log, (std::vector<std::string>{"changed to 6"}));

	// an erasure that leaves the value as it was tells nobody
	r.bond.assign_value(Bond::NotBroken, srcB, ctxX);
	r.log.clear();
	// True means that something was erased, not that the value moved.
	ASSERT_TRUE(r.bond.forget(ctxX));
	EXPECT_TRUE(r.log.empty());
}

TEST(Connector, PopLastCheckForgetsThenDropsTheLastRegistration)
{
	Recorded r;
	r.addCheck("kept", true);
	r.addForget("kept");
	r.addCheck("dropped", true);
	r.addForget("dropped");
	r.bond.assign_value(Bond::Absent, srcA, ctxX);
	r.bond.assign_value(Bond::NotBroken, srcA, ctxY);
	r.log.clear();

	r.bond.pop_last_check(ctxX);
	EXPECT_EQ(r.bond.value(), Bond::NotBroken);
	// The dropped forget callback still appears, so forgetting comes first and removal second.
	EXPECT_EQ(r.log, (std::vector<std::string>{"forget kept",
	                                           "forget dropped"}));
	ASSERT_EQ(r.bond._checks.size(), 1u);
	ASSERT_EQ(r.bond._forgetCallbacks.size(), 1u);

	r.log.clear();
	r.bond.assign_value(Bond::Weak, srcB, ctxY);
	r.bond.forget(ctxY);
	// Both entries under ctxY are gone after this forget, and the log shows just the pair that was
	// kept.
	EXPECT_EQ(r.log, (std::vector<std::string>{"kept@Y", "forget kept"}));
}
