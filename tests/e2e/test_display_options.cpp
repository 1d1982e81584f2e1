// An entity's display options from its hub: the two switches, the way to
// the ball-and-stick list faded while every atom is ball-and-stick, and
// residues added by numbers and ranges, counted, refused on bad syntax
// and removed again.
#include <gtest/gtest.h>

#include "core/data/VisualPreferences.h"
#include "core/entities/Entity.h"
#include "core/entities/EntityManager.h"
#include "entity_steps.h"
#include "kelvo_session.h"
#include "scenes/DisplayOptions.h"
#include "toolkit/Button.h"
#include "toolkit/TickBoxes.h"

namespace
{
// Ubiquitin's letters: residues 1 to 76.
const char *ubiquitinLetters = "mqifvktltgktitlevepsdtienvkakiqdkegippdqqrli"
                               "fagkqledgrtlsdyniqkestlhlvlrlrgg";

VisualPreferences &prefs_of(const std::string &name)
{
	return EntityManager::manager()->entity(name)->visualPreferences();
}

std::vector<int> listed_numbers(const std::string &name)
{
	std::vector<int> numbers;
	for (const ResidueId &id : prefs_of(name).residues())
	{
		numbers.push_back(id.num);
	}
	return numbers;
}

void add_range(e2e::Session &s, const std::string &text)
{
	ASSERT_TRUE(s.press("add"));
	ASSERT_TRUE(s.waitForDialog("Residue range"));
	s.typeText(text);
	s.key(SDLK_RETURN);
	ASSERT_TRUE(s.waitForDialog("Added "));
}
}

TEST(DisplayOptions, SwitchesAndBallAndStickResiduesByRange)
{
	e2e::Session s;
	ASSERT_TRUE(s.press("entities"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));
	makeEntity(s, ubiquitinLetters, "ubq");
	ASSERT_TRUE(s.press("entity_ubq"));
	ASSERT_TRUE(s.waitForTitle("Entity - ubq"));
	ASSERT_TRUE(s.press("display_options"));
	ASSERT_TRUE(s.waitForTitle("Display options"));

	// Every atom is ball-and-stick at first: the list cannot be reached.
	EXPECT_TRUE(prefs_of("ubq").showsCAlpha());
	EXPECT_TRUE(prefs_of("ubq").ballAndStick());
	EXPECT_EQ(s.button("ball_and_stick_options"), nullptr);
	ASSERT_EQ(s.buttons("ball_and_stick_options").size(), 2u);

	ASSERT_TRUE(s.press("calpha_trace"));
	EXPECT_FALSE(prefs_of("ubq").showsCAlpha());
	ASSERT_TRUE(s.press("all_ball_and_stick"));
	EXPECT_FALSE(prefs_of("ubq").ballAndStick());
	ASSERT_TRUE(s.press("ball_and_stick_options"));
	ASSERT_TRUE(s.waitForTitle("Ball and stick options"));

	struct Case
	{
		std::string text;
		std::string message;
		std::vector<int> listed;
	};
	const Case cases[] = {
	    {"10-12,15", "Added 4, missed 0 residues.\n", {10, 11, 12, 15}},
	    {"12-10", "Added 0, missed 0 residues.\n"
	              "Aborted early due to syntax errors.", {10, 11, 12, 15}},
	    {"1-2-3,5", "Added 0, missed 0 residues.\n"
	                "Aborted early due to syntax errors.", {10, 11, 12, 15}},
	    // Far beyond the sequence: only its own numbers are tried.
	    {"75-2000000000", "Added 2, missed 0 residues.\n",
	     {10, 11, 12, 15, 75, 76}},
	    {"80", "Added 0, missed 1 residues.\n", {10, 11, 12, 15, 75, 76}},
	    {"15", "Added 1, missed 0 residues.\n", {10, 11, 12, 15, 75, 76, 15}},
	};
	for (const Case &c : cases)
	{
		add_range(s, c.text);
		EXPECT_EQ(s.dialogText(), c.message) << c.text;
		EXPECT_EQ(listed_numbers("ubq"), c.listed) << c.text;
		closeMessage(s);
	}

	// The list shows the residues; one cross removes only its own line.
	EXPECT_TRUE(s.showsText("(+) add residue"));
	ASSERT_TRUE(s.press("__del_3"));
	EXPECT_EQ(listed_numbers("ubq"), (std::vector<int>{10, 11, 12, 75, 76, 15}));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Display options"));

	// Ticking every atom again fades the way to the list.
	ASSERT_TRUE(s.press("all_ball_and_stick"));
	EXPECT_TRUE(prefs_of("ubq").ballAndStick());
	EXPECT_EQ(s.button("ball_and_stick_options"), nullptr);
	ASSERT_TRUE(s.press("all_ball_and_stick"));
	EXPECT_NE(s.button("ball_and_stick_options"), nullptr);
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Entity - ubq"));
	quitProgram(s);
}
