#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "core/data/PathData.h"
#include "core/engine/engine_edition.h"
#include "core/files/PathRecords.h"
#include "motion/PlausibleRoute.h"

namespace
{
// A route over no molecule, with the motions given: enough for the rules
// that read only motions and twists.
struct BareRoute : PlausibleRoute
{
	BareRoute(const std::vector<Motion> &motions, const std::vector<float> &twists = {})
	: PlausibleRoute(nullptr, nullptr, RTAngles())
	{
		RTMotion list;
		for (const Motion &m : motions)
		{
			list.addResidueTorsion(ResidueTorsion(), m);
		}
		setMotions(list);
		RTPeptideTwist t;
		for (float v : twists)
		{
			t.addResidueTorsion(ResidueTorsion(), PeptideTwist{v});
		}
		_twists = t;
	}
};

Motion motion(float angle, bool flip = false, std::vector<float> wp = {0, 0}, int twist = -1,
              bool sign = true)
{
	Motion m;
	m.angle = angle;
	m.flip = flip;
	m.wp.params = wp;
	m.twist = twist;
	m.twistSign = sign;
	return m;
}
}

// The change of a torsion along the route: zero at the start, the (flipped)
// angle at the end whatever bends the way, and the twist's crankshaft in
// between with opposite signs on the two sides of a peptide bond.
TEST(RouteParts, TorsionChangeFollowsAngleFlipWayPointsAndTwist)
{
	BareRoute route({motion(120, true), motion(-120, true), motion(0, true),
	                 motion(50, false, {3, -2}), motion(20, false, {}, 0, true),
	                 motion(20, false, {}, 0, false)},
	                {10});
	struct Case
	{
		int motion;
		float t, change;
	} cases[] = {
	    {0, 1, -240}, {1, 1, 240}, {2, 1, 360},
	    {3, 0, 0}, {3, 1, 50}, {3, 0.5f, 25 + 3}, {3, 0.25f, 12.5f + 3 * std::sin(float(M_PI) / 4) - 2},
	    {4, 0.5f, 10 + 10}, {4, 0.25f, 5 + 7.5f}, {5, 0.5f, 10 - 10}, {5, 0.25f, 5 - 7.5f},
	    {4, 1, 20}, {5, 0, 0},
	};
	for (const Case &c : cases)
	{
		EXPECT_NEAR(route.torsionChange(c.motion, c.t), c.change, 1e-4)
		    << "motion " << c.motion << " at " << c.t;
	}
	EXPECT_EQ(route.torsionChange(-1, 0.5f), 0.f);
	EXPECT_EQ(route.torsionChange(99, 0.5f), 0.f);
}

// The earlier edition's fetcher hands its formula the share of the turn
// made at t (the way points' bend counted as a share of the flipped turn),
// the angle as stored and the flip; the peptide twist plays no part. Its
// own product of share and turn then runs a stored path the current way.
TEST(RouteParts, EarlierFetcherGivesItsFormulaTheShareOfTheTurn)
{
	BareRoute route({motion(120, true), motion(50, false, {3, -2}),
	                 motion(20, false, {}, 0, true), motion(-90)},
	                {10});
	struct Case
	{
		int motion;
		float t, share, angle;
		bool flip;
	} cases[] = {
	    {0, 0.5f, 0.5f, 120, true},
	    {1, 0.5f, 0.5f + 3.f / 50, 50, false},
	    {1, 0.25f, 0.25f + (3 * std::sin(float(M_PI) / 4) - 2) / 50, 50, false},
	    {2, 0.25f, 0.25f, 20, false},
	    {3, 1, 1, -90, false},
	};

	for (const Case &c : cases)
	{
		EXPECT_EQ(route.fetchedTorsionChange(c.motion, c.t), route.torsionChange(c.motion, c.t))
		    << "without the earlier formula, motion " << c.motion;
	}

	struct Call
	{
		float share = NAN, angle = NAN;
		bool flip = false;
	} call;
	engine_edition_hooks().routeTorsionChange = [&call](float p, float angle, bool flip)
	{
		call = {p, angle, flip};
		return -7.f;
	};
	for (const Case &c : cases)
	{
		call = Call();
		EXPECT_EQ(route.fetchedTorsionChange(c.motion, c.t), -7.f);
		EXPECT_NEAR(call.share, c.share, 1e-5) << "motion " << c.motion << " at " << c.t;
		EXPECT_EQ(call.angle, c.angle) << "motion " << c.motion;
		EXPECT_EQ(call.flip, c.flip) << "motion " << c.motion;
	}
	call = Call();
	EXPECT_EQ(route.fetchedTorsionChange(-1, 0.5f), 0.f);
	EXPECT_EQ(route.fetchedTorsionChange(4, 0.5f), 0.f);
	EXPECT_TRUE(std::isnan(call.share)) << "no motion, no formula";

	engine_edition_hooks().routeTorsionChange = [](float p, float angle, bool flip)
	{
		return p * (flip ? (angle > 0 ? angle - 360 : angle + 360) : angle);
	};
	for (float t : {0.f, 0.3f, 0.5f, 0.8f, 1.f})
	{
		EXPECT_NEAR(route.fetchedTorsionChange(1, t), route.torsionChange(1, t), 1e-4) << t;
		EXPECT_NEAR(route.fetchedTorsionChange(0, t), route.torsionChange(0, t), 1e-4) << t;
	}
	engine_edition_hooks() = EngineEditionHooks();
}

// Without an order the nudges visit the torsions in index order, and
// skip those locked at this level before asking the filter.
TEST(RouteParts, NudgesWithoutAnOrderGoInIndexOrder)
{
	std::vector<Motion> motions(6, motion(40));
	motions[2].locks = 1;
	BareRoute route(motions);
	std::vector<int> asked;
	const int improved = route.nudgeTorsions([&asked](int i)
	{
		asked.push_back(i);
		return false;
	}, "Nudging angles");
	EXPECT_EQ(improved, 0);
	EXPECT_EQ(asked, (std::vector<int>{0, 1, 3, 4, 5}));
}

TEST(RouteParts, FlipTrialsTryEveryPatternInOrder)
{
	const std::vector<std::vector<int>> three = permutations(3, 2);
	ASSERT_EQ(three.size(), 8u);
	EXPECT_EQ(three[0], (std::vector<int>{0, 0, 0}));
	EXPECT_EQ(three[1], (std::vector<int>{0, 0, 1}));
	EXPECT_EQ(three[2], (std::vector<int>{0, 1, 0}));
	EXPECT_EQ(three[7], (std::vector<int>{1, 1, 1}));
	EXPECT_EQ(permutations(2, 3).size(), 9u);
	EXPECT_TRUE(permutations(0, 2).empty());
}

// Whether a nudge pass gained enough to stay at its level.
TEST(RouteParts, OnlyMeaningfulGainsKeepTheLevel)
{
	struct Case
	{
		int level;
		float before, after;
		bool meaningful;
	} cases[] = {
	    {3, 0.1f, 0.089f, false},  // gain below 0.5 from level 3
	    {0, 0.1f, 0.089f, true},   // but enough below it
	    {3, 10.f, 0.009f, false},  // nothing left to gain above level 2
	    {2, 10.f, 0.009f, true},
	    {0, 1.f, 0.9f, false},     // exactly nine tenths
	    {0, 1.f, -0.1f, false},
	    {0, 1.f, NAN, false},
	};
	BareRoute route({});
	for (const Case &c : cases)
	{
		route.jobLevel = c.level;
		EXPECT_EQ(route.meaningfulUpdate(c.after, c.before, 0.9f), c.meaningful)
		    << c.level << ": " << c.before << " to " << c.after;
	}
	route.jobLevel = 4;
	route.upgradeJobs();
	EXPECT_EQ(route.jobLevel, 5);
	route.upgradeJobs();
	EXPECT_EQ(route.jobLevel, 5);
}

// A route keeps the first hash it gets; clearing its customisation draws a
// new one from its own generator, so one seed draws the same hashes.
TEST(RouteParts, HashesAreKeptAndDrawnFromTheRoutesSeed)
{
	BareRoute route({motion(40, true, {1, 2})}, {5});
	route.setHash("abc");
	route.setHash("def");
	EXPECT_EQ(route.hash(), "abc");

	BareRoute a({}), b({});
	a.setSeed(11);
	b.setSeed(11);
	testing::internal::CaptureStdout();
	a.setHash("");
	b.setHash("");
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_FALSE(a.hash().empty());
	EXPECT_EQ(a.hash(), b.hash());
	EXPECT_NE(out.find("New hash: " + a.hash()), std::string::npos);

	testing::internal::CaptureStdout();
	route.clearCustomisation();
	testing::internal::GetCapturedStdout();
	EXPECT_NE(route.hash(), "abc");
	EXPECT_EQ(route.motion(0).wp.params, (std::vector<float>{0, 0}));
	EXPECT_TRUE(route.motion(0).flip) << "flips stay";
	EXPECT_EQ(route.twists().entries()[0].storage.twist, 0.f);
}

// A path's row: s (c0 + 4 twist) and s c1 per motion, s = +1 when flipped.
TEST(RouteParts, PathRowsCarryTheWayOfEachTorsion)
{
	Path path;
	path.start_id = "a_A";
	path.end_id = "b_A";
	path.twists.addResidueTorsion(ResidueTorsion(), PeptideTwist{3});
	for (bool flip : {true, false})
	{
		Motion m = motion(90, flip, {1, 2}, 0);
		path.motions.addResidueTorsion(ResidueTorsion(), m);
	}
	path.motions.addResidueTorsion(ResidueTorsion(), motion(10));

	PathData table(6);
	table.addHeaders(path.motions.headers_only());
	path.addToData(&table);
	ASSERT_EQ(table.vectorCount(), 1u);
	std::vector<float> row;
	for (const DataFloat &v : table.entries[0].values)
	{
		row.push_back(v.value);
	}
	EXPECT_EQ(row, (std::vector<float>{13, 2, -13, -2, -0.f, -0.f}));
	EXPECT_TRUE(std::signbit(row[4]));
	EXPECT_EQ(table.entries[0].name, "a_A to b_A");
}

TEST(RouteParts, PathsAreKeptByIdsAndReplacedInPlace)
{
	Path a, b;
	a.start_id = b.start_id = "m1_A";
	a.end_id = b.end_id = "m2_A";
	b.hash = "7f";
	EXPECT_TRUE(a == b);
	EXPECT_EQ(a.id(), "m1_A to m2_A");
	EXPECT_EQ(b.id(), "m1_A to m2_A 7f");

	PathManager manager;
	manager.insertOrReplace(a);
	manager.insertOrReplace(b);
	ASSERT_EQ(manager.objectCount(), 2u);
	Path c = b;
	c.hash = "99";
	manager.insertOrReplace(c, &manager.paths().back());
	ASSERT_EQ(manager.objectCount(), 2u);
	EXPECT_EQ(manager.paths().back().hash, "99");
	EXPECT_EQ(manager.progressName(), "paths");
}

// A run that fails reaches the view as "error" once, and the route no
// longer says it is calculating.
TEST(RouteParts, FailedRunIsReportedOnce)
{
	struct View : Responder<Route>
	{
		~View() override { detachFromSenders(); }
		void sendObject(std::string tag, void *object) override
		{
			tags.push_back(tag);
			if (tag == "error")
			{
				std::unique_ptr<std::string> owned(static_cast<std::string *>(object));
				error = *owned;
			}
		}
		std::vector<std::string> tags;
		std::string error;
	} view;
	BareRoute route({motion(10)});
	route.setResponder(&view);
	Route::calculate(&route);
	EXPECT_FALSE(route.calculating());
	EXPECT_EQ(view.tags, std::vector<std::string>{"error"});
	EXPECT_EQ(view.error, "Route has not been set up");

	BareRoute empty({});
	EXPECT_THROW(empty.setup(), std::runtime_error);
}
