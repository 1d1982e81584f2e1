#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <thread>

#include "core/engine/CoordManager.h"
#include "core/files/PathRecords.h"
#include "motion/NewPath.h"
#include "motion/PlausibleRoute.h"
#include "motion/RouteThread.h"
#include "motion/RouteValidator.h"
#include "route_fixtures.h"

using namespace std::chrono_literals;

namespace
{
#ifdef KELVO_SANITIZED
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

// The B chains' first residues: a route of a minute's work at most; under
// the sanitizers a shorter stretch on the same code paths.
constexpr int PentamerResidues = Sanitized ? 12 : 40;


struct Scores
{
	float momentum, clash, energy, worst;
};

// Momentum, clash and activation energy of the route as it stands, and
// its worst clash along the way.
Scores scores_of(PlausibleRoute &route)
{
	Captured quiet;
	route.refreshScores();
	const int level = route.jobLevel;
	route.jobLevel = 4;
	route.routeScore(24, true);
	route.jobLevel = level;
	return {route.momentumScore, route.clashScore, route.activationEnergy, route.worstScore};
}

struct RunOutcome
{
	std::string out;
	RouteView view;
	Scores optimised{}, linear{};
	bool valid = false;
	float residual = -1, linearity = NAN;
	double seconds = 0;
};

// The whole road: a new path between the two instances, set up and run on
// a thread of its own until "done"; beside it the plain linear
// interpolation between the same ends.
void run_route(Instance *a, Instance *b, int workers, RunOutcome &o)
{
	std::unique_ptr<PlausibleRoute> linear(NewPath(a, b)());
	{
		Captured quiet;
		linear->setup();
	}
	o.linear = scores_of(*linear);
	linear.reset();

	std::unique_ptr<PlausibleRoute> route(NewPath(a, b)());
	route->threads = workers;
	route->setResponder(&o.view);
	const auto t0 = std::chrono::steady_clock::now();
	{
		Captured out;
		route->setup();
		RouteThread run;
		run.start(route.get());
		EXPECT_TRUE(o.view.waitFor("done", 600s));
		run.stop();
		o.out = out.str();
	}
	o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
	o.optimised = scores_of(*route);

	RouteValidator validator(*route);
	o.valid = validator.validate();
	o.residual = validator.residual();
	o.linearity = validator.linearityRatio();
}
}

// Chains D and E of 1tii's B pentamer, each a model file of its own.
std::vector<std::string> pentamer_chains()
{
	write_model_file("1tii.pdb", "chainD.pdb", 1, "D", PentamerResidues);
	write_model_file("1tii.pdb", "chainE.pdb", 1, "E", PentamerResidues);
	return {"chainD.pdb", "chainE.pdb"};
}

TEST(Routes, RealConformationsAreJoinedByPlausibleRoutes)
{
	struct Case
	{
		const char *name;
		char chain;
		std::vector<std::string> (*write)();
	} cases[] = {
	    {"2k39 models 1 to 2", 'A', ubiquitin_models},
	    {"1tii chains D to E", 'D', pentamer_chains},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		RouteProject project("route", c.chain, c.write);
		ASSERT_EQ(project.instances.size(), 2u);
		RunOutcome o;
		run_route(project.instances[0], project.instances[1], 4, o);

		for (int level = 1; level <= 5; level++)
		{
			EXPECT_NE(o.out.find("Job level now " + std::to_string(level) + "..."),
			          std::string::npos) << level;
		}
		EXPECT_NE(o.out.find("Sending response now"), std::string::npos);
		EXPECT_EQ(o.view.count("done"), 1);
		EXPECT_TRUE(o.view.errors.empty()) << o.view.errors.front();
		for (float f : {o.optimised.momentum, o.optimised.clash, o.optimised.energy})
		{
			EXPECT_TRUE(std::isfinite(f));
		}
		EXPECT_TRUE(o.valid) << o.residual;
		EXPECT_LT(o.residual, 0.5f);
		EXPECT_GT(o.linearity, 0.f);
		EXPECT_LE(o.linearity, 1.f);
		// The optimiser earns its name against the straight torsion line;
		// the sanitizers' shorter stretch of 1tii has too little to gain.
		if (!Sanitized)
		{
			EXPECT_LT(o.optimised.energy, o.linear.energy);
			EXPECT_LT(o.optimised.worst, o.linear.worst);
		}
		std::cout << c.name << ": activation energy " << o.linear.energy << " linear, "
		          << o.optimised.energy << " optimised; worst clash " << o.linear.worst
		          << " linear, " << o.optimised.worst << " optimised; momentum "
		          << o.linear.momentum << " linear, " << o.optimised.momentum
		          << " optimised; residual " << o.residual << " A; linearity "
		          << o.linearity << "; " << o.seconds << " s" << std::endl;
	}
}

namespace
{
struct Snapshot
{
	std::vector<float> values;
	std::vector<int> flips;
	float momentum, clash, energy;
};

// Everything the optimiser chose: way points, twists, flips and scores.
Snapshot run_seeded(Instance *a, Instance *b, int workers, unsigned int seed)
{
	std::unique_ptr<PlausibleRoute> route(NewPath(a, b)());
	route->threads = workers;
	route->setSeed(seed);
	RouteView view;
	route->setResponder(&view);
	{
		Captured quiet;
		route->setup();
		RouteThread run;
		run.start(route.get());
		EXPECT_TRUE(view.waitFor("done", 600s));
	}
	Snapshot s{};
	for (const auto &e : route->motions().entries())
	{
		s.values.insert(s.values.end(), e.storage.wp.params.begin(), e.storage.wp.params.end());
		s.flips.push_back(e.storage.flip);
	}
	for (const auto &e : route->twists().entries())
	{
		s.values.push_back(e.storage.twist);
	}
	Scores sc = scores_of(*route);
	s.momentum = sc.momentum;
	s.clash = sc.clash;
	s.energy = sc.energy;
	return s;
}
}

// One seed gives one route, bit for bit, on one worker and on eight.
TEST(Routes, OneSeedGivesTheSameRouteOnAnyWorkerCount)
{
	RouteProject project("route_seed", 'A', ubiquitin_models);
	ASSERT_EQ(project.instances.size(), 2u);
	Instance *a = project.instances[0], *b = project.instances[1];
	const Snapshot first = run_seeded(a, b, 1, 7);
	bool moved = false;
	for (float v : first.values)
	{
		moved = moved || v != 0;
	}
	EXPECT_TRUE(moved) << "the optimiser bent no torsion's way";
	const std::vector<int> counts = Sanitized ? std::vector<int>{8}
	                                         : std::vector<int>{1, 8, 8};
	for (int workers : counts)
	{
		SCOPED_TRACE(workers);
		const Snapshot again = run_seeded(a, b, workers, 7);
		EXPECT_EQ(again.values, first.values);
		EXPECT_EQ(again.flips, first.flips);
		EXPECT_EQ(again.momentum, first.momentum);
		EXPECT_EQ(again.clash, first.clash);
		EXPECT_EQ(again.energy, first.energy);
	}
}

// A run asked to stop half way, or whose owner goes while it runs, ends
// its thread, which the owner joins before the route goes.
TEST(Routes, StoppedRunsEndTheirThreads)
{
	RouteProject project("route_stop", 'A', ubiquitin_models);
	ASSERT_EQ(project.instances.size(), 2u);
	for (bool ownerGoes : {false, true})
	{
		SCOPED_TRACE(ownerGoes ? "owner destroyed" : "stopped");
		std::unique_ptr<PlausibleRoute> route(NewPath(project.instances[0],
		                                              project.instances[1])());
		route->threads = 2;
		RouteView view;
		route->setResponder(&view);
		Captured quiet;
		route->setup();
		{
			RouteThread run;
			run.start(route.get());
			EXPECT_TRUE(view.waitFor("score", 60s));
			if (!ownerGoes)
			{
				run.stop();
				EXPECT_FALSE(run.running());
			}
		}
		EXPECT_FALSE(route->calculating());
		EXPECT_EQ(view.count("done"), 1);
		EXPECT_LT(route->jobLevel, 5) << "it ran to the end instead of stopping";
		EXPECT_FALSE(route->finishing()) << "a later run would stop at once";
	}
}

// A job that fails gives its sequence back and still delivers its result:
// more failures in a row than the route has sequences each reach the
// caller as an error, and the route scores again once the fault is gone.
TEST(Routes, FailedJobsGiveTheirSequencesBack)
{
	RouteProject project("route_fail", 'A', ubiquitin_models);
	ASSERT_EQ(project.instances.size(), 2u);
	std::unique_ptr<PlausibleRoute> route(NewPath(project.instances[0],
	                                              project.instances[1])());
	route->threads = 2;
	Captured quiet;
	route->setup();
	CoordManager *manager = route->resources.sequences->manager();
	const Coord::TorsionTransform working = manager->torsionTransform;
	const float before = route->submitJobAndRetrieve(0.5f, false);
	ASSERT_TRUE(std::isfinite(before));

	manager->torsionTransform = [](const Coord::Get &, const int &) -> float
	{
		throw std::runtime_error("torsion out of reach");
	};
	auto &idle = route->resources.sequences->pools[SequenceIdle];
	const size_t sequences = idle.queue.size();
	for (int i = 0; i < 2 * route->threads + 2; i++)
	{
		SCOPED_TRACE(i);
		try
		{
			route->submitJobAndRetrieve(0.5f, false);
			ADD_FAILURE() << "the failed job was taken for a score";
		}
		catch (const std::runtime_error &err)
		{
			EXPECT_EQ(std::string(err.what()), "torsion out of reach");
		}
		// Checked before the next job, which would wait for ever.
		std::lock_guard<std::mutex> lock(idle.phore.mutex);
		ASSERT_EQ(idle.queue.size(), sequences);
	}
	manager->torsionTransform = working;
	EXPECT_EQ(route->submitJobAndRetrieve(0.5f, false), before);
}
