// drovenel's single-model refinement view: "Create" opens the earlier
// edition's own display on the model's atoms, each map handed out replaces
// the density shown, and leaving while it runs stops and joins it.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "../e2e/entity_steps.h"
#include "../refinement/synthetic_data.h"
#include "app/DrovWindow.h"
#include "core/entities/Model.h"
#include "core/entities/ModelManager.h"
#include "core/files/Environment.h"
#include "display/DisplayUnit.h"
#include "earlier/WatchRefinement.h"
#include "earlier/edition.h"
#include "kelvo_session.h"
#include "models_fixtures.h"
#include "scenes/SetupRefinement.h"

namespace
{
	// The session's model.pdb as a model of a new entity of its sequence.
	void refinedModel(e2e::Session &s, const std::string &letters, Model **out)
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
		ASSERT_TRUE(s.waitUntil([&] { return s.window()->progressBar() == nullptr; },
		                        60000));
		// Too short a chain for automodel to assign.
		if (model->polymers().empty())
		{
			populate(*model, {{"A", "ubiquitin"}});
		}
		ASSERT_FALSE(model->polymers().empty());
		*out = model;
	}
}

TEST(DrovenelRefinement, TheEarlierViewShowsEachMapAndStopsOnLeaving)
{
	install_earlier_edition();
	{
		std::string folder = e2e::freshFolder("drovenel_refinement");
		SyntheticData data = make_synthetic_data(std::string(KELVO_TEST_DATA_DIR) +
		    "/1ubi.pdb", folder, 2.0, 20.0, glm::dvec3(0.3, 0, 0.4), 46, 6);
		e2e::Session s({"load=model.pdb"}, {}, folder);
		Model *model = nullptr;
		refinedModel(s, data.letters, &model);
		if (HasFatalFailure()) return;
		model->setDataFile(data.mtz);
		Scene *opening = s.scene();

		(new SetupRefinement(opening, *model))->show();
		ASSERT_TRUE(s.waitForTitle("Refinement: model"));
		ASSERT_TRUE(s.press("create"));
		ASSERT_TRUE(s.waitUntil([&] {
			return dynamic_cast<earlier::WatchRefinement *>(s.scene()) != nullptr;
		}));
		earlier::WatchRefinement *watch =
		    dynamic_cast<earlier::WatchRefinement *>(s.scene());
		// The display loaded the model's own atoms, which it does not own.
		EXPECT_EQ(watch->atomGroup(), model->currentAtoms());
		ASSERT_NE(watch->unit(), nullptr);
		EXPECT_NE(watch->unit()->guiAtoms, nullptr);
		ASSERT_TRUE(s.waitForLine("Swapping map", 300000));
		ASSERT_TRUE(s.waitUntil([&] { return watch->mapsShown() >= 1; }));
		EXPECT_NE(watch->shownMap(), nullptr);

		const auto before = std::chrono::steady_clock::now();
		ASSERT_TRUE(s.press("back"));
		ASSERT_TRUE(s.waitForTitle("Refinement: model"));
		// Stopped at its next step and joined, long before its ten cycles.
#ifdef KELVO_SANITIZED
		(void)before;
#else
		EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(60));
#endif
		EXPECT_LT(s.linesWith("Swapping map").size(), 11u);
		ASSERT_TRUE(s.press("cancel"));
		ASSERT_TRUE(s.waitUntil([&] { return s.scene() == opening; }));
		quitProgram(s);
	}
	remove_earlier_edition();
}
