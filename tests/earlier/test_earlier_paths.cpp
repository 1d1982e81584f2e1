// drovenel's forms of the path scenes, driven from the entity hub: a paths
// menu without its menu, a new-path form with the two choosers only, a
// route explorer that shows a plain score and notices the end of a run on
// the frame after it, and a path detail that measures linearity and has
// one way to view its route.
#include <string>

#include <gtest/gtest.h>

#include "../e2e/path_steps.h"
#include "core/files/PathRecords.h"
#include "earlier/edition.h"
#include "kelvo_session.h"
#include "motion/PlausibleRoute.h"
#include "scenes/paths/MakeNewPaths.h"
#include "scenes/paths/PathsDetail.h"
#include "scenes/paths/PathsMenu.h"
#include "scenes/paths/RouteExplorer.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"

namespace
{
	// The shown object whose text is exactly that, or null.
	Renderable *shownText(e2e::Session &s, const std::string &text)
	{
		for (Renderable *r : e2e::allObjects(s.scene()->objects()))
		{
			if (e2e::textOf(r) == text)
			{
				return r;
			}
		}
		return nullptr;
	}

	bool scoreBanner(const std::string &banner)
	{
		// "Score: " and a number with three decimals.
		const std::string head = "Score: ";
		size_t dot = banner.rfind('.');
		return banner.rfind(head, 0) == 0 && dot != std::string::npos &&
		       banner.size() - dot - 1 == 3;
	}
}

TEST(DrovenelPaths, TheEarlierFormsFromTheMenuToTheDetail)
{
	using path_steps::current;
	install_earlier_edition();
	RouteExplorer::_threads = -1;
	{
		e2e::Session s({"load=model1.pdb,model2.pdb"}, {},
		               path_steps::folderWithModels("drovenel_paths"));
		path_steps::refinedUbiquitin(s);
		if (HasFatalFailure())
		{
			remove_earlier_edition();
			return;
		}

		ASSERT_TRUE(s.press("path_finding"));
		ASSERT_TRUE(s.waitForTitle("Paths menu"));
		EXPECT_EQ(s.button("menu"), nullptr) << "no paths menu";
		ASSERT_TRUE(s.press("make_new"));
		ASSERT_TRUE(s.waitForTitle("Make new path"));

		// The two choosers, with their hover texts, and nothing else.
		struct Label
		{
			const char *text;
			const char *hover;
		};
		const Label labels[] = {
			{"Choose \"from\" structure", "Path will start from atom "
			 "configuration and\ntorsion angles of this structure."},
			{"Choose \"to\" structure", "Path end point will aim to match the "
			 "torsion angles of this structure."},
		};
		for (const Label &l : labels)
		{
			Renderable *shown = shownText(s, l.text);
			ASSERT_NE(shown, nullptr) << l.text;
			EXPECT_EQ(e2e::hoverText(shown), l.hover);
		}
		for (const char *absent : {"entry_0", "entry_1", "entry_2", "auto_restart"})
		{
			EXPECT_EQ(s.button(absent), nullptr) << absent;
		}
		EXPECT_FALSE(s.showsText("Maximum distance of interest"));

		path_steps::chooseEnd(s, "from", "model1_A");
		path_steps::chooseEnd(s, "to", "model1_A");
		ASSERT_TRUE(s.press("next"));
		EXPECT_EQ(s.dialogText(), "Please choose different \"from\" and \"to structures.");
		closeMessage(s);
		path_steps::chooseEnd(s, "to", "model2_A");

		// The preview ends on a frame of its own: "Start" and the slider.
		RouteExplorer *explorer = path_steps::previewedRoute(s, true);
		ASSERT_NE(explorer, nullptr);
		EXPECT_FALSE(explorer->autoRestart());
		ASSERT_TRUE(s.waitForTag("start", 300000));
		EXPECT_EQ(e2e::textOf(explorer->pauseButton()), "Start");
		EXPECT_FALSE(explorer->running());
		EXPECT_NE(explorer->slider(), nullptr);

		// A run: no slider, "Pause", and the score as a plain line.
		ASSERT_TRUE(s.press("start"));
		EXPECT_EQ(explorer->slider(), nullptr);
		EXPECT_EQ(e2e::textOf(explorer->pauseButton()), "Pause");
		EXPECT_TRUE(explorer->running());
		ASSERT_TRUE(s.waitUntil([&] { return scoreBanner(s.banner()); }, 300000))
		    << s.banner();
		EXPECT_EQ(s.banner().find("order score"), std::string::npos);

		// Pausing fades the button at once; "Start" comes back only once
		// the route has stopped calculating.
		ASSERT_TRUE(s.press("pause"));
		EXPECT_TRUE(explorer->pauseButton()->isInert());
		EXPECT_EQ(s.button("pause"), nullptr);
		ASSERT_TRUE(s.waitUntil([&] {
			if (s.button("start") != nullptr)
			{
				return true;
			}
			EXPECT_EQ(explorer->slider(), nullptr) << "slider before the end";
			return false;
		}, 300000));
		EXPECT_FALSE(explorer->route()->calculating());
		EXPECT_FALSE(explorer->running());
		EXPECT_FALSE(explorer->pauseButton()->isInert());
		EXPECT_NE(explorer->slider(), nullptr);

		ASSERT_TRUE(s.press("add"));
		ASSERT_TRUE(s.waitForTitle("Make new path"));
		ASSERT_EQ(PathManager::manager()->objectCount(), 1u);

		// The detail: linearity in place of the energy, with its face.
		ASSERT_TRUE(s.press("back"));
		ASSERT_TRUE(s.waitForTitle("Paths menu"));
		path_steps::openDetail(s, "path_0");
		PathsDetail *detail = current<PathsDetail>(s);
		ASSERT_NE(detail, nullptr);
		EXPECT_TRUE(s.showsText("Measure of linearity:"));
		EXPECT_FALSE(s.showsText("VdW activation energy barrier:"));
		EXPECT_TRUE(s.showsText("atomic clashes or remedy against them."));
		Renderable *measure = shownText(s, std::to_string(detail->linearity()));
		ASSERT_NE(measure, nullptr) << detail->linearity();
		EXPECT_EQ(e2e::hoverText(measure),
		          "Well-refined paths usually have linearity above 0.9");
		const bool happy = detail->linearity() > 0.9 && detail->valid();
		std::vector<std::string> images = path_steps::imagesShown(s);
		EXPECT_EQ(path_steps::countOf(images, "assets/images/happy_face.png"),
		          happy ? 1u : 0u) << detail->linearity();
		EXPECT_EQ(path_steps::countOf(images, "assets/images/sad_face.png"),
		          detail->valid() ? 0u : 1u);

		// One "View": the route opens at once, without a choice of stage.
		ASSERT_TRUE(s.press("view"));
		ASSERT_TRUE(s.waitUntil([&] { return current<RouteExplorer>(s) != nullptr; },
		                        60000));
		// A route the validator refuses asks first; "no" leaves as "back" does.
		if (s.dialog() != nullptr)
		{
			EXPECT_NE(s.dialogText().find("continue anyway"), std::string::npos)
			    << s.dialogText();
			ASSERT_TRUE(s.press("no"));
		}
		else
		{
			ASSERT_TRUE(s.press("back"));
		}
		ASSERT_TRUE(s.waitForTitle("Path details"));
		quitProgram(s);
	}
	remove_earlier_edition();
}
