// Paging of the entity list and of the sequence view, and the residue
// descriptions the sequence view shows on hover.
#include <gtest/gtest.h>

#include "core/entities/EntityManager.h"
#include "core/entities/PolymerEntity.h"
#include "core/entities/Sequence.h"
#include "entity_steps.h"
#include "kelvo_session.h"
#include "toolkit/Button.h"
#include "toolkit/Renderable.h"

namespace
{
	// Counts the tags that begin with "entity_": rfind with position 0 can match only at the
	// start, so a tag with that text further in adds nothing.
	size_t entityLines(e2e::Session &s)
	{
		size_t n = 0;
		for (const std::string &t : s.tags())
		{
			n += (t.rfind("entity_", 0) == 0);
		}
		return n;
	}
}

// Seven entities fit beside "Add entity" on the first page, so nine split as 7 + 2, with e8 the
// first on the second page.
TEST(EntityList, NineEntitiesTakeTwoPages)
{
	e2e::Session s;
	for (int i = 1; i <= 9; i++)
	{
		PolymerEntity e;
		e.setName("e" + std::to_string(i));
		// All nine share one sequence and differ only in name; the 7 + 2 counted below shows that
		// insertIfUnique keeps each of them.
		Sequence seq("mkvl", 0);
		e.setSequence(&seq);
		EntityManager::manager()->insertIfUnique(e);
	}
	ASSERT_TRUE(s.press("entities"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));
	EXPECT_TRUE(s.showsText("Add entity"));
	EXPECT_EQ(entityLines(s), 7u);
	EXPECT_TRUE(s.showsText("(1 / 2)"));
	EXPECT_NE(s.button("entity_e7"), nullptr);
	EXPECT_EQ(s.button("entity_e8"), nullptr);
	EXPECT_NE(s.button("tools"), nullptr);

	ASSERT_TRUE(s.press("scroll_forward"));
	ASSERT_TRUE(s.waitForText("(2 / 2)"));
	EXPECT_EQ(entityLines(s), 2u);
	EXPECT_FALSE(s.showsText("Add entity"));
	EXPECT_EQ(s.button("scroll_forward"), nullptr);
	ASSERT_TRUE(s.press("entity_e9"));
	ASSERT_TRUE(s.waitForTitle("Entity - e9"));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));
	// The page is kept on the way back.
	EXPECT_TRUE(s.showsText("(2 / 2)"));
}

TEST(SequenceView, OneHundredAndFiftyResiduesFitOnePageAndOneMoreTurnsIt)
{
	struct Case
	{
		size_t length;
		bool secondPage;
	} cases[] = {{150, false}, {151, true}};

	for (const Case &c : cases)
	{
		e2e::Session s;
		ASSERT_TRUE(s.press("entities"));
		ASSERT_TRUE(s.waitForTitle("Protein entities"));
		std::string letters;
		for (size_t i = 0; i < c.length; i++)
		{
			// Repeats six letters: index 0 gives m, 5 gives g, 6 gives m again. Index 150 gives m,
			// the lone residue of the second page.
			letters += "mkvlag"[i % 6];
		}
		typeNewEntity(s, letters);
		EXPECT_TRUE(s.showsText(std::to_string(c.length) + " res."));
		ASSERT_TRUE(s.press("sequence"));
		ASSERT_TRUE(s.waitForTitle("Sequence view"));

		// Five lines of thirty, numbered at both ends.
		std::vector<Button *> residues = s.buttons("residue");
		// Holds for both lengths, as residue 151 must wait for the next page.
		EXPECT_EQ(residues.size(), 150u) << c.length;
		EXPECT_TRUE(s.showsText("1 -  "));
		EXPECT_TRUE(s.showsText(" - 30"));
		EXPECT_TRUE(s.showsText("121 -  "));
		EXPECT_TRUE(s.showsText(" - 150"));
		// The size check above lets the test run on after a failure, so this stops it before
		// residues[0] is read from an empty list.
		ASSERT_FALSE(residues.empty());
		EXPECT_EQ(e2e::hoverText(dynamic_cast<Renderable *>(residues[0])),
		          "MET1");
		EXPECT_EQ(e2e::textOf(dynamic_cast<Renderable *>(residues[1])), "K");

		// One comparison serves both cases: the button must be absent at 150 and present at 151.
		EXPECT_EQ(s.button("scroll_forward") != nullptr, c.secondPage);
		if (c.secondPage)
		{
			ASSERT_TRUE(s.press("scroll_forward"));
			ASSERT_TRUE(s.waitForText("151 -  "));
			EXPECT_EQ(s.buttons("residue").size(), 1u);
			EXPECT_TRUE(s.showsText(" - 151"));
			EXPECT_NE(s.button("scroll_back"), nullptr);
			EXPECT_EQ(s.button("scroll_forward"), nullptr);
		}
	}
}
