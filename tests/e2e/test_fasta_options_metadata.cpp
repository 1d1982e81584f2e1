// Three small roads from the main menu: a FASTA file chosen for a new
// entity lists its sequences (the later of two records of one name kept)
// and makes an entity of one; the options turn every open scene white at
// once; the master metadata's summary, its tables and its keys, one of
// them deleted while the list is open, and a table from a file whose
// values conflict with the master's.
#include <algorithm>

#include <gtest/gtest.h>

#include "core/data/Metadata.h"
#include "core/entities/EntityManager.h"
#include "core/entities/Sequence.h"
#include "core/files/Environment.h"
#include "entity_steps.h"
#include "kelvo_session.h"
#include "project_steps.h"
#include "scenes/ChooseHeader.h"
#include "scenes/GlobalOptions.h"
#include "toolkit/Menu.h"
#include "toolkit/TextButton.h"
#include "toolkit/TickBoxes.h"

namespace
{
	// Exact match on all three channels, so a tint such as 255, 255, 254 still counts as not
	// white.
	bool isWhite(std::array<int, 3> c)
	{
		return c[0] == 255 && c[1] == 255 && c[2] == 255;
	}

	// Reads the labels of the open menu in their order. The result is empty both when no menu is
	// open and when the menu offers nothing, so a caller that expects an empty list must check
	// first that a menu is there.
	std::vector<std::string> menuOptions(e2e::Session &s)
	{
		std::vector<std::string> out;
		if (Menu *m = dynamic_cast<Menu *>(s.dialog()))
		{
			for (TextButton *b : m->options())
			{
				out.push_back(b->text());
			}
		}
		return out;
	}
}

TEST(FastaRoad, ListsTheSequencesOfAChosenFileAndMakesAnEntityOfOne)
{
	std::string folder = e2e::freshFolder("fasta_road");
	// The records hold 4, 7 and 13 residues; the two named lyso differ in length, so the length
	// shown tells which of them was kept.
	writeFile(folder + "/two.fasta", ">lyso\nKVFG\n>pep\nMKVLAAG\n"
	                                 ">lyso\nKVFGRCELAAAMK\n");
	e2e::Session s({"load=two.fasta,1ubi.pdb"}, {"1ubi.pdb"}, folder);
	ASSERT_TRUE(s.waitForLine("Found file: 1ubi.pdb"));
	ASSERT_TRUE(s.press("entities"));
	ASSERT_TRUE(s.press("add_entity"));
	ASSERT_TRUE(s.waitForTitle("Entity from sequence"));
	ASSERT_TRUE(s.press("fasta"));
	ASSERT_TRUE(s.waitForTitle("Kelvo file system"));
	// 1ubi.pdb is loaded too, yet the list reached through the fasta button leaves it out.
	EXPECT_EQ(fileLines(s), std::vector<std::string>{"two.fasta"});
	ASSERT_TRUE(s.press("file_two.fasta"));
	ASSERT_TRUE(s.waitForTitle("Fasta file: two.fasta"));
	EXPECT_TRUE(s.showsText("lyso"));
	EXPECT_TRUE(s.showsText("13 res."));
	EXPECT_TRUE(s.showsText("7 res."));
	// Neither "13 res." nor "7 res." contains this text, so only the 4-residue record could make
	// it appear.
	EXPECT_FALSE(s.showsText("4 res.")) << "the earlier lyso is replaced";
	EXPECT_EQ(s.buttons("sequence_lyso").size(), 1u);

	ASSERT_TRUE(s.press("sequence_lyso"));
	ASSERT_TRUE(s.waitForTitle("Sequence view"));
	EXPECT_TRUE(s.showsText(" - 13"));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Fasta file: two.fasta"));

	ASSERT_TRUE(s.press("choose_pep"));
	ASSERT_TRUE(s.waitForTitle("New entity"));
	EXPECT_TRUE(s.showsText("7 res."));
	nameEntity(s, "peptide");
	ASSERT_TRUE(s.press("create"));
	// Creating returns to the list the sequence was chosen from, not to the entity list, so
	// further records could be taken from the same file.
	ASSERT_TRUE(s.waitForTitle("Fasta file: two.fasta"));
	ASSERT_NE(EntityManager::manager()->entity("peptide"), nullptr);
	EXPECT_EQ(EntityManager::manager()->entity("peptide")->sequence()->size(), 7u);
	quitProgram(s);
}

// Samples one and the same pixel, 1500, 950, in the options and in the main menu under both
// backgrounds, and checks the image paths kept in the shared Environment alongside.
TEST(GlobalOptions, PaperIsTickedAtStartAndWhiteTurnsTheOpenScenesWhite)
{
	e2e::Session s;
	ASSERT_TRUE(s.press("file_menu"));
	ASSERT_TRUE(s.press("options"));
	ASSERT_TRUE(s.waitForTitle("Kelvo options"));
	GlobalOptions *options = dynamic_cast<GlobalOptions *>(s.scene());
	ASSERT_NE(options, nullptr);
	EXPECT_TRUE(options->choices()->isTicked("bg_paper"));
	EXPECT_FALSE(options->choices()->isTicked("bg_white"));
	EXPECT_FALSE(isWhite(s.pixelAt(1500, 950)));

	ASSERT_TRUE(s.press("bg_white"));
	EXPECT_TRUE(options->choices()->isTicked("bg_white"));
	// The tick is checked straight after the press, but the drawn colour is polled for, as the
	// pixel need not have turned yet.
	EXPECT_TRUE(s.waitUntil([&] { return isWhite(s.pixelAt(1500, 950)); }, 30000));
	EXPECT_EQ(Environment::environment().shadingImage, "assets/images/black.png");
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Kelvo"));
	EXPECT_TRUE(s.waitUntil([&] { return isWhite(s.pixelAt(1500, 950)); }, 30000))
	    << "the main menu is white at once";

	// Paper again, for the scenes of later tests too.
	ASSERT_TRUE(s.press("file_menu"));
	ASSERT_TRUE(s.press("options"));
	ASSERT_TRUE(s.waitForTitle("Kelvo options"));
	// Looked up afresh: the earlier pointer belongs to the options scene that was left with back.
	options = dynamic_cast<GlobalOptions *>(s.scene());
	EXPECT_TRUE(options->choices()->isTicked("bg_white"));
	ASSERT_TRUE(s.press("bg_paper"));
	EXPECT_FALSE(isWhite(s.pixelAt(1500, 950)));
	EXPECT_EQ(Environment::environment().colourSchemeImage,
	          "assets/images/colour_scheme.png");
	ASSERT_TRUE(s.press("back"));
	EXPECT_FALSE(isWhite(s.pixelAt(1500, 950)));
}

TEST(MetadataRoad, TheMasterTableItsTablesItsKeysAndAConflictingTable)
{
	std::string folder = e2e::freshFolder("metadata_road");
	// Two rows, each naming a model and a molecule, make the 4 entries expected below; the 4
	// categories are the four columns, model and molecule included.
	writeFile(folder + "/meta.csv", "model,molecule,resolution,colour\n"
	                                "1ubi,1ubi_A,1.8,red\n"
	                                "1a8o,1a8o_A,1.7,blue\n");
	// Same molecule as in meta.csv but 2.5 against 1.8 for the resolution, which sets up the
	// conflict at the end.
	writeFile(folder + "/other.csv", "model,molecule,resolution\n"
	                                 "1ubi,1ubi_A,2.5\n");
	// The add= file is in the master table from the start, while the load= file is only listed
	// until its own summary adds it.
	e2e::Session s({"add=meta.csv", "load=other.csv"}, {}, folder);
	ASSERT_TRUE(s.waitForLine("Found file: other.csv"));
	Metadata *master = Environment::environment().metadata();

	ASSERT_TRUE(s.press("metadata"));
	ASSERT_TRUE(s.waitForTitle("Metadata summary - master"));
	EXPECT_EQ(s.button("add"), nullptr) << "no Add to database for the master";
	EXPECT_TRUE(s.showsText("Number of entries"));
	EXPECT_TRUE(s.showsText("4"));
	EXPECT_TRUE(s.showsText("View 4 categories"));

	ASSERT_TRUE(s.press("view"));
	// Both views are offered because the master holds two molecules and two models; the one-row
	// table further down offers neither.
	EXPECT_EQ(menuOptions(s), (std::vector<std::string>{
	    "Individual molecules", "Whole models"}));
	ASSERT_TRUE(s.press("instances"));
	ASSERT_TRUE(s.waitForTitle("Metadata table - master"));
	EXPECT_TRUE(s.showsText("1ubi_A"));
	EXPECT_TRUE(s.showsText("red"));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.press("view"));
	ASSERT_TRUE(s.press("models"));
	ASSERT_TRUE(s.waitForTitle("Metadata table - master"));
	EXPECT_TRUE(s.showsText("1a8o"));
	ASSERT_TRUE(s.press("back"));

	// The keys with their crosses; a deletion shows at once.
	ASSERT_TRUE(s.press("headers"));
	ASSERT_TRUE(s.waitForTag("__del_colour"));
	ASSERT_TRUE(s.press("__del_colour"));
	ASSERT_TRUE(s.waitForDialog("Are you sure you want to delete"));
	ASSERT_TRUE(s.press("yes"));
	ASSERT_TRUE(s.waitForLine("Key: colour"));
	ChooseHeader *keys = dynamic_cast<ChooseHeader *>(s.scene());
	ASSERT_NE(keys, nullptr);
	// The deletion is checked in three places: the scene's own key list, its buttons and the
	// master table. The resolution cross must survive, so that only the chosen key has gone.
	EXPECT_EQ(std::count(keys->keys().begin(), keys->keys().end(), "colour"), 0);
	EXPECT_EQ(s.button("__del_colour"), nullptr);
	EXPECT_NE(s.button("__del_resolution"), nullptr);
	EXPECT_EQ(master->keys().count("colour"), 0u);
	// Two steps back, from the keys to the summary and from there to the main menu, where the
	// files button is.
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.press("back"));

	// A table of one molecule and one model: nothing to view as a table;
	// added, its conflict with the master is shown, the held value kept.
	ASSERT_TRUE(s.press("files"));
	ASSERT_TRUE(s.press("file_other.csv"));
	ASSERT_TRUE(s.waitForTitle("Metadata summary - other.csv"));
	ASSERT_TRUE(s.press("view"));
	// Needed before the next check, since menuOptions also returns an empty list when no menu is
	// open.
	ASSERT_NE(dynamic_cast<Menu *>(s.dialog()), nullptr);
	EXPECT_TRUE(menuOptions(s).empty());
	// With no option to press, the menu is closed by the key, and it must be gone before the
	// summary's buttons are used.
	s.key(SDLK_ESCAPE);
	ASSERT_TRUE(s.waitUntil([&] { return s.dialog() == nullptr; }));
	ASSERT_TRUE(s.press("headers"));
	// This wait is meant to run out: the short limit gives a cross time to appear, and none may,
	// as keys are not deletable from this table.
	ASSERT_TRUE(s.waitForTag("__del_resolution", 300) == false);
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.press("add"));
	ASSERT_TRUE(s.waitForTitle("Kelvo file system"));
	ASSERT_TRUE(s.waitForDialog("Conflicting data for key 1ubi_A: resolution"));
	closeMessage(s);
	const KeyValues *row = master->valuesForInstance("1ubi_A");
	ASSERT_NE(row, nullptr);
	// Compares the stored text, so the value must still read as meta.csv wrote it.
	EXPECT_EQ(row->at("resolution").text, "1.8");
	quitProgram(s);
}
