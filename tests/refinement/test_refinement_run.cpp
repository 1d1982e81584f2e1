// A whole refinement run of a short piece of ubiquitin against its own
// synthetic data: every cycle's lines, maps and file, in every build.
#include "refinement_runs.h"

#include "core/atoms/Atom.h"
#include "core/engine/Result.h"
#include "refinement/Unit.h"

#include <chrono>
#include <thread>

TEST(RefinementRun, ShortChainRunsElevenMapUpdatesAndImproves)
{
#ifdef KELVO_SANITIZED
	// The plain build runs it whole; the stopped and single-cycle runs take
	// the same code through the sanitizers.
	GTEST_SKIP() << "eleven map updates take too long under the sanitizers";
#endif
	RunFigures f = run_refinement({"1ubi.pdb", "ubiquitin", 2.0, 12});
	expect_whole_run(f);
	EXPECT_LT(f.r.back(), f.r.front());
	EXPECT_LT(f.rmsdAfter, f.rmsdBefore);
}

// A run stopped from another thread once its first cycle is done ends
// after the step in progress, still saying it is done.
TEST(RefinementRun, StopFromAnotherThreadEndsTheRunEarly)
{
	WorkingFolder folder("refine_stop");
	const std::string here = folder.path + "/inner";
	SyntheticData data = make_synthetic_data(data_file("1ubi.pdb"), here, 2.0, 20.0,
	                                         glm::dvec3(0.3, 0, 0.4), 46, 8);
	EntityRegistry entities;
	entities.add("ubiquitin", data.letters);
	Model model = Model::autoModel(data.model);
	populate(model, {{data.chain, "ubiquitin"}});
	model.setDataFile(data.mtz);
	Model *m = &model;
	const std::string name = model.name();
	Model::setLookup([m, name](const std::string &n) { return n == name ? m : nullptr; });
	{
		Refinement refinement;
		MapKeeper keeper;
		refinement.setResponder(&keeper);
		refinement.setModel(&model);
		refinement.loadDiffraction(data.mtz);
		refinement.setup();
		testing::internal::CaptureStdout();
		std::thread thread(Refinement::run, &refinement);
		const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(8);
		while (refinement.mapUpdates() < 2 && std::chrono::steady_clock::now() < limit)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		refinement.stop();
		thread.join();
		const std::string text = testing::internal::GetCapturedStdout();
		EXPECT_GE(refinement.mapUpdates(), 2);
		EXPECT_LT(refinement.mapUpdates(), 11);
		EXPECT_EQ(keeper.done, 1);
		EXPECT_TRUE(keeper.errors.empty());
		EXPECT_EQ((int)keeper.kept.size(), refinement.mapUpdates());
		EXPECT_NE(text.find("Parameters: "), std::string::npos);
	}
	Model::setLookup(nullptr);
}

// After a cycle the model holds the mean positions of the map whose R
// factor was printed (the search's best parameters), not those of the
// search's last trial: that is the model a user saves and judges.
TEST(RefinementRun, ModelAfterACycleHoldsThePositionsOfTheScoredMap)
{
	WorkingFolder folder("refine_positions");
	const std::string here = folder.path + "/inner";
	SyntheticData data = make_synthetic_data(data_file("1ubi.pdb"), here, 2.0, 20.0,
	                                         glm::dvec3(0.3, 0, 0.4), 46, 8);
	EntityRegistry entities;
	entities.add("ubiquitin", data.letters);
	Model model = Model::autoModel(data.model);
	populate(model, {{data.chain, "ubiquitin"}});
	model.setDataFile(data.mtz);
	Model *m = &model;
	const std::string name = model.name();
	Model::setLookup([m, name](const std::string &n) { return n == name ? m : nullptr; });
	{
		Refinement refinement;
		refinement.setModel(&model);
		refinement.loadDiffraction(data.mtz);
		refinement.setup();
		testing::internal::CaptureStdout();
		refinement.updateMap();
		refinement.play();
		testing::internal::GetCapturedStdout();

		Unit *unit = refinement.infos().front().unit;
		ASSERT_NE(unit, nullptr);
		unit->prepareResources();
		Result *r = unit->submitJobAndRetrieve({});
		ASSERT_NE(r, nullptr);
		float worst = 0, worstSample = 0;
		int atoms = 0, wholeClouds = 0, repeats = 0;
		const size_t samples = unit->samplerPtr()->pointCount();
		for (auto &entry : r->atomPositions)
		{
			const WithPos &wp = entry.second;
			if (wp.samples.empty()) continue;
			const glm::vec3 mean = wp.ave / (float)wp.samples.size();
			worst = std::max(worst, glm::length(entry.first->derivedPosition() - mean));
			atoms++;
			// Every run of samples is gathered, each with samples of its own,
			// and the model keeps the cloud its written file describes.
			wholeClouds += (wp.samples.size() == samples) ? 1 : 0;
			for (size_t i = 0; i + samples / 4 < wp.samples.size(); i++)
			{
				repeats += glm::length(wp.samples[i] - wp.samples[i + samples / 4]) < 1e-6f;
			}
			const std::vector<glm::vec3> &kept = entry.first->derivedSamples();
			for (size_t i = 0; i < kept.size() && i < wp.samples.size(); i++)
			{
				worstSample = std::max(worstSample, glm::length(kept[i] - wp.samples[i]));
			}
			wholeClouds -= (kept.size() == wp.samples.size()) ? 0 : 1;
		}
		r->destroy();
		EXPECT_GT(atoms, 50);
		EXPECT_LT(worst, 1e-3f);
		EXPECT_EQ(wholeClouds, atoms);
		EXPECT_EQ(repeats, 0);
		EXPECT_LT(worstSample, 1e-3f);
	}
	Model::setLookup(nullptr);
}
