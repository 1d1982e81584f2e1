// The file list from the main menu: the files loaded on the command line
// with the icons of what they hold, a coordinate file opened in 3-D, a
// CSV table opened as metadata, a file of no known kind refused, and a
// refresh that finds a model's file gone and purges it on "Yes".
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "core/entities/Model.h"
#include "core/entities/ModelManager.h"
#include "core/files/Environment.h"
#include "core/files/FileManager.h"
#include "display/Display.h"
#include "entity_steps.h"
#include "kelvo_session.h"
#include "project_steps.h"

TEST(FileList, ListsFilesWithTheirIconsAndOpensThemByKind)
{
	std::string folder = e2e::freshFolder("file_list");
	writeFile(folder + "/meta.csv", "model,resolution,title\n"
	                                "1ubi,1.8,Ubiquitin\n"
	                                "1a8o,1.7,Capsid\n");
	writeFile(folder + "/notes.txt", "not data\n");
	e2e::Session s({"load=1ubi.pdb,1a8o.cif,meta.csv"},
	               {"1ubi.pdb", "1a8o.cif"}, folder);
	ASSERT_TRUE(s.waitForLine("Found file: meta.csv"));

	ASSERT_TRUE(s.press("files"));
	ASSERT_TRUE(s.waitForTitle("Kelvo file system"));
	EXPECT_NE(s.button("refresh"), nullptr);
	// Latest first; icons follow once each file has been looked at.
	EXPECT_EQ(fileLines(s), (std::vector<std::string>{
	    "meta.csv", "1a8o.cif", "1ubi.pdb"}));
	ASSERT_TRUE(s.waitUntil([&] {
		return fileIcons(s)["1ubi.pdb"].count("has macromolecule atoms") &&
		       fileIcons(s)["1a8o.cif"].count("has macromolecule atoms") &&
		       fileIcons(s)["meta.csv"].count("metadata information");
	})) << ::testing::PrintToString(fileIcons(s));
	EXPECT_EQ(fileIcons(s)["meta.csv"], std::set<std::string>{"metadata information"});
	EXPECT_TRUE(fileIcons(s)["1ubi.pdb"].count("has unit cell"));
	EXPECT_TRUE(s.showsText("1ubi.pdb"));

	// The PDB file opens in 3-D with its atoms drawn.
	ASSERT_TRUE(s.press("file_1ubi.pdb"));
	ASSERT_TRUE(s.waitUntil([&] {
		return dynamic_cast<Display *>(s.scene()) != nullptr;
	}));
	s.runFor(300);
	EXPECT_GT(bluePixels(s, folder + "/display.png"), 50) << "no nitrogen drawn";
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Kelvo file system"));

	// The CSV table opens as a metadata summary of its own.
	ASSERT_TRUE(s.press("file_meta.csv"));
	ASSERT_TRUE(s.waitForTitle("Metadata summary - meta.csv"));
	EXPECT_NE(s.button("add"), nullptr);
	EXPECT_TRUE(s.showsText("View 3 categories"));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Kelvo file system"));

	// A refresh lists the rest of the folder; a text file is no data.
	ASSERT_TRUE(s.press("refresh"));
	ASSERT_TRUE(s.waitForTag("file_notes.txt"));
	EXPECT_EQ(s.dialog(), nullptr) << "no model uses a missing file";
	ASSERT_TRUE(s.press("file_notes.txt"));
	ASSERT_TRUE(s.waitForDialog("File is not of known type"));
	closeMessage(s);
	EXPECT_EQ(s.title(), "Kelvo file system");
	quitProgram(s);
}

TEST(FileList, ARefreshOffersToPurgeModelsWhoseFilesHaveGone)
{
	std::string folder = e2e::freshFolder("file_purge");
	std::system(("cp " + std::string(KELVO_TEST_DATA_DIR) + "/1ubi.pdb " +
	             folder + "/gone.pdb").c_str());
	e2e::Session s({"load=1ubi.pdb,gone.pdb"}, {"1ubi.pdb"}, folder);
	ASSERT_TRUE(s.waitForLine("Found file: gone.pdb"));
	ModelManager *models = Environment::environment().modelManager();
	Model made;
	made.setFilename("gone.pdb");
	models->insertIfUnique(made);
	ASSERT_NE(models->model("gone"), nullptr);
	std::remove((folder + "/gone.pdb").c_str());

	ASSERT_TRUE(s.press("files"));
	ASSERT_TRUE(s.waitForTitle("Kelvo file system"));
	const std::string question = "1 non-existent files were found \nwhich are "
	                             "used in existing models.\nPurge models and "
	                             "filenames?";
	// "No" keeps the model and its file's line.
	ASSERT_TRUE(s.press("refresh"));
	ASSERT_TRUE(s.waitForDialog(question));
	ASSERT_TRUE(s.press("no"));
	EXPECT_NE(models->model("gone"), nullptr);
	EXPECT_NE(s.button("file_gone.pdb"), nullptr);

	ASSERT_TRUE(s.press("refresh"));
	ASSERT_TRUE(s.waitForDialog(question));
	ASSERT_TRUE(s.press("yes"));
	ASSERT_TRUE(s.waitUntil([&] { return s.button("file_gone.pdb") == nullptr; }));
	EXPECT_EQ(models->model("gone"), nullptr);
	EXPECT_NE(s.button("file_1ubi.pdb"), nullptr);
	quitProgram(s);
}
