// drovenel's option scenes with choosable buttons in place of tick boxes:
// the background's two choices keep the one pressed last chosen, and an
// entity's display switches are lone choices that toggle on each press.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../e2e/entity_steps.h"
#include "core/data/VisualPreferences.h"
#include "core/entities/Entity.h"
#include "core/entities/EntityManager.h"
#include "earlier/Choice.h"
#include "earlier/edition.h"
#include "scenes/FixIssuesView.h"
#include "app/DrovWindow.h"
#include "kelvo_session.h"
#include "toolkit/Scene.h"

namespace
{
	// The shown choices, depth first, with their tags.
	std::vector<earlier::Choice *> shownChoices(e2e::Session &s)
	{
		std::vector<earlier::Choice *> found;
		for (Renderable *r : e2e::allObjects(s.scene()->objects()))
		{
			if (earlier::Choice *c = dynamic_cast<earlier::Choice *>(r))
			{
				found.push_back(c);
			}
		}
		return found;
	}

	earlier::Choice *choiceFor(e2e::Session &s, const std::string &tag)
	{
		for (earlier::Choice *c : shownChoices(s))
		{
			if (c->returnTag() == tag)
			{
				return c;
			}
		}
		return nullptr;
	}

	// Whether each tag's choice is chosen and shows its tick.
	std::vector<bool> chosen(e2e::Session &s, const std::vector<std::string> &tags)
	{
		std::vector<bool> out;
		for (const std::string &tag : tags)
		{
			earlier::Choice *c = choiceFor(s, tag);
			EXPECT_NE(c, nullptr) << tag;
			bool ticked = c && c->chosen();
			if (c != nullptr)
			{
				EXPECT_EQ(c->tickImage() != nullptr && !c->tickImage()->isDisabled(),
				          ticked) << tag;
			}
			out.push_back(ticked);
		}
		return out;
	}

	const char *ubiquitin = "mqifvktltgktitlevepsdtienvkakiqdkegippdqqrli"
	                        "fagkqledgrtlsdyniqkestlhlvlrlrgg";
}

TEST(DrovenelOptions, ChoicesInPlaceOfTickBoxes)
{
	install_earlier_edition();
	{
		e2e::Session s;
		// The background: Paper chosen at the start; White then stays chosen
		// when pressed again.
		ASSERT_TRUE(s.press("file_menu"));
		ASSERT_TRUE(s.press("options"));
		ASSERT_TRUE(s.waitForTitle("Kelvo options"));
		const std::vector<std::string> looks = {"bg_paper", "bg_white"};
		EXPECT_EQ(chosen(s, looks), (std::vector<bool>{true, false}));
		struct Press
		{
			const char *tag;
			std::vector<bool> after;
			const char *background;
		};
		const Press presses[] = {
			{"bg_white", {false, true}, "assets/images/blank.png"},
			{"bg_white", {false, true}, "assets/images/blank.png"},
			{"bg_paper", {true, false}, "assets/images/paper.jpg"},
		};
		for (const Press &p : presses)
		{
			ASSERT_TRUE(s.press(p.tag));
			EXPECT_EQ(chosen(s, looks), p.after) << p.tag;
			EXPECT_EQ(Scene::_defaultBg, p.background) << p.tag;
		}
		EXPECT_EQ(s.button("bg_paper") != nullptr, true);
		ASSERT_TRUE(s.press("back"));

		// An entity's display switches toggle on each press.
		ASSERT_TRUE(s.press("entities"));
		ASSERT_TRUE(s.waitForTitle("Protein entities"));
		makeEntity(s, ubiquitin, "ubq");
		ASSERT_TRUE(s.press("entity_ubq"));
		ASSERT_TRUE(s.waitForTitle("Entity - ubq"));
		ASSERT_TRUE(s.press("display_options"));
		ASSERT_TRUE(s.waitForTitle("Display options"));
		VisualPreferences &prefs =
		    EntityManager::manager()->entity("ubq")->visualPreferences();
		const std::vector<std::string> switches = {"calpha_trace",
		                                           "all_ball_and_stick"};
		EXPECT_EQ(chosen(s, switches), (std::vector<bool>{true, true}));
		EXPECT_EQ(s.button("ball_and_stick_options"), nullptr) << "faded";
		ASSERT_TRUE(s.press("calpha_trace"));
		EXPECT_FALSE(prefs.showsCAlpha());
		ASSERT_TRUE(s.press("all_ball_and_stick"));
		EXPECT_FALSE(prefs.ballAndStick());
		EXPECT_EQ(chosen(s, switches), (std::vector<bool>{false, false}));
		ASSERT_TRUE(s.press("calpha_trace"));
		EXPECT_TRUE(prefs.showsCAlpha());
		EXPECT_EQ(chosen(s, switches), (std::vector<bool>{true, false}));
		ASSERT_TRUE(s.press("ball_and_stick_options"));
		ASSERT_TRUE(s.waitForLine("ball and stick"));
		quitProgram(s);
	}
	remove_earlier_edition();
}

// The kinds of issue to find are nine lone choices: the options word is the
// OR of the bits of the chosen ones.
TEST(DrovenelOptions, IssueKindsAreLoneChoices)
{
	install_earlier_edition();
	{
		e2e::Session s({"load=1ubi.pdb"}, {"1ubi.pdb"});
		ASSERT_TRUE(s.waitForLine("Found file: 1ubi.pdb"));
		ASSERT_TRUE(s.press("entities"));
		ASSERT_TRUE(s.waitForTitle("Protein entities"));
		makeEntity(s, ubiquitin, "ubq");
		ASSERT_TRUE(s.press("tools"));
		ASSERT_TRUE(s.press("automodel"));
		ASSERT_TRUE(s.waitUntil([&] {
			return s.window()->progressBar() == nullptr && s.showsText("1 models");
		}, 60000));
		ASSERT_TRUE(s.press("entity_ubq"));
		ASSERT_TRUE(s.waitForTitle("Entity - ubq"));
		ASSERT_TRUE(s.press("fix_issues"));
		ASSERT_TRUE(s.waitForTitle("Fix issues in ubq"));
		FixIssuesView *view = dynamic_cast<FixIssuesView *>(s.scene());
		ASSERT_NE(view, nullptr);
		EXPECT_EQ(shownChoices(s).size(), 9u);
		// Phe, Tyr, Asp, Glu and Arg at the start.
		EXPECT_EQ(view->options(), 79u);
		struct Press
		{
			const char *tag;
			uint32_t after;
		};
		const Press presses[] = {
			{"phenylalanine", 78}, {"peptide_flips", 78 | 128},
			{"peptide_flips", 78}, {"histidine", 78 | 512}, {"phenylalanine", 79 | 512},
		};
		for (const Press &p : presses)
		{
			ASSERT_TRUE(s.press(p.tag)) << p.tag;
			EXPECT_EQ(view->options(), p.after) << p.tag;
		}
		quitProgram(s);
	}
	remove_earlier_edition();
}
