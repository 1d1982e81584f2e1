// The single-model refinement scenes in the real window: the set-up page
// names the model and its data file, refuses a model without one, and
// "Create" opens the watching scene, whose density is replaced at every
// map update; leaving while the refinement runs stops and joins it.
#include "../e2e/entity_steps.h"
#include "../refinement/synthetic_data.h"
#include "../core/entities/models_fixtures.h"

#include "app/DrovWindow.h"
#include "core/entities/Model.h"
#include "core/entities/ModelManager.h"
#include "core/files/Environment.h"
#include "scenes/SetupRefinement.h"
#include "scenes/WatchRefinement.h"

#include <chrono>

namespace
{
// The model of the session's model.pdb, assigned to a new entity of its
// sequence through the entity list and the tools button.
void make_model(e2e::Session &s, const std::string &letters, Model **out)
{
	ASSERT_TRUE(s.waitForLine("Found file: model.pdb"));
	ASSERT_TRUE(s.press("entities"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));
	makeEntity(s, letters, "ubiquitin");
	ASSERT_TRUE(s.press("tools"));
	ASSERT_TRUE(s.press("automodel"));
	Model *model = nullptr;
	ASSERT_TRUE(s.waitUntil([&] {
		model = Environment::environment().modelManager()->model("model");
		return model != nullptr;
	}, 60000));
	ASSERT_TRUE(s.waitUntil([&] { return s.window()->progressBar() == nullptr; }, 60000));
	// Too short a chain for automodel to assign: its polymer is made here.
	if (model->polymers().empty())
	{
		populate(*model, {{"A", "ubiquitin"}});
	}
	ASSERT_FALSE(model->polymers().empty());
	*out = model;
}

// The first residues of ubiquitin, moved by 0.5 A, with their synthetic
// data, in the folder.
SyntheticData make_data(const std::string &folder)
{
	return make_synthetic_data(std::string(KELVO_TEST_DATA_DIR) + "/1ubi.pdb", folder, 2.0,
	                           20.0, glm::dvec3(0.3, 0, 0.4), 46, 6);
}

SetupRefinement *openSetup(e2e::Session &s, Model *model)
{
	SetupRefinement *setup = new SetupRefinement(s.scene(), *model);
	setup->show();
	EXPECT_TRUE(s.waitForTitle("Refinement: model"));
	return setup;
}
}

TEST(RefinementScenes, SetupNamesTheDataAndTheWatchSwapsElevenMaps)
{
	std::string folder = e2e::freshFolder("refinement_scenes");
	SyntheticData data = make_data(folder);
	e2e::Session s({"load=model.pdb"}, {}, folder);
	Model *model = nullptr;
	make_model(s, data.letters, &model);
	if (HasFatalFailure()) return;
	Scene *opening = s.scene();

	// Without a data file nothing starts.
	openSetup(s, model);
	EXPECT_TRUE(s.showsText("Data file:"));
	EXPECT_TRUE(s.showsText("(not assigned)"));
	ASSERT_TRUE(s.press("create"));
	ASSERT_TRUE(s.waitForDialog("No data file provided by Model."));
	closeMessage(s);
	EXPECT_TRUE(s.title().find("Refinement: model") != std::string::npos);
	ASSERT_TRUE(s.press("cancel"));
	ASSERT_TRUE(s.waitUntil([&] { return s.scene() == opening; }));

	// With one, "Create" opens the watching scene, which shows every map.
	model->setDataFile(data.mtz);
	openSetup(s, model);
	EXPECT_TRUE(s.showsText(data.mtz));
	ASSERT_TRUE(s.press("create"));
	ASSERT_TRUE(s.waitUntil([&] { return dynamic_cast<WatchRefinement *>(s.scene()); }));
	WatchRefinement *watch = dynamic_cast<WatchRefinement *>(s.scene());
#ifdef KELVO_SANITIZED
	// Instrumented, eleven cycles take longer than a test may: the first
	// maps show each one swapped in, and going back stops the rest.
	const size_t maps = 2;
#else
	const size_t maps = 11;
#endif
	ASSERT_TRUE(s.waitUntil([&] { return s.linesWith("Swapping map").size() >= maps; }, 500000))
	    << s.linesWith("Swapping map").size();
	ASSERT_TRUE(s.waitUntil([&] { return !s.linesWith("Overall R factor").empty(); }));
	if (maps == 11)
	{
		s.runFor(300);
		EXPECT_EQ(s.linesWith("Swapping map").size(), 11u);
		EXPECT_EQ(s.linesWith("Overall R factor").size(), 11u);
		EXPECT_EQ(watch->mapsShown(), 11);
	}
	EXPECT_TRUE(s.waitUntil([&] { return watch->mapsShown() >= (int)maps; }));
	EXPECT_NE(watch->shownMap(), nullptr);

	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Refinement: model"));
	ASSERT_TRUE(s.press("cancel"));
	ASSERT_TRUE(s.waitUntil([&] { return s.scene() == opening; }));
	quitProgram(s);
}

TEST(RefinementScenes, LeavingWhileItRunsStopsTheRefinement)
{
	std::string folder = e2e::freshFolder("refinement_leave");
	SyntheticData data = make_data(folder);
	e2e::Session s({"load=model.pdb"}, {}, folder);
	Model *model = nullptr;
	make_model(s, data.letters, &model);
	if (HasFatalFailure()) return;
	model->setDataFile(data.mtz);
	Scene *opening = s.scene();

	openSetup(s, model);
	ASSERT_TRUE(s.press("create"));
	ASSERT_TRUE(s.waitForLine("Swapping map", 120000));
	const auto before = std::chrono::steady_clock::now();
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Refinement: model"));
	// The thread was stopped at its next step and joined, long before its
	// ten cycles could have ended.
	EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(60));
	EXPECT_LT(s.linesWith("Swapping map").size(), 11u);
	ASSERT_TRUE(s.press("cancel"));
	ASSERT_TRUE(s.waitUntil([&] { return s.scene() == opening; }));
	quitProgram(s);
}
