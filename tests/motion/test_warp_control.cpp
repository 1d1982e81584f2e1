#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/utils/FileReader.h"
#include "motion/Target.h"
#include "motion/TorsionWarp.h"
#include "warp_fixtures.h"

namespace
{
// Instrumented, whole chains refine for minutes.
#ifdef KELVO_SANITIZED
constexpr bool WarpSanitized = true;
constexpr int PlannedResidues = 12;
constexpr int RebuiltResidues = 12;
#else
constexpr bool WarpSanitized = false;
constexpr int RebuiltResidues = 0;
constexpr int PlannedResidues = 20;
#endif

// Waits up to the limit for the condition, checking every 20 ms.
bool holds_within(std::chrono::seconds limit, const std::function<bool()> &done)
{
	auto end = std::chrono::steady_clock::now() + limit;
	while (!done())
	{
		if (std::chrono::steady_clock::now() > end)
		{
			return false;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return true;
}

size_t count_of(const std::string &text, const std::string &piece)
{
	size_t n = 0;
	for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
	{
		n++;
	}
	return n;
}

// One run of the control on a thread of the test's, stopped once the
// condition holds (never, when it is empty); what the run printed.
std::string run_control(WarpControl *control, const std::function<bool()> &stopWhen)
{
	testing::internal::CaptureStdout();
	std::thread run(WarpControl::start_run, control, true);
	if (stopWhen)
	{
		EXPECT_TRUE(holds_within(std::chrono::seconds(600), stopWhen));
		control->requestStop();
	}
	run.join();
	return testing::internal::GetCapturedStdout();
}
}

// A warp over a missing file rebuilds the reference itself at every point.
TEST(WarpControls, PentamerWarpWithoutFileRebuildsTheReferenceEverywhere)
{
	RefinedPentamer pentamer("missing", RebuiltResidues);
	Warp *warp = pentamer.warp("missing.json");
	warp->transplantTargets = false;
	std::vector<Atom *> atoms;
	for (Atom *a : warp->atoms())
	{
		if (a != nullptr)
		{
			atoms.push_back(a);
		}
	}
	ASSERT_GT(atoms.size(), RebuiltResidues > 0 ? 50u : 500u);
	std::vector<glm::vec3> first;
	for (const std::vector<float> &p : std::vector<std::vector<float>>{{0, 0}, {2, -1}, {-30, 45}})
	{
		warp->score({p}, true)();
		float moved = 0;
		for (size_t i = 0; i < atoms.size(); i++)
		{
			const glm::vec3 now = atoms[i]->derivedPosition();
			if (first.size() < atoms.size())
			{
				first.push_back(now);
			}
			moved = std::max(moved, glm::length(now - first[i]));
		}
		EXPECT_EQ(moved, 0.f) << p[0] << ", " << p[1];
	}
}

// The plan lowers the warp's score; a stopped run has saved itself every
// five jobs and at its stop, and the next run goes on where it stopped.
TEST(WarpControls, RefinementOfThePentamerSavesItselfAndLowersItsScore)
{
	RefinedPentamer pentamer("run", PlannedResidues);
	Warp *warp = pentamer.warp("missing.json");
	WarpControl *control = pentamer.control(warp);

	const std::string first = run_control(control, []() { return file_exists("backup.json"); });
	ASSERT_NE(first.find("Starting score: "), std::string::npos);
	const float starting = control->startingScore();
	ASSERT_GT(starting, 0.f);
	ASSERT_TRUE(file_exists("done.json"));
	const int stoppedAt = control->nextJob();
	const size_t jobs = control->jobList().size();
	ASSERT_GE(stoppedAt, 5);
	ASSERT_LT(stoppedAt, (int)jobs) << "the plan is longer than five jobs";
	EXPECT_NE(first.find("====== JOB 5 / " + std::to_string(jobs) + " ======"),
	          std::string::npos);

	// The coefficients saved at the stop score the same in a fresh warp.
	const float stopped = control->score(false);
	pentamer.reference->currentAtoms()->recalculate();
	Warp *again = pentamer.warp("done.json");
	WarpControl *reloaded = pentamer.control(again);
	EXPECT_NEAR(reloaded->score(false), stopped, 1e-6);

	// Instrumented, the rest of the plan takes longer than a test may.
	if (WarpSanitized)
	{
		return;
	}

	// The next run plans nothing and ends the plan.
	const std::string second = run_control(control, {});
	EXPECT_EQ(second.find("Job count: "), std::string::npos);
	EXPECT_EQ(count_of(first + second, "DOING: "), jobs);
	EXPECT_EQ(count_of(first + second, "====== JOB "), jobs / 5);
	EXPECT_TRUE(control->jobList().empty()) << "a finished plan is discarded";
	const float ended = control->score(false);
	std::cout << "Warp score of the pentamer: " << starting << " at the start, "
	          << stopped << " after " << stoppedAt << " jobs, " << ended
	          << " after all " << jobs << std::endl;
	EXPECT_LT(ended, starting);
	EXPECT_LT(ended, stopped);
}
