#include "core/utils/ChemotaxisEngine.h"
#include "core/utils/Engine.h"
#include "core/utils/RunsEngine.h"
#include "core/utils/SimplexEngine.h"
#include "optimiser_clients.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cfloat>
#include <stdexcept>
#include <thread>

namespace
{

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// An engine whose search is a fixed list of jobs, to watch the base alone.
class ScriptedEngine : public Engine
{
public:
	ScriptedEngine(RunsEngine *client, std::vector<std::vector<float> > jobs)
	: Engine(client), _script(jobs) {}

	void run() override
	{
		_runs++;
		for (const std::vector<float> &job : _script)
		{
			sendJob(job);
		}
		getResults();
	}

	const std::map<int, TicketScore> &tickets() const
	{
		return _tickets;
	}

	int _runs = 0;
	std::vector<std::vector<float> > _script;
};

// Hands back fixed scores for its tickets, plus whatever else is queued.
class ListClient : public RunsEngine
{
public:
	ListClient(int n, std::vector<double> scores) : _n(n), _list(scores) {}

	int parameterCount() override
	{
		return _n;
	}

	int sendJob(const std::vector<float> &values) override
	{
		_ticket++;
		_scores[_ticket] = _list[(_ticket - 1) % _list.size()];
		return _ticket;
	}

	void queue(int ticket, double score)
	{
		_scores[ticket] = score;
	}

	int ticket() const
	{
		return _ticket;
	}

	size_t pending() const
	{
		return _scores.size();
	}

	int _n;
	std::vector<double> _list;
};

double distance(const std::vector<double> &a, const std::vector<double> &b)
{
	double sum = 0;
	for (size_t i = 0; i < a.size(); i++)
	{
		sum += (a[i] - b[i]) * (a[i] - b[i]);
	}
	return sqrt(sum);
}

TEST(RunsEngine, DefaultResultsComeLowestTicketFirst)
{
	ListClient client(1, {0});
	int ticket = 99;
	EXPECT_EQ(client.getResult(&ticket), 0);
	EXPECT_EQ(ticket, -1);

	client.queue(7, 2.5);
	client.queue(3, 1.5);
	EXPECT_EQ(client.getResult(&ticket), 1.5f);
	EXPECT_EQ(ticket, 3);
	EXPECT_EQ(client.getResult(&ticket), 2.5f);
	EXPECT_EQ(ticket, 7);
	client.getResult(&ticket);
	EXPECT_EQ(ticket, -1);
}

TEST(Engine, BindingResetsTheClientsTickets)
{
	ListClient client(2, {1});
	client.sendJob({0, 0});
	client.sendJob({0, 0});
	ASSERT_EQ(client.ticket(), 2);

	ScriptedEngine engine(&client, {});
	EXPECT_EQ(client.ticket(), 0);
	EXPECT_EQ(client.pending(), 0u);
}

TEST(Engine, NoParametersIsReportedAndNothingRuns)
{
	ListClient client(0, {1});
	ScriptedEngine engine(&client, {{}});
	CaptureStdout();
	engine.start();
	EXPECT_EQ(GetCapturedStdout(), "No parameters\n");
	EXPECT_EQ(engine._runs, 0);
	EXPECT_EQ(client.ticket(), 0);
	EXPECT_FALSE(engine.improved());
}

TEST(Engine, EqualBestScoresGoToTheLowerTicket)
{
	ListClient client(1, {5, 2, 2, 3});
	ScriptedEngine engine(&client, {});
	engine.sendJob({0.f});
	engine.sendJob({1.f});
	engine.sendJob({2.f});
	engine.sendJob({3.f});
	engine.getResults();

	float score = 0;
	EXPECT_EQ(engine.findBestResult(&score), std::vector<float>{1.f});
	EXPECT_EQ(score, 2);
	EXPECT_EQ(engine.bestResult(), std::vector<float>{1.f});
	EXPECT_EQ(engine.bestScore(), 2);
}

TEST(Engine, NothingReceivedGivesNoBest)
{
	ListClient client(1, {5});
	ScriptedEngine engine(&client, {});
	engine.setVerbose(true);

	CaptureStdout();
	engine.getResults();
	EXPECT_EQ(GetCapturedStdout(), "");

	float score = 0;
	EXPECT_TRUE(engine.findBestResult(&score).empty());
	EXPECT_EQ(score, FLT_MAX);
	EXPECT_EQ(engine.bestScore(), FLT_MAX);
}

// A stray result under a ticket the engine never sent has no parameters;
// it must not wipe the best point.
TEST(Engine, ResultForUnsentTicketDoesNotLoseTheBestPoint)
{
	ListClient client(2, {4});
	ScriptedEngine engine(&client, {});
	engine.sendJob({0.5f, -1.f});
	client.queue(1000, -50);
	engine.getResults();

	EXPECT_EQ(engine.bestResult(), (std::vector<float>{0.5f, -1.f}));
	EXPECT_EQ(engine.bestScore(), 4);
	EXPECT_EQ(client.pending(), 0u);
}

TEST(Engine, CentralDifferenceGradientsInOneBatch)
{
	Objective plane = [](const std::vector<double> &x)
	{
		return 2 * x[0] + 3 * x[1];
	};
	BatchedClient client(plane, {0, 0});
	ScriptedEngine engine(&client, {});

	float x[2] = {0.3f, -0.7f};
	float grad[2] = {0, 0};
	engine.grabGradients(grad, x);

	EXPECT_NEAR(grad[0], 2, 1e-2);
	EXPECT_NEAR(grad[1], 3, 1e-2);
	EXPECT_EQ(client._jobs.size(), 4u);
	EXPECT_EQ(client._batches, std::vector<size_t>{4});
	EXPECT_NEAR(client._jobs[0][0], 0.3f - 0.001f, 1e-6);
	EXPECT_NEAR(client._jobs[1][0], 0.3f + 0.001f, 1e-6);
	EXPECT_EQ(client._jobs[2][0], 0.3f);
}

TEST(Engine, VerboseRunPrintsStartProgressEndAndBestPoint)
{
	Objective down = [](const std::vector<double> &x)
	{
		return 10 - 2 * (x[0] + x[1]);
	};
	FunctionClient client(down, {0, 0});
	ScriptedEngine engine(&client, {{1, 2}});
	engine.setVerbose(true);

	CaptureStdout();
	engine.start();
	std::string out = GetCapturedStdout();

	// One mark per collected result: the start point, the scripted job
	// (better) and the best point scored again at the end (not better).
	EXPECT_EQ(out, "+10 -> +. -> 4 (1, 2, )\n");
	EXPECT_TRUE(engine.improved());
	EXPECT_EQ(engine.startScore(), 10);
	EXPECT_EQ(engine.endScore(), 4);
	EXPECT_EQ(client._jobs.back(), (std::vector<float>{1, 2}));
}

TEST(Engine, RunWithinAMillionthOfTheStartIsNoImprovement)
{
	Objective flat = [](const std::vector<double> &x)
	{
		return 3 - 1e-7 * x[0];
	};
	FunctionClient client(flat, {0});
	ScriptedEngine engine(&client, {{1}});
	engine.start();
	EXPECT_FALSE(engine.improved());
}

TEST(Simplex, RefusesNonsensicalSettingsBeforeAnyJob)
{
	ListClient none(0, {1});
	SimplexEngine empty(&none);
	try
	{
		empty.run();
		ADD_FAILURE() << "no exception";
	}
	catch (const std::runtime_error &err)
	{
		EXPECT_STREQ(err.what(), "Nonsensical dimensions for SimplexEngine");
	}

	ListClient client(2, {1});
	SimplexEngine engine(&client);
	engine.setMaxJobs(0);
	try
	{
		engine.run();
		ADD_FAILURE() << "no exception";
	}
	catch (const std::runtime_error &err)
	{
		EXPECT_STREQ(err.what(), "Nonsensical maximum job count per vertex"
		             "for SimplexEngine");
	}
	EXPECT_EQ(client.ticket(), 0);
}

class NoJobClient : public RunsEngine
{
public:
	int parameterCount() override { return 2; }
	int sendJob(const std::vector<float> &) override
	{
		_calls++;
		return (_calls == 1) ? 0 : -1;
	}
	int _calls = 0;
};

TEST(Simplex, NegativeTicketMeansNoWorkingClient)
{
	NoJobClient client;
	SimplexEngine engine(&client);
	try
	{
		engine.run();
		ADD_FAILURE() << "no exception";
	}
	catch (const std::runtime_error &err)
	{
		EXPECT_STREQ(err.what(), "::sendJob has not been implemented  in "
		             "SimplexEngine superclass.");
	}
}

TEST(Simplex, StartingVerticesStepAlongParametersFromTheLast)
{
	FunctionClient client(shifted_quadratic({3, 3}), {0, 0});
	SimplexEngine engine(&client);
	engine.setStepSizes({0.5f, 2.0f});
	engine.setMaxRuns(0);
	engine.start();

	typedef std::vector<float> V;
	ASSERT_GE(client._jobs.size(), 5u);
	EXPECT_EQ(client._jobs[0], V({0, 0}));  // start() scores the origin
	EXPECT_EQ(client._jobs[1], V({0, 0}));  // run() does too
	EXPECT_EQ(client._jobs[2], V({0, 2.0f}));
	EXPECT_EQ(client._jobs[3], V({0.5f, 0}));
	EXPECT_EQ(client._jobs[4], V({0, 0}));
}

// f = (x - 3)^2 + (y - 3)^2 from the unit simplex: the first reflection
// (1, 1) beats the best vertex and the expansion (1.5, 1.5) beats that.
TEST(Simplex, ZeroMaxRunsMakesExactlyOneIteration)
{
	Objective bowl = [](const std::vector<double> &x)
	{
		return (x[0] - 3) * (x[0] - 3) + (x[1] - 3) * (x[1] - 3);
	};
	FunctionClient client(bowl, {0, 0});
	SimplexEngine engine(&client);
	engine.setMaxRuns(0);
	engine.start();

	typedef std::vector<float> V;
	// origin twice, three vertices, reflection, expansion, best twice.
	ASSERT_EQ(client._jobs.size(), 9u);
	EXPECT_EQ(client._jobs[5], V({1, 1}));
	EXPECT_EQ(client._jobs[6], V({1.5f, 1.5f}));
	EXPECT_EQ(client._jobs[7], V({1.5f, 1.5f}));
	EXPECT_EQ(engine.bestResult(), V({1.5f, 1.5f}));
	EXPECT_EQ(engine.bestScore(), 4.5f);
}

TEST(Simplex, StopBeforeStartStillScoresTheStartingSimplex)
{
	FunctionClient client(shifted_quadratic({0, 3}), {0, 0});
	SimplexEngine engine(&client);
	EXPECT_FALSE(engine.finish());
	EXPECT_TRUE(engine.finish());
	engine.start();

	typedef std::vector<float> V;
	EXPECT_EQ(client._jobs.size(), 7u);
	EXPECT_EQ(engine.bestResult(), V({0, 1}));
	EXPECT_EQ(engine.bestScore(), 8);
	EXPECT_EQ(client._jobs.back(), V({0, 1}));
}

// On a flat function every contraction fails; the tenth shrink ends the
// search whatever the cycle count says.
TEST(Simplex, TenFailedContractionsEndTheSearch)
{
	Objective flat = [](const std::vector<double> &) { return 1.0; };
	FunctionClient client(flat, {0, 0});
	SimplexEngine engine(&client);
	engine.setMaxRuns(500);
	engine.start();

	// 2 origin jobs, 3 vertices, 10 x (reflection, contraction, 3 shrink
	// jobs), the best point twice.
	EXPECT_EQ(client._jobs.size(), 2u + 3u + 50u + 2u);
	EXPECT_FALSE(engine.improved());
}

// A reflection exactly as good as the best vertex is kept instead of
// falling through to a contraction.
TEST(Simplex, ReflectionEqualToBestIsAccepted)
{
	// Vertices (0, 1) best, (1, 0) second-worst, (0, 0) worst; the
	// reflection (1, 1) scores as well as the best.
	Objective f = [](const std::vector<double> &x)
	{
		if (x[1] == 1 && (x[0] == 0 || x[0] == 1))
		{
			return 1.0;
		}
		return (x[0] == 1 && x[1] == 0) ? 3.0 : 5.0;
	};
	FunctionClient client(f, {0, 0});
	SimplexEngine engine(&client);
	engine.setMaxRuns(0);
	engine.start();

	typedef std::vector<float> V;
	// origin twice, vertices, the reflection (1, 1) taken, best twice.
	ASSERT_EQ(client._jobs.size(), 8u);
	EXPECT_EQ(client._jobs[5], V({1, 1}));
	bool kept = false;
	for (const SimplexEngine::TestPoint &p : engine.points())
	{
		kept |= (p.vec == V({1, 1}) && p.eval == 1);
	}
	EXPECT_TRUE(kept);
}

struct Problem
{
	const char *name;
	Objective f;
	std::vector<double> origin;
	std::vector<double> minimum;
};

std::vector<Problem> problems()
{
	std::vector<Problem> list;
	list.push_back({"rosenbrock 2", rosenbrock, {-1.2, 1}, {1, 1}});
	list.push_back({"rosenbrock 10", rosenbrock, std::vector<double>(10, 0),
	                std::vector<double>(10, 1)});
	std::vector<double> centre = {1.5, -2, 0.25, 4, -0.75};
	list.push_back({"shifted quadratic 5", shifted_quadratic(centre),
	                std::vector<double>(5, 0), centre});
	return list;
}

// Restarted from its last best point, as the system's clients do, the
// simplex reaches the minimum of each problem.
TEST(Simplex, MinimisesStandardFunctions)
{
	for (const Problem &p : problems())
	{
		FunctionClient client(p.f, p.origin);
		double start = p.f(p.origin);
		float best = FLT_MAX;
		for (int restart = 0; restart < 10; restart++)
		{
			SimplexEngine engine(&client);
			engine.setStepSize(0.5);
			engine.setMaxRuns(2000);
			engine.start();
			best = engine.bestScore();
			// The client's last evaluation is the best point.
			EXPECT_EQ(client._jobs.back(), engine.bestResult()) << p.name;
			EXPECT_LE(best, start) << p.name;
			client.moveOrigin(engine.bestResult());
			if (!engine.improved())
			{
				break;
			}
		}

		EXPECT_LT(best, 1e-8) << p.name;
		EXPECT_LT(distance(client.position(), p.minimum), 1e-3) << p.name;
	}
}

TEST(Simplex, StartingSimplexAndShrinksGoOutAsBatches)
{
	std::vector<double> centre = {1, -2, 3};
	BatchedClient client(shifted_quadratic(centre), {0, 0, 0});
	SimplexEngine engine(&client);
	engine.setMaxRuns(400);
	engine.start();

	EXPECT_EQ(client._batches[2], 4u);  // after two single origin jobs
	size_t largest = 0;
	for (size_t b : client._batches)
	{
		EXPECT_TRUE(b == 1 || b == 4) << b;
		largest = std::max(largest, b);
	}
	EXPECT_EQ(largest, 4u);
	EXPECT_LT(engine.bestScore(), 1e-6);
	EXPECT_LT(distance(client.position(engine.bestResult()), centre), 1e-3);
}

// Another thread stops a search that would otherwise take thousands of
// jobs: the client pauses at job 300 until the stop has been asked for. The
// iteration in progress finishes, the best point is kept and scored last.
TEST(Simplex, StopFromAnotherThreadKeepsTheBestPoint)
{
	std::atomic<int> calls{0};
	std::atomic<bool> reached{false}, asked{false};
	Objective paused = [&](const std::vector<double> &x)
	{
		if (++calls == 300)
		{
			reached = true;
			auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
			while (!asked && std::chrono::steady_clock::now() < until)
			{
				std::this_thread::yield();
			}
		}
		return rosenbrock(x);
	};

	FunctionClient client(paused, std::vector<double>(10, 0));
	SimplexEngine engine(&client);
	engine.setMaxRuns(100000000);

	bool wasStopped = true;
	std::thread stopper([&]()
	{
		auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (!reached && std::chrono::steady_clock::now() < until)
		{
			std::this_thread::yield();
		}
		wasStopped = engine.finish();
		asked = true;
	});

	engine.start();
	stopper.join();

	EXPECT_FALSE(wasStopped);
	// At most one more iteration (reflection and a shrink), then the best
	// point twice.
	EXPECT_LE(client.jobCount(), 300u + 2 + 11 + 2);
	EXPECT_TRUE(engine.improved());
	EXPECT_LT(engine.bestScore(), 9);
	EXPECT_EQ(client._jobs.back(), engine.bestResult());
	EXPECT_FLOAT_EQ(client.score(engine.bestResult()), engine.bestScore());
}

class CountingSimplex : public SimplexEngine
{
public:
	using SimplexEngine::SimplexEngine;
	void run() override
	{
		_runs++;
		SimplexEngine::run();
	}
	int _runs = 0;
};

TEST(Simplex, OneParameterClient)
{
	FunctionClient client(shifted_quadratic({-2.5}), {0});
	CountingSimplex engine(&client);
	engine.start();
	EXPECT_EQ(engine._runs, 1);
	EXPECT_NEAR(engine.bestResult()[0], -2.5, 1e-3);

	ListClient none(0, {1});
	CountingSimplex empty(&none);
	CaptureStdout();
	empty.start();
	EXPECT_EQ(GetCapturedStdout(), "No parameters\n");
	EXPECT_EQ(empty._runs, 0);
}

// Runs of the run-and-tumble optimiser print a line per tumble; keep them
// out of the test log and count them.
std::string quietly(const std::function<void()> &f)
{
	CaptureStdout();
	f();
	return GetCapturedStdout();
}

size_t lines(const std::string &s)
{
	return std::count(s.begin(), s.end(), '\n');
}

TEST(Chemotaxis, EveryTumbleSendsOneBatchOfTenPerParameter)
{
	for (int n : {2, 3, 8})
	{
		BatchedClient client(shifted_quadratic(std::vector<double>(n, 2)),
		                     std::vector<double>(n, 0));
		ChemotaxisEngine engine(&client);
		engine.setMaxRuns(3);
		quietly([&]() { engine.start(); });

		EXPECT_EQ(engine.directionCount(), 10u * n);
		ASSERT_GE(client._batches.size(), 2u);
		EXPECT_EQ(client._batches[1], 10u * n) << n;
		for (size_t b : client._batches)
		{
			EXPECT_TRUE(b == 1 || b == 10u * n) << "n " << n << " batch " << b;
		}
	}
}

// With no improvement ever, the first cycle tumbles at 1, 0.5, ... 1/64
// and ends at 1/128; each later cycle tumbles once and halves again.
TEST(Chemotaxis, FailedTumblesHalveTheStep)
{
	Objective flat = [](const std::vector<double> &) { return 2.0; };
	FunctionClient client(flat, {0, 0, 0});
	ChemotaxisEngine engine(&client);
	engine.setMaxRuns(1);
	std::string out = quietly([&]() { engine.start(); });
	EXPECT_EQ(lines(out), 7u);
	EXPECT_EQ(engine.stepSize(), 0.0078125f);
	EXPECT_EQ(out.substr(0, 2), "2\n");
	// origin, 7 tumbles of 30, best point twice
	EXPECT_EQ(client._jobs.size(), 1u + 7 * 30 + 2);

	FunctionClient again(flat, {0, 0, 0});
	ChemotaxisEngine three(&again);
	three.setMaxRuns(3);
	out = quietly([&]() { three.start(); });
	EXPECT_EQ(lines(out), 9u);
	EXPECT_EQ(three.stepSize(), 0.0078125f / 4);
	EXPECT_FALSE(three.improved());
}

TEST(Chemotaxis, SuccessRestoresTheStepOfTheCycle)
{
	FunctionClient client(shifted_quadratic({20, 20, 20}), {0, 0, 0});
	ChemotaxisEngine engine(&client);
	engine.setStepSize(0.5);
	engine.setMaxRuns(4);
	std::string out = quietly([&]() { engine.start(); });
	EXPECT_EQ(lines(out), 4u);
	EXPECT_EQ(engine.stepSize(), 0.5f);
	EXPECT_TRUE(engine.improved());
}

TEST(Chemotaxis, MinimisesStandardFunctions)
{
	struct Target { double score; double distance; int runs; };
	const Target targets[] = {{1e-8, 1e-3, 1}, {0.05, 0.5, 6}, {1e-6, 1e-2, 1}};

	std::vector<Problem> list = problems();
	for (size_t i = 0; i < list.size(); i++)
	{
		const Problem &p = list[i];
		FunctionClient client(p.f, p.origin);
		float previous = FLT_MAX;
		for (int run = 0; run < targets[i].runs; run++)
		{
			ChemotaxisEngine engine(&client);
			quietly([&]() { engine.start(); });
			EXPECT_LT(engine.bestScore(), previous) << p.name;
			previous = engine.bestScore();
			EXPECT_EQ(client._jobs.back(), engine.bestResult()) << p.name;
			client.moveOrigin(engine.bestResult());
		}

		EXPECT_LT(previous, targets[i].score) << p.name;
		EXPECT_LT(distance(client.position(), p.minimum),
		          targets[i].distance) << p.name;
	}
}

// Two parameters: the minimum lies below the first sample's half circle,
// which the optimiser must still reach.
TEST(Chemotaxis, TwoParametersSearchTheWholePlane)
{
	std::vector<double> centre = {-1.5, -2.5};
	FunctionClient client(shifted_quadratic(centre), {0, 0});
	ChemotaxisEngine engine(&client);
	quietly([&]() { engine.start(); });
	EXPECT_LT(distance(client.position(engine.bestResult()), centre), 1e-2);
}

TEST(Chemotaxis, OneAndZeroParameterClients)
{
	FunctionClient one(shifted_quadratic({-3.25}), {0});
	ChemotaxisEngine engine(&one);
	engine.setMaxRuns(100);
	quietly([&]() { engine.start(); });
	EXPECT_EQ(engine.directionCount(), 2u);
	EXPECT_NEAR(engine.bestResult()[0], -3.25, 1e-2);

	ListClient none(0, {1});
	ChemotaxisEngine empty(&none);
	EXPECT_EQ(quietly([&]() { empty.start(); }), "No parameters\n");
	EXPECT_EQ(none.ticket(), 0);
}

}
