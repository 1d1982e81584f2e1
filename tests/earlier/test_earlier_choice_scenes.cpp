// drovenel's entity metrics, issue resolving, icon options and axes menu
// with choosable buttons in place of tick boxes: groups keep the one
// pressed last chosen, lone choices toggle, and each scene reads them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../e2e/entity_steps.h"
#include "core/data/Rule.h"
#include "core/entities/EntityManager.h"
#include "core/entities/FixIssues.h"
#include "core/entities/Residue.h"
#include "core/entities/Sequence.h"
#include "core/utils/ClusterSVD.h"
#include "earlier/Choice.h"
#include "earlier/edition.h"
#include "earlier_fixtures.h"
#include "kelvo_session.h"
#include "scenes/CompareEntities.h"
#include "scenes/ResolveIssues.h"
#include "scenes/kspace/AxesMenu.h"
#include "scenes/kspace/KelvoSpaceItem.h"
#include "scenes/kspace/RuleOptions.h"
#include "toolkit/Scene.h"

namespace
{
	// Searches the scene's whole object tree and returns the first choice with this tag, or null,
	// which callers also use to wait until a page has been built.
	earlier::Choice *choiceIn(Scene *scene, const std::string &tag)
	{
		for (Renderable *r : e2e::allObjects(scene->objects()))
		{
			earlier::Choice *c = dynamic_cast<earlier::Choice *>(r);
			if (c != nullptr && c->returnTag() == tag)
			{
				return c;
			}
		}
		return nullptr;
	}

	// Whether each tag's choice is chosen, checked against its tick.
	std::vector<bool> chosenIn(Scene *scene, const std::vector<std::string> &tags)
	{
		std::vector<bool> out;
		for (const std::string &tag : tags)
		{
			// A missing tag is recorded as a failure and counted as not chosen, so the result
			// still has one value per tag and the test goes on.
			earlier::Choice *c = choiceIn(scene, tag);
			EXPECT_NE(c, nullptr) << tag;
			bool ticked = c != nullptr && c->chosen();
			if (c != nullptr)
			{
				// A choice without a tick image counts as showing no tick, which agrees only with
				// one that is not chosen.
				EXPECT_EQ(c->tickImage() != nullptr && !c->tickImage()->isDisabled(),
				          ticked) << tag;
			}
			out.push_back(ticked);
		}
		return out;
	}

	std::vector<std::string> iconTags()
	{
		std::vector<std::string> tags;
		for (int i = 0; i < 8; i++)
		{
			tags.push_back("pt_" + std::to_string(i));
		}
		return tags;
	}

	// The expected state of the icon group, in the order of iconTags(). The index is not checked,
	// so n must be from 0 to 7.
	std::vector<bool> onlyIcon(int n)
	{
		std::vector<bool> out(8, false);
		out[n] = true;
		return out;
	}

	const char *ubqLetters = "mqifvktltgktitlevepsdtienvkakiqdkegippdqqrli"
	                        "fagkqledgrtlsdyniqkestlhlvlrlrgg";
}

// The measure is a distance until "angle" is pressed; the score follows
// the choice pressed last and starts at the one the target stands for.
TEST(DrovenelChoiceScenes, EntityMetricsMeasureAndScore)
{
	// The edition is installed before the session starts and removed after the inner block has
	// ended it, so no scene outlives the edition it was built with.
	install_earlier_edition();
	{
		e2e::Session s;
		ASSERT_TRUE(s.press("entities"));
		ASSERT_TRUE(s.waitForTitle("Protein entities"));
		makeEntity(s, ubqLetters, "ubq");
		ASSERT_TRUE(s.press("back"));
		ASSERT_TRUE(s.press("entities", false));
		ASSERT_TRUE(s.press("metrics"));
		ASSERT_TRUE(s.waitForTitle("Entity metrics"));
		CompareEntities *scene = dynamic_cast<CompareEntities *>(s.scene());
		ASSERT_NE(scene, nullptr);

		const std::vector<std::string> measures = {"distance", "angle"};
		// Neither measure is chosen when the page opens, yet it already asks for the two entries
		// of a distance.
		EXPECT_EQ(chosenIn(scene, measures), (std::vector<bool>{false, false}));
		EXPECT_EQ(scene->requiredCount(), 2);
		EXPECT_NE(s.button("choose_1"), nullptr);
		EXPECT_EQ(s.button("choose_2"), nullptr);
		struct Press
		{
			const char *tag;
			std::vector<bool> after;
			// Entries the page asks for: two for a distance, three for an angle. Tags count from
			// 0, so choose_2 is the button that comes and goes.
			int entries;
		};
		// The second press on "angle" shows that a chosen member of a group stays chosen instead
		// of toggling off.
		const Press measuresPressed[] = {
			{"angle", {false, true}, 3},
			{"angle", {false, true}, 3},
			{"distance", {true, false}, 2},
		};
		for (const Press &p : measuresPressed)
		{
			ASSERT_TRUE(s.press(p.tag));
			EXPECT_EQ(chosenIn(scene, measures), p.after) << p.tag;
			EXPECT_EQ(scene->requiredCount(), p.entries) << p.tag;
			EXPECT_EQ(s.button("choose_2") != nullptr, p.entries == 3) << p.tag;
		}

		// Two different molecules: the score is asked for.
		for (int i = 0; i < 2; i++)
		{
			ASSERT_TRUE(s.press("choose_" + std::to_string(i)));
			// Titles count from 1 and tags from 0: choose_0 opens "Choose entity 1".
			ASSERT_TRUE(s.waitForTitle("Choose entity " + std::to_string(i + 1)));
			ASSERT_TRUE(s.press(i == 0 ? "ubq" : "different ubq"));
			ASSERT_TRUE(s.waitForTitle("Entity metrics"));
			Sequence *seq = EntityManager::manager()->entity("ubq")->sequence();
			// Residue and atom are set straight on the scene instead of through its pages. The
			// entries get different residues, 10 and 11, of the same sequence.
			scene->entry(i).residue = seq->residueLike(ResidueId(10 + i));
			scene->entry(i).atomName = "CA";
		}
		// Distance is already chosen, so this press leaves the measure alone. It comes after both
		// entries are filled, and only then is the question about multiple results expected.
		ASSERT_TRUE(s.press("distance"));
		ASSERT_TRUE(s.waitForText("In the event of multiple results"));
		const std::vector<std::string> scores = {"smallest", "closest"};
		EXPECT_EQ(chosenIn(scene, scores), (std::vector<bool>{true, false}));
		struct Score
		{
			const char *tag;
			std::vector<bool> after;
			// Text shown for the target: "closest" puts in 10.00, and "smallest" goes back to the
			// prompt.
			const char *target;
		};
		const Score scored[] = {
			{"closest", {false, true}, "10.00"},
			{"closest", {false, true}, "10.00"},
			{"smallest", {true, false}, "enter..."},
		};
		for (const Score &p : scored)
		{
			ASSERT_TRUE(s.press(p.tag));
			EXPECT_EQ(chosenIn(scene, scores), p.after) << p.tag;
			EXPECT_TRUE(s.showsText(p.target)) << p.tag;
			// The score is a separate group, so changing it must not alter the number of entries.
			EXPECT_EQ(scene->requiredCount(), 2) << p.tag;
		}
		quitProgram(s);
	}
	remove_earlier_edition();
}

// Each issue is a lone choice, chosen at the start; only the chosen ones
// are resolved.
TEST(DrovenelChoiceScenes, IssuesToResolveAreLoneChoices)
{
	Sequence seq("mqifv");
	FixIssues finder(nullptr);
	for (int i = 0; i < 3; i++)
	{
		// Each residue gets a torsion with its own last atom name, CD0 to CD2, so a correction put
		// on the wrong residue would show.
		TorsionRef torsion;
		torsion.setDesc("CA-CB-CG-CD" + std::to_string(i));
		torsion.setAngle(100);
		seq.residues()[i].replaceTorsionRef(torsion);
		// The stored angle is 100 and the issue carries a difference of 30, so resolving it should
		// leave 100 - 30 = 70. The issue holds a pointer to the residue, so seq must stay alive
		// and its residues in place until the end.
		finder.addIssue(nullptr, &seq.residues()[i], torsion, 30,
		                "turned " + std::to_string(i));
	}
	// Without a reference the search ends at once, the list kept.
	finder.setOptions(FixIssues::Phenylalanine);
	finder.findIssues();
	ASSERT_TRUE(finder.finished());

	install_earlier_edition();
	{
		e2e::Session s;
		Scene *menu = s.scene();
		ResolveIssues *list = new ResolveIssues(menu, &finder);
		list->show();
		ASSERT_TRUE(s.waitForTitle("Resolve issues"));
		const std::vector<std::string> tags = {"issue_0", "issue_1", "issue_2"};
		ASSERT_TRUE(s.waitUntil([&] { return choiceIn(list, "issue_2") != nullptr; }));
		// The list starts with each issue chosen, so a press takes an issue out.
		EXPECT_EQ(chosenIn(list, tags), (std::vector<bool>{true, true, true}));
		for (const FixIssues::Issue &issue : finder.issues())
		{
			EXPECT_TRUE(s.showsText(issue.fullMessage())) << issue.fullMessage();
		}
		EXPECT_TRUE(s.showsText(", MET1: turned 0 for "));
		struct Press
		{
			const char *tag;
			std::vector<bool> after;
		};
		// issue_1 is pressed once and stays out; issue_2 is pressed twice and comes back. That
		// leaves issues 0 and 2 for the resolve step.
		const Press presses[] = {
			{"issue_1", {true, false, true}},
			{"issue_2", {true, false, false}},
			{"issue_2", {true, false, true}},
		};
		for (const Press &p : presses)
		{
			ASSERT_TRUE(s.press(p.tag));
			EXPECT_EQ(chosenIn(list, tags), p.after) << p.tag;
			for (size_t i = 0; i < tags.size(); i++)
			{
				// The scene's own selection is checked beside the buttons, since a tick that
				// changed alone would not alter what is resolved.
				EXPECT_EQ(list->isSelected((int)i), p.after[i]) << p.tag << i;
			}
		}
		ASSERT_TRUE(s.press("resolve"));
		ASSERT_TRUE(s.waitForDialog("Resolved 2 selected issues."));
		closeMessage(s);
		// Residues 0 and 2 are corrected to 70; residue 1, whose issue was taken out, keeps 100.
		const float angles[] = {70, 100, 70};
		for (int i = 0; i < 3; i++)
		{
			TorsionRef stored = seq.residues()[i].copyTorsionRef(
			    "CA-CB-CG-CD" + std::to_string(i));
			EXPECT_FLOAT_EQ(stored.angle(), angles[i]) << i;
		}
		quitProgram(s);
	}
	remove_earlier_edition();
}

// The condition and the icon are groups; a press on the value chooses
// "when value is:", and a rule without a value starts on "assigned".
TEST(DrovenelChoiceScenes, IconOptionsAreTwoGroups)
{
	// A rule as it is before its options open, and what opening them makes of it. The condition
	// pair follows the order of the tags "equivalent" and "assigned".
	struct Opening
	{
		const char *header;
		const char *value;
		bool assigned;
		int icon;
		std::vector<bool> condition;
		// Opening the page can change the rule itself: the two rules with an empty value go in
		// with assigned false and come out with it true.
		bool assignedAfter;
	};
	const Opening openings[] = {
		{"ligand", "ATP", false, 2, {true, false}, false},
		{"ligand", "ATP", true, 0, {false, true}, true},
		{"ligand", "", false, 7, {false, true}, true},
		{"", "", false, 1, {false, true}, true},
	};
	const std::vector<std::string> conditions = {"equivalent", "assigned"};
	// The vector is filled completely before a page opens, because each page works on a reference
	// to one of its rules and a later push_back could move them.
	std::vector<Rule> rules;
	for (const Opening &o : openings)
	{
		Rule rule(Rule::ChangeIcon);
		rule.header = o.header;
		rule.headervalue = o.value;
		rule.assigned = o.assigned;
		rule.point_type = o.icon;
		rules.push_back(rule);
	}

	install_earlier_edition();
	{
		e2e::Session s;
		Scene *menu = s.scene();
		for (size_t k = 0; k < rules.size(); k++)
		{
			const Opening &o = openings[k];
			Rule &rule = rules[k];
			ChangeIconOptions *options = new ChangeIconOptions(menu, rule);
			options->show();
			ASSERT_TRUE(s.waitForTitle("Change icon options"));
			EXPECT_EQ(chosenIn(options, conditions), o.condition) << k;
			EXPECT_EQ(chosenIn(options, iconTags()), onlyIcon(o.icon)) << k;
			EXPECT_EQ(rule.assigned, o.assignedAfter) << k;
			ASSERT_TRUE(s.press("back"));
			// Consecutive pages carry the same title, so the test waits for the menu before it
			// opens the next one; otherwise the old page could satisfy the wait for the title.
			ASSERT_TRUE(s.waitUntil([&] { return s.scene() == menu; }));
		}

		// Presses on the first rule's options, its header and value kept.
		Rule &rule = rules[0];
		ChangeIconOptions *options = new ChangeIconOptions(menu, rule);
		options->show();
		ASSERT_TRUE(s.waitForTitle("Change icon options (ligand)"));
		struct Press
		{
			const char *tag;
			std::vector<bool> condition;
			bool assigned;
			int icon;
			const char *value;
		};
		// The two groups are independent: pt_5 leaves the condition alone, and "assigned" leaves
		// icon 5 in place. Pressing "assigned" also clears the value "ATP", and going back to
		// "equivalent" does not restore it.
		const Press presses[] = {
			{"pt_5", {true, false}, false, 5, "ATP"},
			{"pt_5", {true, false}, false, 5, "ATP"},
			{"assigned", {false, true}, true, 5, ""},
			{"assigned", {false, true}, true, 5, ""},
			{"pt_0", {false, true}, true, 0, ""},
			{"equivalent", {true, false}, false, 0, ""},
		};
		for (const Press &p : presses)
		{
			ASSERT_TRUE(s.press(p.tag)) << p.tag;
			EXPECT_EQ(chosenIn(options, conditions), p.condition) << p.tag;
			EXPECT_EQ(chosenIn(options, iconTags()), onlyIcon(p.icon)) << p.tag;
			EXPECT_EQ(rule.assigned, p.assigned) << p.tag;
			EXPECT_EQ(rule.point_type, p.icon) << p.tag;
			EXPECT_EQ(rule.headervalue, p.value) << p.tag;
		}
		// Puts the condition on "assigned" first, so that the change made by pressing the value
		// can be seen.
		ASSERT_TRUE(s.press("assigned"));
		ASSERT_TRUE(s.press("header_value"));
		ASSERT_TRUE(s.waitForTitle("Choose header value"));
		// The page for choosing a value is in front now, but the options scene behind it still
		// exists and can be read.
		EXPECT_EQ(chosenIn(options, conditions), (std::vector<bool>{true, false}));
		EXPECT_FALSE(rule.assigned);
		quitProgram(s);
	}
	remove_earlier_edition();
}

// One lone choice per axis, chosen while the axis is shown; pressing one
// shows it in place of the last shown axis.
TEST(DrovenelChoiceScenes, AxesMenuLinesAreLoneChoices)
{
	install_earlier_edition();
	{
		e2e::Session s;
		Scene *menu = s.scene();
		{
			// The manager and the space live in this inner block and end before the session does,
			// so the menu that uses their cluster has to be closed inside it.
			KeptEntityManager kept;
			PentamerSpace p("", "axes_choices");
			KelvoSpaceItem *root = p.space(kelvo::Torsions);
			ClusterSVD *cluster = root->cluster();
			// Five rows give the five lines axis_0 to axis_4 that the tags below rely on.
			ASSERT_EQ(cluster->rows(), 5u);
			AxesMenu *axes = new AxesMenu(menu);
			axes->setCluster(cluster);
			axes->setData(root->data());
			axes->show();
			ASSERT_TRUE(s.waitForTitle("SVD axes"));
			const std::vector<std::string> tags = {"axis_0", "axis_1", "axis_2",
			                                       "axis_3", "axis_4"};
			// The first three axes are shown at the start, one for each display slot.
			EXPECT_EQ(chosenIn(axes, tags),
			          (std::vector<bool>{true, true, true, false, false}));
			struct Press
			{
				const char *tag;
				std::vector<bool> after;
				// The axes in slot order, which the choices alone cannot tell.
				std::vector<size_t> shown;
			};
			// From {0, 1, 2}, pressing axis_4 drops the front axis 0, moves the others up and puts
			// 4 at the end: {1, 2, 4}. Pressing axis_0 later drops 1 in the same way and gives {2,
			// 4, 0}.
			const Press presses[] = {
				{"axis_4", {false, true, true, false, true}, {1, 2, 4}},
				// A shown axis stays where it is.
				{"axis_2", {false, true, true, false, true}, {1, 2, 4}},
				{"axis_0", {true, false, true, false, true}, {2, 4, 0}},
			};
			for (const Press &press : presses)
			{
				ASSERT_TRUE(s.press(press.tag));
				EXPECT_EQ(chosenIn(axes, tags), press.after) << press.tag;
				EXPECT_EQ((std::vector<size_t>{cluster->axis(0), cluster->axis(1),
				                               cluster->axis(2)}), press.shown)
				    << press.tag;
			}
			// The menu goes before the space it reads.
			ASSERT_TRUE(s.press("back"));
			ASSERT_TRUE(s.waitUntil([&] { return s.scene() == menu; }));
			// Lets the session run on after the menu scene is back in front, before the space and
			// its cluster are destroyed at the end of the block.
			s.runFor(200);
		}
		quitProgram(s);
	}
	remove_earlier_edition();
}
