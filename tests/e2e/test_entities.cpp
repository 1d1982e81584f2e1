// The entity road from the main menu in an empty working folder: the
// entity list, a new entity typed in, its creation form with the
// sequence view, the refusals of a missing or repeated name, the hub of
// a stored entity with its pages and its answers while it has no models,
// and a deletion that asks first.
#include <algorithm>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "entity_steps.h"
#include "kelvo_session.h"
#include "toolkit/Button.h"
#include "toolkit/Menu.h"
#include "toolkit/TextButton.h"

TEST(EntityRoad, MakesAnEntityFromATypedSequenceInAnEmptyFolder)
{
	e2e::Session s;
	ASSERT_TRUE(s.press("entities"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));
	EXPECT_TRUE(s.showsText("Add entity"));
	EXPECT_EQ(s.button("tools"), nullptr);
	EXPECT_TRUE(s.buttons("tools").empty());

	typeNewEntity(s, "mkvlaaglll");
	EXPECT_TRUE(s.showsText("10 res."));
	EXPECT_TRUE(s.showsText("Entity name:"));
	EXPECT_TRUE(s.showsText("Enter..."));
	std::vector<std::string> tags = s.tags();
	for (const char *t : {"cancel", "create", "sequence", "enter_name"})
	{
		EXPECT_TRUE(has(tags, t)) << t;
	}
	for (const char *t : {"delete", "conf_space", "refine", "second_page"})
	{
		EXPECT_FALSE(has(tags, t)) << t;
	}

	// The new entity's sequence opens the sequence view.
	ASSERT_TRUE(s.press("sequence"));
	ASSERT_TRUE(s.waitForTitle("Sequence view"));
	EXPECT_TRUE(s.showsText("1 -  "));
	EXPECT_TRUE(s.showsText(" - 10"));
	EXPECT_EQ(s.button("scroll_forward"), nullptr);
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("New entity"));

	// Nothing typed: the placeholder is no name.
	ASSERT_TRUE(s.press("create"));
	ASSERT_TRUE(s.waitForDialog("Entity has no name"));
	EXPECT_EQ(s.title(), "New entity");
	closeMessage(s);

	nameEntity(s, "toxin");
	ASSERT_TRUE(s.press("create"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));
	EXPECT_TRUE(s.showsText("toxin"));
	EXPECT_TRUE(s.showsText("0 models"));
	EXPECT_TRUE(s.waitForTag("tools"));

	// The same name again is refused and the form stays.
	typeNewEntity(s, "mkvl");
	nameEntity(s, "toxin");
	ASSERT_TRUE(s.press("create"));
	ASSERT_TRUE(s.waitForDialog("Entity with same name exists"));
	EXPECT_EQ(s.title(), "New entity");
	closeMessage(s);
	ASSERT_TRUE(s.press("cancel"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));
	EXPECT_EQ(s.buttons("entity_toxin").size(), 1u);

	quitProgram(s);
}

TEST(EntityRoad, TheHubOfAnEntityWithoutModelsOpensNothingThatNeedsThem)
{
	e2e::Session s;
	ASSERT_TRUE(s.press("entities"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));
	makeEntity(s, "mkvlaaglll", "with_underscore");

	ASSERT_TRUE(s.press("entity_with_underscore"));
	ASSERT_TRUE(s.waitForTitle("Entity - with_underscore"));
	EXPECT_TRUE(s.showsText("0 models / 0 molecules"));
	std::vector<std::string> tags = s.tags();
	for (const char *t : {"sequence", "conf_space", "search_pdb", "metadata",
	                      "refine", "display_options", "fix_issues",
	                      "path_finding", "second_page", "delete", "back"})
	{
		EXPECT_TRUE(has(tags, t)) << t;
	}
	EXPECT_FALSE(has(tags, "create"));

	const std::string none = "No models detected, have you modelled your "
	                         "entities?";
	for (const char *t : {"refine", "conf_space"})
	{
		ASSERT_TRUE(s.press(t)) << t;
		EXPECT_EQ(s.dialogText(), none) << t;
		closeMessage(s);
	}
	// A right click offers the three kinds of space; each needs models.
	ASSERT_TRUE(s.press("conf_space", false));
	Menu *menu = dynamic_cast<Menu *>(s.dialog());
	ASSERT_NE(menu, nullptr);
	std::vector<std::string> options;
	for (TextButton *b : menu->options())
	{
		options.push_back(b->text());
	}
	EXPECT_EQ(options, (std::vector<std::string>{
	    "refined torsions", "atom positions", "B factors"}));
	ASSERT_TRUE(s.press("atom_positions"));
	EXPECT_EQ(s.dialogText(), none);
	closeMessage(s);

	// The structure search opens without models: it needs the sequence.
	ASSERT_TRUE(s.press("search_pdb"));
	ASSERT_TRUE(s.waitForTitle("Search PDB by with_underscore sequence"));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Entity - with_underscore"));

	// Two pages; back on the first shows exactly one page of buttons.
	ASSERT_TRUE(s.press("second_page"));
	ASSERT_TRUE(s.waitForTag("b_factors"));
	EXPECT_TRUE(has(s.tags(), "refinement"));
	EXPECT_TRUE(s.buttons("conf_space").empty());
	ASSERT_TRUE(s.press("first_page"));
	ASSERT_TRUE(s.waitForTag("conf_space"));
	EXPECT_EQ(s.buttons("conf_space").size(), 1u);
	EXPECT_TRUE(s.buttons("b_factors").empty());
	EXPECT_EQ(s.buttons("second_page").size(), 1u);

	// Deleting asks first; "No" keeps the entity.
	ASSERT_TRUE(s.press("delete"));
	ASSERT_TRUE(s.waitForDialog("Delete entity with_underscore"));
	ASSERT_TRUE(s.press("no"));
	EXPECT_EQ(s.title(), "Entity - with_underscore");
	ASSERT_TRUE(s.press("delete"));
	ASSERT_TRUE(s.press("yes"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));
	EXPECT_TRUE(s.buttons("entity_with_underscore").empty());
	EXPECT_EQ(s.button("tools"), nullptr);
}
