/*
 * Puts each bond constraint on a small hand-built network and checks which values it leaves on the
 * connectors. A value is a set of bits that narrows by intersection, so a test declares starting
 * values, makes the constraint and compares what remains. Making a constraint narrows and
 * propagates at once; if a connector is left without a value it throws, and values, filed
 * assertions and registrations must return to their earlier state. Later tests declare or withdraw
 * values on the finished network to see changes travel and be undone.
 */
#include "protons/Constant.h"
#include "protons/EitherOrBond.h"
#include "protons/EqualBonds.h"
#include "protons/HydrogenBond.h"
#include "protons/StricterBond.h"
#include "tests/protons/fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

using namespace hnet;

namespace
{

const Bond::Values U = Bond::Unassigned;
const Hydrogen::Values HU = Hydrogen::Unassigned;

/* The rule the coordinated atoms use: a bond that can no longer be Broken
 * but may be Weak or Strong must be Present. */
bool presentIfUnbreakable(Bond::Values const &v)
{
	// With Absent 1, Weak 2, Strong 4 and Broken 8, NotBroken (7) and AbsentOrWeak (3) both pass:
	// they overlap Present (6) and lack 8. Unassigned (15) fails because Broken is still open, and
	// Contradiction (0) fails because it overlaps nothing.
	return (v & Bond::Present) && !(v & Bond::Broken);
}

void constantPresent(HandNet &n)
{
	n.make<Constant<HandNet::BondC, Bond::Values>>(&n.bonds[0], Bond::Present);
}

void constantStrong(HandNet &n)
{
	n.make<Constant<HandNet::BondC, Bond::Values>>(&n.bonds[0], Bond::Strong);
}

void equal(HandNet &n)
{
	n.make<EqualBonds>(&n.bonds[0], &n.bonds[1]);
}

void eitherOr(HandNet &n)
{
	n.make<EitherOrBond>(&n.bonds[0], &n.bonds[1]);
}

void stricter(HandNet &n)
{
	// The predicate decides when to act and the last argument is what the bond is then intersected
	// with. AbsentOrWeak shows the difference from a plain assignment: 3 & 6 leaves Weak, not
	// Present.
	n.make<StricterBond>(&n.bonds[0], presentIfUnbreakable, Bond::Present);
}

void stricterToBroken(HandNet &n)
{
	// The predicate holds for every value, so the bond is always intersected with Broken. That
	// gives a way to force an empty result from NotBroken, 7 & 8 = 0.
	n.make<StricterBond>(&n.bonds[0], [](Bond::Values const &) { return true; },
	                     Bond::Broken);
}

void hydrogenBond(HandNet &n)
{
	n.make<HydrogenBond>(&n.bonds[0], &n.hydrogens[0], &n.bonds[1]);
}

// One row of the table: a, b and h are declared before make runs, and the After fields are the
// values expected afterwards. A null error means the constraint must be accepted; otherwise the
// exception text must equal it. In failing rows the After fields repeat the starting values, which
// is how the table demands a complete rollback.
struct Case
{
	const char *name;
	void (*make)(HandNet &);
	Bond::Values a, b;
	Hydrogen::Values h;
	Bond::Values aAfter, bAfter;
	Hydrogen::Values hAfter;
	const char *error;
};

const char *const constantFailed = "New constraint immediately failed "
"validation check";
const char *const equalFailed = "New equivalent bonds immediately failed "
"validation check";
const char *const eitherFailed = "New either/or dichotomy immediately failed "
"validation check";
const char *const stricterFailed = "New stricter condition immediately failed "
"validation check";
const char *const hydrogenFailed = "New hydrogen bond immediately failed "
"validation check";

// Expected values follow from the bits: "equal meet" gives 11 & 13 = 9, which is NotPresent, on
// both bonds. In a hydrogen bond a present hydrogen needs both bonds Present, one Strong and one
// Weak once either is settled; an absent one makes both NotPresent. "first absent or weak" pins
// that an undecided first bond leaves the hydrogen and the second bond untouched. "stricter on a
// contradiction" must throw although its predicate is false, because the bond has no value left.
const Case cases[] = {
	{"constant narrows", constantPresent, U, U, HU, Bond::Present, U, HU, nullptr},
	{"constant within", constantPresent, Bond::Strong, U, HU, Bond::Strong, U, HU, nullptr},
	{"constant disjoint", constantStrong, Bond::AbsentOrWeak, U, HU,
	 Bond::AbsentOrWeak, U, HU, constantFailed},

	{"equal strong present", equal, Bond::Strong, Bond::Present, HU,
	 Bond::Strong, Bond::Strong, HU, nullptr},
	{"equal meet", equal, Bond::NotStrong, Bond::NotWeak, HU,
	 Bond::NotPresent, Bond::NotPresent, HU, nullptr},
	{"equal unassigned", equal, U, U, HU, U, U, HU, nullptr},
	{"equal strong weak", equal, Bond::Strong, Bond::Weak, HU,
	 Bond::Strong, Bond::Weak, HU, equalFailed},

	{"either present", eitherOr, Bond::Present, U, HU,
	 Bond::Present, Bond::Broken, HU, nullptr},
	{"either second unbreakable", eitherOr, U, Bond::NotBroken, HU,
	 Bond::Broken, Bond::NotBroken, HU, nullptr},
	{"either unassigned", eitherOr, U, U, HU, U, U, HU, nullptr},
	{"either present weak", eitherOr, Bond::Present, Bond::Weak, HU,
	 Bond::Present, Bond::Weak, HU, eitherFailed},

	{"stricter unbreakable", stricter, Bond::NotBroken, U, HU,
	 Bond::Present, U, HU, nullptr},
	{"stricter weak or absent", stricter, Bond::AbsentOrWeak, U, HU,
	 Bond::Weak, U, HU, nullptr},
	{"stricter predicate false", stricter, U, U, HU, U, U, HU, nullptr},
	{"stricter broken", stricter, Bond::Broken, U, HU, Bond::Broken, U, HU, nullptr},
	{"stricter on a contradiction", stricter, Bond::Contradiction, U, HU,
	 Bond::Contradiction, U, HU, stricterFailed},
	{"stricter disjoint", stricterToBroken, Bond::NotBroken, U, HU,
	 Bond::NotBroken, U, HU, stricterFailed},

	{"hydrogen absent", hydrogenBond, U, U, Hydrogen::Absent,
	 Bond::NotPresent, Bond::NotPresent, Hydrogen::Absent, nullptr},
	{"hydrogen present", hydrogenBond, U, U, Hydrogen::Present,
	 Bond::Present, Bond::Present, Hydrogen::Present, nullptr},
	{"first strong", hydrogenBond, Bond::Strong, U, HU,
	 Bond::Strong, Bond::Weak, Hydrogen::Present, nullptr},
	{"first weak", hydrogenBond, Bond::Weak, U, HU,
	 Bond::Weak, Bond::Strong, Hydrogen::Present, nullptr},
	{"second strong", hydrogenBond, U, Bond::Strong, HU,
	 Bond::Weak, Bond::Strong, Hydrogen::Present, nullptr},
	{"second present", hydrogenBond, U, Bond::Present, HU,
	 Bond::Present, Bond::Present, Hydrogen::Present, nullptr},
	{"first broken", hydrogenBond, Bond::Broken, U, HU,
	 Bond::Broken, Bond::NotPresent, Hydrogen::Absent, nullptr},
	{"second not present", hydrogenBond, U, Bond::NotPresent, HU,
	 Bond::NotPresent, Bond::NotPresent, Hydrogen::Absent, nullptr},
	{"first absent or weak", hydrogenBond, Bond::AbsentOrWeak, U, HU,
	 Bond::AbsentOrWeak, U, HU, nullptr},
	{"both strong", hydrogenBond, Bond::Strong, Bond::Strong, HU,
	 Bond::Strong, Bond::Strong, HU, hydrogenFailed},
	{"absent and strong", hydrogenBond, Bond::Absent, Bond::Strong, HU,
	 Bond::Absent, Bond::Strong, HU, hydrogenFailed},
	{"present hydrogen, broken bond", hydrogenBond, Bond::Broken, U,
	 Hydrogen::Present, Bond::Broken, U, Hydrogen::Present, hydrogenFailed},
};

}

TEST(Constraints, NarrowAtCreationOrThrowLeavingNothingBehind)
{
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		// A fresh network for each row, so registrations start at zero and no constraint from an
		// earlier row can narrow this one.
		HandNet net(2, 1);
		// what the change callbacks last heard, per connector
		std::map<void *, int> heard;
		for (auto &b : net.bonds)
		{
			// The lambda holds a reference to the element of net.bonds, not to the loop variable's
			// own storage, so it stays valid after the loop as long as the vector is not resized.
			b._changeCallback = [&heard, &b]() { heard[&b] = b.value(); };
		}
		net.hydrogens[0]._changeCallback = [&heard, &net]()
		{ heard[&net.hydrogens[0]] = net.hydrogens[0].value(); };

		net.declare(net.bonds[0], c.a);
		net.declare(net.bonds[1], c.b);
		net.declare(net.hydrogens[0], c.h);
		// Taken after the three declarations, so any difference later can come only from the
		// constraint being made.
		const size_t filedBefore = net.filed();

		if (c.error)
		{
			// Written out instead of EXPECT_THROW because the message is compared too. ADD_FAILURE
			// does not leave the test, so the rollback checks below still run when no exception
			// comes.
			try
			{
				c.make(net);
				ADD_FAILURE() << "no throw";
			}
			catch (const std::runtime_error &err)
			{
				EXPECT_STREQ(err.what(), c.error);
			}
			EXPECT_EQ(net.filed(), filedBefore);
			EXPECT_EQ(net.registrations(), 0u);

			// nobody is left believing a value the failure took back
			for (auto &b : net.bonds)
			{
				// A connector whose callback never ran is skipped: indexing the map would insert 0
				// for it and compare that with a real value.
				if (heard.count(&b))
				{
					EXPECT_EQ(heard[&b], b.value());
				}
			}
			if (heard.count(&net.hydrogens[0]))
			{
				EXPECT_EQ(heard[&net.hydrogens[0]], net.hydrogens[0].value());
			}
		}
		else
		{
			EXPECT_NO_THROW(c.make(net));
			EXPECT_GT(net.registrations(), 0u);
		}

		// Checked for both outcomes: after a success these are the narrowed values, after a
		// failure the declared ones.
		EXPECT_EQ(net.bonds[0].value(), c.aAfter);
		EXPECT_EQ(net.bonds[1].value(), c.bAfter);
		EXPECT_EQ(net.hydrogens[0].value(), c.hAfter);
	}
}

TEST(Constraints, ConstantFixesAtomsAndCounts)
{
	HandNet net(0, 0, 1);
	// The atoms are sized before any address is taken, since a later resize could move the
	// connector the constraint points to.
	net.atoms.resize(1);
	net.make<Constant<HandNet::AtomC, Atom::Values>>(&net.atoms[0], Atom::N);
	net.make<Constant<HandNet::CountC, Count::Values>>(&net.counts[0],
	                                                   counts_of({-1, 0}));
	EXPECT_EQ(net.atoms[0].value(), Atom::N);
	// The expected list puts 0 before -1 although the set was given as {-1, 0}: possible_values
	// has its own order, so compare against that and not the input.
	EXPECT_EQ(possible_values(net.counts[0].value()), (std::vector<int>{0, -1}));

	// a later contradiction is refused by the constant's check
	EXPECT_FALSE(net.declare(net.atoms[0], Atom::O));
	// A refused declaration keeps its empty result, unlike a refused constraint, which is rolled
	// back. The next declaration concerns another connector and is unaffected.
	EXPECT_EQ(net.atoms[0].value(), Atom::Contradiction);
	EXPECT_TRUE(net.declare(net.counts[0], counts_of({0, 1})));
	// The constant allowed -1 and 0, the declaration 0 and 1, and 0 is the value they share.
	EXPECT_EQ(possible_values(net.counts[0].value()), (std::vector<int>{0}));
}

TEST(Constraints, ConstantDisjointFromTheValueFilesNothing)
{
	HandNet net(1);
	net.declare(net.bonds[0], Bond::NotPresent);
	EXPECT_THROW(constantStrong(net), std::runtime_error);
	// An ASSERT, because the next line dereferences begin() and needs an entry to exist.
	ASSERT_EQ(net.bonds[0]._assertions.size(), 1u);
	// The first half of the key is who made the assertion. It must be the decree from the
	// declaration, so the failed constant has left no entry of its own.
	EXPECT_EQ(net.bonds[0]._assertions.begin()->first.first, &net.decrees[0]);
}

TEST(Constraints, FailedCreationWithdrawsWhatItsPropagationAsserted)
{
	// b0 -h0- b1 -h1- b2, with b2 known not to be Strong: fixing b0 Strong
	// makes b1 Weak and so b2 Strong, which b2 cannot be
	HandNet net(3, 2);
	net.make<HydrogenBond>(&net.bonds[0], &net.hydrogens[0], &net.bonds[1]);
	// b1 is the second bond of both hydrogen bonds, which is what lets a change of b0 reach b2.
	net.make<HydrogenBond>(&net.bonds[2], &net.hydrogens[1], &net.bonds[1]);
	ASSERT_TRUE(net.declare(net.bonds[2], Bond::NotStrong));
	const std::vector<int> before = net.state();
	const size_t filed = net.filed();
	// Not zero here: the two hydrogen bonds stay registered, and the failure must remove the
	// constant's registrations without touching theirs.
	const size_t registered = net.registrations();
	// The state lists the bonds, then the hydrogens. Only b2 is narrowed, to 11 (NotStrong);
	// neither hydrogen bond can conclude anything from that.
	ASSERT_EQ(before, (std::vector<int>{15, 15, 11, 3, 3}));

	EXPECT_THROW(constantStrong(net), std::runtime_error);
	EXPECT_EQ(net.state(), before);
	EXPECT_EQ(net.filed(), filed);
	EXPECT_EQ(net.registrations(), registered);

	// the network goes on working without the refused constraint
	EXPECT_TRUE(net.declare(net.bonds[0], Bond::Weak));
	// b0 Weak (2) makes h0 Present and b1 Strong (4), which makes h1 Present and b2 Weak (2), a
	// value that NotStrong still allows.
	EXPECT_EQ(net.state(), (std::vector<int>{2, 4, 2, 2, 2}));
}

TEST(Constraints, HydrogenBondRegistersInItsOwnOrder)
{
	HandNet net(2, 1);
	std::vector<std::string> order;
	for (int i = 0; i < 2; i++)
	{
		// The check returns true so that it only records and never refuses. The index is captured
		// by value because the loop variable is gone when the check runs.
		net.bonds[i]._checks.push_back([&order, i](void *)
		{ order.push_back("bond " + std::to_string(i)); return true; });
	}
	net.hydrogens[0]._checks.push_back([&order](void *)
	{ order.push_back("hydrogen"); return true; });

	hydrogenBond(net);
	// One check was there already, so a size of two means the hydrogen bond added exactly one to
	// each of its connectors.
	EXPECT_EQ(net.bonds[0]._checks.size(), 2u);
	EXPECT_EQ(net.bonds[1]._checks.size(), 2u);
	EXPECT_EQ(net.hydrogens[0]._checks.size(), 2u);

	// a change of the first bond runs the earlier check, then the rule
	order.clear();
	// The record is emptied first, since making the constraint may already have run the checks.
	// Changing b0 then also changes the hydrogen and b1, whose checks add later entries, so only
	// the front is compared.
	ASSERT_TRUE(net.declare(net.bonds[0], Bond::Strong));
	EXPECT_EQ(order.front(), "bond 0");
	EXPECT_EQ(net.bonds[1].value(), Bond::Weak);
	EXPECT_EQ(net.hydrogens[0].value(), Hydrogen::Present);
}

TEST(Constraints, PropagateThroughChains)
{
	// b0 .. b5 and h0 .. h2; each chain is built, then one decree is made
	struct Chain
	{
		const char *name;
		void (*build)(HandNet &);
		int bond; int hydrogen; int value;
		std::vector<int> bondsAfter;
		std::vector<int> hydrogensAfter;
	};

	const Chain chains[] = {
		{"equal chain from the middle", [](HandNet &n)
		 {
			 for (int i = 0; i < 5; i++)
				 n.make<EqualBonds>(&n.bonds[i], &n.bonds[i + 1]);
		 }, 3, -1, Bond::Weak, {2, 2, 2, 2, 2, 2}, {3, 3, 3}},
		{"hydrogen bonds handing on a proton", [](HandNet &n)
		 {
			 // b0 Strong makes b1 Weak, equality copies that to b2, the next hydrogen bond makes
			 // b3 Strong, b4 follows, and b5 ends Weak: 4, 2, 2, 4, 4, 2.
			 n.make<HydrogenBond>(&n.bonds[0], &n.hydrogens[0], &n.bonds[1]);
			 n.make<EqualBonds>(&n.bonds[1], &n.bonds[2]);
			 n.make<HydrogenBond>(&n.bonds[3], &n.hydrogens[1], &n.bonds[2]);
			 n.make<EqualBonds>(&n.bonds[3], &n.bonds[4]);
			 n.make<HydrogenBond>(&n.bonds[4], &n.hydrogens[2], &n.bonds[5]);
		 }, 0, -1, Bond::Strong, {4, 2, 2, 4, 4, 2}, {2, 2, 2}},
		{"absence travels back from the last hydrogen", [](HandNet &n)
		 {
			 n.make<HydrogenBond>(&n.bonds[0], &n.hydrogens[0], &n.bonds[1]);
			 n.make<EqualBonds>(&n.bonds[1], &n.bonds[2]);
			 n.make<HydrogenBond>(&n.bonds[2], &n.hydrogens[1], &n.bonds[3]);
		 }, -1, 1, Hydrogen::Absent, {9, 9, 9, 9, 15, 15}, {1, 1, 3}},
		{"either/or breaks a rival, whose hydrogen goes", [](HandNet &n)
		 {
			 n.make<EitherOrBond>(&n.bonds[0], &n.bonds[1]);
			 n.make<HydrogenBond>(&n.bonds[1], &n.hydrogens[0], &n.bonds[2]);
			 n.make<StricterBond>(&n.bonds[2], presentIfUnbreakable,
			                      Bond::Present);
			 n.make<Constant<HandNet::BondC, Bond::Values>>(&n.bonds[3],
			                                                Bond::NotBroken);
			 // This already narrows during the build: b3 cannot be Broken, so b2 becomes Broken,
			 // h0 Absent and b1 NotPresent (9). The decree on b0 then takes b1 from 9 to 8.
			 n.make<EitherOrBond>(&n.bonds[2], &n.bonds[3]);
		 }, 0, -1, Bond::Present, {6, 8, 8, 7, 15, 15}, {1, 3, 3}},
		{"stricter makes an unbreakable bond present", [](HandNet &n)
		 {
			 // The decree gives b0 7, which the stricter rule cuts to 6. Only then does the
			 // hydrogen bond see a Present bond and make h0 Present and b1 6, which equality
			 // passes to b2.
			 n.make<StricterBond>(&n.bonds[0], presentIfUnbreakable,
			                      Bond::Present);
			 n.make<HydrogenBond>(&n.bonds[0], &n.hydrogens[0], &n.bonds[1]);
			 n.make<EqualBonds>(&n.bonds[1], &n.bonds[2]);
		 }, 0, -1, Bond::NotBroken, {6, 6, 6, 15, 15, 15}, {2, 3, 3}},
	};

	for (const Chain &c : chains)
	{
		SCOPED_TRACE(c.name);
		HandNet net(6, 3);
		c.build(net);
		// Taken after the build, because making constraints can narrow values that withdrawing the
		// decree must not release.
		const std::vector<int> before = net.state();

		// The decree is made by hand so that its pointer is at hand for forget below.
		void *decree = net.newDecree("Declare");
		bool ok = c.bond >= 0 ?
		net.bonds[c.bond].assign_value(static_cast<Bond::Values>(c.value),
		                               decree, decree) :
		net.hydrogens[c.hydrogen].assign_value(
		    static_cast<Hydrogen::Values>(c.value), decree, decree);
		EXPECT_TRUE(ok);

		for (int i = 0; i < 6; i++)
		{
			EXPECT_EQ(net.bonds[i].value(), c.bondsAfter[i]) << "bond " << i;
		}
		for (int i = 0; i < 3; i++)
		{
			EXPECT_EQ(net.hydrogens[i].value(), c.hydrogensAfter[i])
			<< "hydrogen " << i;
		}

		// withdrawing the decree takes back everything it set off
		EXPECT_TRUE(c.bond >= 0 ? net.bonds[c.bond].forget(decree) :
		            net.hydrogens[c.hydrogen].forget(decree));
		EXPECT_EQ(net.state(), before);
	}
}
