// The model road from the main menu: a new model's form refuses a missing
// name, file or a repeated name; its file choosers list only coordinate
// or only reflection files, also after a refresh; a created model is
// listed, edited with its metadata, and shown by its eye with the density
// of its data; a data file that cannot be read leaves no display and no
// load behind.
#include <gtest/gtest.h>

#include "../refinement/synthetic_data.h"
#include "core/entities/Model.h"
#include "core/entities/ModelManager.h"
#include "core/files/Environment.h"
#include "display/Display.h"
#include "display/DisplayUnit.h"
#include "entity_steps.h"
#include "kelvo_session.h"
#include "project_steps.h"

namespace
{
	void chooseFile(e2e::Session &s, const std::string &chooser,
	                const std::vector<std::string> &listed,
	                const std::string &file)
	{
		ASSERT_TRUE(s.press(chooser));
		ASSERT_TRUE(s.waitForTitle("Kelvo file system"));
		EXPECT_EQ(fileLines(s), listed) << chooser;
		ASSERT_TRUE(s.press("file_" + file));
		ASSERT_TRUE(s.waitForTitle("Model menu - "));
	}
}

TEST(ModelRoad, MakesAModelFromItsFilesAndShowsItWithItsDensity)
{
	std::string folder = e2e::freshFolder("model_road");
	make_synthetic_data(std::string(KELVO_TEST_DATA_DIR) + "/1ubi.pdb", folder,
	                    3.0, 20.0, glm::dvec3(0), 5);
	writeFile(folder + "/meta.csv", "model,resolution,title\n"
	                                "ubq,1.8,Ubiquitin at rest\n");
	e2e::Session s({"load=1ubi.pdb,data.mtz,meta.csv", "add=meta.csv"},
	               {"1ubi.pdb"}, folder);
	ASSERT_TRUE(s.waitForLine("Found file: meta.csv"));
	ModelManager *models = Environment::environment().modelManager();

	ASSERT_TRUE(s.press("models"));
	ASSERT_TRUE(s.waitForTitle("Model menu"));
	EXPECT_TRUE(s.showsText("Add model..."));
	EXPECT_EQ(s.button("tools"), nullptr) << "no entity yet";
	ASSERT_TRUE(s.press("add"));
	ASSERT_TRUE(s.waitForTitle("Model menu - Add model"));
	EXPECT_TRUE(s.showsText("Initialising file:"));
	EXPECT_EQ(s.buttons("metadata").size(), 0u);

	ASSERT_TRUE(s.press("create"));
	ASSERT_TRUE(s.waitForDialog("Model has no name"));
	closeMessage(s);
	ASSERT_TRUE(s.press("chain_assignment"));
	ASSERT_TRUE(s.waitForDialog("File not yet specified"));
	closeMessage(s);
	nameEntity(s, "ubq");
	ASSERT_TRUE(s.waitForLine("Name: ubq"));
	ASSERT_TRUE(s.press("create"));
	ASSERT_TRUE(s.waitForDialog("Model has no initial file"));
	closeMessage(s);

	// Each chooser lists its kind only, also after the folder is rescanned.
	ASSERT_TRUE(s.press("choose_initial_file"));
	ASSERT_TRUE(s.waitForTitle("Kelvo file system"));
	EXPECT_EQ(fileLines(s), std::vector<std::string>{"1ubi.pdb"});
	ASSERT_TRUE(s.press("refresh"));
	ASSERT_TRUE(s.waitForTag("file_model.pdb"));
	EXPECT_EQ(s.button("file_meta.csv"), nullptr);
	EXPECT_EQ(s.button("file_data.mtz"), nullptr);
	ASSERT_TRUE(s.press("file_1ubi.pdb"));
	ASSERT_TRUE(s.waitForTitle("Model menu - Add model"));
	EXPECT_TRUE(s.showsText("1ubi.pdb"));
	EXPECT_TRUE(s.showsText("ubq")) << "the typed name stays";
	chooseFile(s, "choose_data_file", {"data.mtz"}, "data.mtz");
	EXPECT_TRUE(s.showsText("data.mtz"));

	ASSERT_TRUE(s.press("create"));
	ASSERT_TRUE(s.waitForTitle("Model menu"));
	ASSERT_TRUE(s.waitForTag("model_ubq"));
	ASSERT_NE(models->model("ubq"), nullptr);
	EXPECT_EQ(models->model("ubq")->dataFile(), "data.mtz");

	// The same name again is refused, whatever its case.
	ASSERT_TRUE(s.press("add"));
	nameEntity(s, "ubq");
	chooseFile(s, "choose_initial_file", {"reference.pdb", "model.pdb", "1ubi.pdb"},
	           "model.pdb");
	ASSERT_TRUE(s.press("create"));
	ASSERT_TRUE(s.waitForDialog("Model with same name exists"));
	closeMessage(s);
	ASSERT_TRUE(s.press("cancel"));
	ASSERT_TRUE(s.waitForTitle("Model menu"));
	EXPECT_EQ(models->objectCount(), 1u);

	// A stored model's form: its title from the metadata, no "Create",
	// its metadata listed with numbers marked.
	ASSERT_TRUE(s.press("model_ubq"));
	ASSERT_TRUE(s.waitForTitle("Model menu - edit model"));
	EXPECT_TRUE(s.showsText("Ubiquitin at rest"));
	EXPECT_EQ(s.button("create"), nullptr);
	EXPECT_EQ(s.button("choose_initial_file"), nullptr) << "the file stays";
	ASSERT_TRUE(s.press("metadata"));
	ASSERT_TRUE(s.waitForTitle("Metadata for ubq"));
	EXPECT_TRUE(s.showsText("resolution (#)"));
	EXPECT_TRUE(s.showsText("title"));
	EXPECT_FALSE(s.showsText("title (#)"));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Model menu"));

	// The eye: atoms and the density of the model's data.
	ASSERT_TRUE(s.press("refine_ubq"));
	ASSERT_TRUE(s.waitForLine("Refine model"));
	Display *display = nullptr;
	ASSERT_TRUE(s.waitUntil([&] {
		display = dynamic_cast<Display *>(s.scene());
		return display != nullptr;
	}, 30000));
	ASSERT_EQ(display->units().size(), 1u);
	EXPECT_NE(display->units()[0]->map, nullptr);
	EXPECT_NE(display->units()[0]->guiDensity, nullptr);
	EXPECT_EQ(models->model("ubq")->loadCount(), 1);
	s.runFor(500);
	EXPECT_GT(bluePixels(s, folder + "/eye.png"), 50);
	EXPECT_GT(densityPixels(s, folder + "/eye.png"), 200);
	EXPECT_NE(s.button("recalculate"), nullptr);
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Model menu"));
	ASSERT_TRUE(s.waitUntil([&] { return models->model("ubq")->loadCount() == 0; }));

	// Data that can no longer be read: a message, no display, no load.
	writeFile(folder + "/data.mtz", "not an mtz file at all");
	ASSERT_TRUE(s.press("refine_ubq"));
	ASSERT_TRUE(s.waitUntil([&] { return s.dialog() != nullptr; }));
	EXPECT_FALSE(s.dialogText().empty());
	EXPECT_EQ(dynamic_cast<Display *>(s.scene()), nullptr);
	EXPECT_EQ(models->model("ubq")->loadCount(), 0);
	closeMessage(s);
	EXPECT_EQ(s.title(), "Model menu");
	quitProgram(s);
}
