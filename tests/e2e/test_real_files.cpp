// The road with real structures: files loaded from the command line,
// entities typed in from 1tii's chain D and from 1ubi, models made with
// the tools button, the counts of the list and the hub, serial refinement
// of 1tii's B-pentamer with its status lines and summary, "Save and
// return", and a restart in the same folder that finds it all again.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "entity_steps.h"
#include "app/DrovWindow.h"
#include "kelvo_session.h"
#include "toolkit/Menu.h"
#include "toolkit/TextButton.h"

namespace
{
	std::string countsText(e2e::Session &s)
	{
		for (const std::string &t : s.texts())
		{
			if (t.find(" molecules") != std::string::npos)
			{
				return t;
			}
		}
		return "";
	}

	// The model counts of the entity list, in list order.
	std::vector<std::string> modelCounts(e2e::Session &s)
	{
		std::vector<std::string> out;
		for (const std::string &t : s.texts())
		{
			if (t.size() > 7 && t.compare(t.size() - 7, 7, " models") == 0)
			{
				out.push_back(t);
			}
		}
		return out;
	}

	// The distance after refinement of each "Overall average distance"
	// line.
	std::vector<double> refinedDistances(const e2e::Session &s)
	{
		std::vector<double> out;
		for (const std::string &l :
		     s.linesWith("Overall average distance after refinement: "))
		{
			size_t to = l.find(" before to ");
			out.push_back(atof(l.c_str() + to + 11));
		}
		return out;
	}
}

TEST(RealFiles, EntitiesModelsAndSerialRefinementOfTheBPentamer)
{
#ifdef KELVO_SANITIZED
	// Five whole chains refined take too long instrumented; the serial
	// refiner's own tests run there.
	GTEST_SKIP() << "refinement of the whole pentamer in the plain build only";
#endif
	std::string folder = e2e::freshFolder("real_files");
	splitModels("2k39_truncated.pdb", folder, "ubq_");
	const std::string toxin = chainLetters("1tii.pdb", "D");
	const std::string ubiquitin = chainLetters("1ubi.pdb", "A");
	ASSERT_GT(toxin.size(), 90u);

	{
		e2e::Session s({"load=1tii.pdb,1ubi.pdb,ubq_1.pdb,ubq_2.pdb,ubq_3.pdb"},
		               {"1tii.pdb", "1ubi.pdb"}, folder);
		ASSERT_TRUE(s.waitForLine("Found file: ubq_3.pdb"));
		ASSERT_TRUE(s.press("entities"));
		ASSERT_TRUE(s.waitForTitle("Protein entities"));
		makeEntity(s, toxin, "toxin");
		makeEntity(s, ubiquitin, "ubiquitin");

		// Automodel through the tools button, with its progress bar.
		ASSERT_TRUE(s.press("tools"));
		ASSERT_TRUE(s.press("automodel"));
		ASSERT_TRUE(s.waitUntil([&] { return s.window()->progressBar() != nullptr; }));
		ASSERT_TRUE(s.waitForLine("Chain H in model 1tii becomes toxin", 60000));
		ASSERT_TRUE(s.waitUntil([&] {
			return s.window()->progressBar() == nullptr &&
			       modelCounts(s) == std::vector<std::string>{"1 models", "4 models"};
		}, 60000)) << ::testing::PrintToString(s.texts());
		// The NMR models hold only ten residues of ubiquitin, unbroken in
		// the entity's sequence: each is ubiquitin.
		for (const char *model : {"ubq_1", "ubq_2", "ubq_3"})
		{
			EXPECT_EQ(s.linesWith(std::string("Chain A in model ") + model +
			                      " becomes ubiquitin").size(), 1u) << model;
		}
		EXPECT_TRUE(s.linesWith("Chain A of 10 remains unassigned").empty());

		ASSERT_TRUE(s.press("entity_ubiquitin"));
		ASSERT_TRUE(s.waitForTitle("Entity - ubiquitin"));
		EXPECT_EQ(countsText(s), "4 models / 4 molecules");
		ASSERT_TRUE(s.press("back"));
		ASSERT_TRUE(s.press("entity_toxin"));
		ASSERT_TRUE(s.waitForTitle("Entity - toxin"));
		EXPECT_EQ(countsText(s), "1 models / 5 molecules");

		ASSERT_TRUE(s.press("conf_space", false));
		Menu *menu = dynamic_cast<Menu *>(s.dialog());
		ASSERT_NE(menu, nullptr);
		ASSERT_EQ(menu->options().size(), 3u);
		EXPECT_EQ(menu->options()[0]->text(), "refined torsions");
		EXPECT_EQ(menu->options()[1]->text(), "atom positions");
		EXPECT_EQ(menu->options()[2]->text(), "B factors");
		s.key(SDLK_ESCAPE);
		ASSERT_TRUE(s.waitUntil([&] { return s.dialog() == nullptr; }));

		// Serial refinement: four workers at start, one model to do.
		ASSERT_TRUE(s.press("refine"));
		ASSERT_TRUE(s.waitForDialog("Choose number of threads"));
		ASSERT_TRUE(s.press("ok"));
		// Whichever worker takes the one model names it.
		ASSERT_TRUE(s.waitForText(": 1tii"));
		EXPECT_TRUE(s.showsText("T#3"));
		EXPECT_EQ(s.button("back"), nullptr);
		ASSERT_TRUE(s.waitForTitle("Refined 1 models.", 300000));
		EXPECT_TRUE(s.showsText(": idle"));
		EXPECT_FALSE(s.showsText(": 1tii"));
		EXPECT_TRUE(s.showsText("Done!"));
		EXPECT_TRUE(s.showsText("Total time: "));
		EXPECT_TRUE(s.waitForTag("back"));

		std::vector<double> distances = refinedDistances(s);
		ASSERT_EQ(distances.size(), 5u) << ::testing::PrintToString(s.lines());
		for (double d : distances)
		{
			EXPECT_LE(d, 0.15);
		}

		ASSERT_TRUE(s.press("save_back"));
		ASSERT_TRUE(s.waitForTitle("Entity - toxin"));
		EXPECT_TRUE(std::ifstream(folder + "/kelvo.json").good());
		quitProgram(s);
	}

	// A restart in that folder finds the entities, their models and the
	// refined molecules.
	e2e::Session again({"report"}, {}, folder);
	ASSERT_TRUE(again.waitForLine("Entity 0 (toxin): 1tii_D [R], 1tii_E [R], "
	                              "1tii_F [R], 1tii_G [R], 1tii_H [R]"));
	ASSERT_TRUE(again.press("entities"));
	ASSERT_TRUE(again.waitForTitle("Protein entities"));
	EXPECT_TRUE(again.showsText("toxin"));
	EXPECT_TRUE(again.showsText("ubiquitin"));
	EXPECT_EQ(modelCounts(again), (std::vector<std::string>{"1 models", "4 models"}));
	ASSERT_TRUE(again.press("entity_toxin"));
	ASSERT_TRUE(again.waitForTitle("Entity - toxin"));
	EXPECT_EQ(countsText(again), "1 models / 5 molecules");
	quitProgram(again);
}
