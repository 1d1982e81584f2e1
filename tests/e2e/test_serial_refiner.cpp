// Serial refinement's own cases, end to end: a job with nothing to do and
// a model that fails both end on the summary with the back button; more
// workers than one column holds lay their lines out in columns on screen;
// leaving the program mid-run stops and joins the workers first.
#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "app/DrovWindow.h"
#include "core/entities/EntityManager.h"
#include "entity_steps.h"
#include "kelvo_session.h"
#include "scenes/SerialRefiner.h"
#include "toolkit/ChooseRange.h"
#include "toolkit/DraggableImage.h"
#include "toolkit/Slider.h"
#include "toolkit/Text.h"
#include "toolkit/Window.h"

namespace
{
	const std::string bChain = "gasqffkdncnrttaslvegveltkyisdinnntdgmyvvsstgg"
	                           "vwrisrakdypdnvmtaemrkiamaavlsgmrvnmcaspasspnviwaielea";
#ifdef KELVO_SANITIZED
	// Instrumented, whole chains refine for minutes: the first residues
	// of each B chain stand in for them.
	const int residues = 20;
#else
	const int residues = 0;
#endif

	// A folder with 1tii, or with its B chains' first residues only.
	std::string folderWith1tii(const std::string &name)
	{
		std::string folder = e2e::freshFolder(name);
		std::ifstream in(std::string(KELVO_TEST_DATA_DIR) + "/1tii.pdb");
		std::ofstream out(folder + "/1tii.pdb");
		std::string line;
		while (std::getline(in, line))
		{
			bool atom = line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0;
			if (residues > 0 && atom &&
			    (std::string("DEFGH").find(line[21]) == std::string::npos ||
			     atoi(line.substr(22, 4).c_str()) > residues))
			{
				continue;
			}
			out << line << "\n";
		}
		return folder;
	}

	// The toxin entity of 1tii with its one model made.
	void toxinWithModel(e2e::Session &s)
	{
		ASSERT_TRUE(s.waitForLine("Found file: 1tii.pdb"));
		ASSERT_TRUE(s.press("entities"));
		ASSERT_TRUE(s.waitForTitle("Protein entities"));
		makeEntity(s, residues > 0 ? bChain.substr(0, residues) : bChain, "toxin");
		ASSERT_TRUE(s.press("tools"));
		ASSERT_TRUE(s.press("automodel"));
		ASSERT_TRUE(s.waitForLine("Chain H in model 1tii becomes toxin", 60000));
		ASSERT_TRUE(s.waitForText("1 models", 60000));
		// Automatic modelling is over (and lets go of the model) when its
		// progress bar goes.
		ASSERT_TRUE(s.waitUntil([&] { return s.window()->progressBar() == nullptr; },
		                        60000));
		ASSERT_TRUE(s.press("entity_toxin"));
		ASSERT_TRUE(s.waitForTitle("Entity - toxin"));
	}

	// Drags the worker-count slider's dot to the end of its track.
	void chooseMostWorkers(e2e::Session &s)
	{
		ChooseRange *range = dynamic_cast<ChooseRange *>(s.dialog());
		ASSERT_NE(range, nullptr);
		Slider *slider = range->slider();
		int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
		ASSERT_TRUE(s.centreOf(slider->dot(), &x0, &y0));
		glm::vec3 lo, hi;
		slider->boundaries(&lo, &hi);
		float ex = hi.x + 0.1f, ey = (lo.y + hi.y) / 2;
		s.scene()->convertToPixels(&ex, &ey);
		s.drag(x0, y0, (int)ex, y0);
		(void)x1;
		(void)y1;
		EXPECT_EQ(slider->value(), 32);
	}
}

TEST(SerialRefiner, TotalTimeInMinutesAndSeconds)
{
	EXPECT_EQ(SerialRefiner::timeText(125), "Total time: 2m 5s");
	EXPECT_EQ(SerialRefiner::timeText(59), "Total time: 0m 59s");
	EXPECT_EQ(SerialRefiner::timeText(0), "Total time: 0m 0s");
}

TEST(SerialRefiner, WithNoModelsToDoItShowsTheSummaryAndTheWayBack)
{
	e2e::Session s;
	ASSERT_TRUE(s.press("entities"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));
	makeEntity(s, "mkvl", "empty");

	// "Cancel" in the worker-count dialog starts nothing and leaves the
	// way back open.
	SerialRefiner *cancelled = new SerialRefiner(s.scene(),
	    EntityManager::manager()->entity("empty"));
	cancelled->show();
	ASSERT_TRUE(s.waitForDialog("Choose number of threads"));
	ASSERT_TRUE(s.press("cancel"));
	ASSERT_TRUE(s.waitUntil([&] { return s.dialog() == nullptr; }));
	EXPECT_FALSE(cancelled->running());
	EXPECT_TRUE(cancelled->statusTexts().empty());
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));

	// The hub refuses an entity without models; a list of no models (as
	// the Kelvo space's fold-in may ask for) reaches the scene itself.
	SerialRefiner *refiner = new SerialRefiner(s.scene(),
	    EntityManager::manager()->entity("empty"));
	refiner->setRefineList({});
	refiner->show();
	ASSERT_TRUE(s.waitForDialog("Choose number of threads"));
	ASSERT_TRUE(s.press("ok"));
	ASSERT_TRUE(s.waitForTitle("Refined 0 models."));
	EXPECT_TRUE(s.showsText("No models to refine."));
	EXPECT_TRUE(s.showsText("Total time: 0m "));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));
	quitProgram(s);
}

TEST(SerialRefiner, AModelThatFailsIsNamedInTheSummary)
{
	e2e::Session s({"load=1tii.pdb"}, {}, folderWith1tii("refiner_fails"));
	toxinWithModel(s);
	// The file goes before the workers read it.
	{
		std::ofstream broken(s.folder() + "/1tii.pdb");
		broken << "not a structure\n";
	}
	ASSERT_TRUE(s.press("refine"));
	ASSERT_TRUE(s.waitForDialog("Choose number of threads"));
	ASSERT_TRUE(s.press("ok"));
	ASSERT_TRUE(s.waitForTitle("Refined 1 models.", 300000));
	EXPECT_TRUE(s.showsText("Failed: 1tii: "));
	EXPECT_EQ(s.linesWith("Giving up: model 1tii skipped").size(), 1u);
	EXPECT_TRUE(s.waitForTag("back"));
	EXPECT_TRUE(s.waitForTag("save_back"));
	quitProgram(s);
}

TEST(SerialRefiner, ManyWorkersLineUpInColumnsOnScreenAndLeavingMidRunJoinsThem)
{
	e2e::Session s({"load=1tii.pdb"}, {}, folderWith1tii("refiner_columns"));
	toxinWithModel(s);
	ASSERT_TRUE(s.press("refine"));
	ASSERT_TRUE(s.waitForDialog("Choose number of threads"));
	chooseMostWorkers(s);
	ASSERT_TRUE(s.press("ok"));
	ASSERT_TRUE(s.waitForText(": 1tii"));

	SerialRefiner *refiner = dynamic_cast<SerialRefiner *>(s.scene());
	ASSERT_NE(refiner, nullptr);
	const std::vector<Text *> &lines = refiner->statusTexts();
	ASSERT_EQ(lines.size(), 32u);
	std::set<int> columns;
	for (Text *t : lines)
	{
		glm::vec3 lo, hi;
		t->boundaries(&lo, &hi);
		EXPECT_GE(lo.x, -1.f);
		EXPECT_LE(hi.x, 1.f);
		EXPECT_GE(lo.y, -1.f) << t->text();
		EXPECT_LE(hi.y, 1.f) << t->text();
		columns.insert((int)std::lround(hi.x * 100));
	}
	EXPECT_EQ(columns.size(), 3u);
	EXPECT_EQ(refiner->statusTexts()[31]->text().substr(0, 4), "T#31");

	// Quitting while the model is refined: the workers are told to stop,
	// the busy one finishes its model and all are joined before the scene
	// and the models go.
	EXPECT_TRUE(refiner->running());
	quitProgram(s);
}
