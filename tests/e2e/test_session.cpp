// The end-to-end driver itself, on the program as it starts: commands run
// and print on their thread, buttons are found by tag and pressed through
// the window's events, dialogs are read, and the program ends cleanly.
#include <fstream>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "kelvo_session.h"
#include "toolkit/Button.h"
#include "toolkit/Renderable.h"

TEST(Session, RunsTheProgramsCommandsAndPressesItsButtons)
{
	e2e::Session s({"load=1ubi.pdb,missing.pdb"}, {"1ubi.pdb"});
	ASSERT_TRUE(s.waitForLine("Found file: 1ubi.pdb"));
	EXPECT_TRUE(s.waitForLine("File not found/accessible: missing.pdb"));
	EXPECT_EQ(s.title(), "Kelvo");
	EXPECT_EQ(s.banner(), "");
	EXPECT_TRUE(s.showsText("Protein entities"));

	// The file menu opens over the main menu; only its options take
	// clicks while it is open, and "Save" writes the state file.
	ASSERT_TRUE(s.press("file_menu"));
	ASSERT_NE(s.dialog(), nullptr);
	EXPECT_EQ(s.button("file_menu"), nullptr);
	ASSERT_TRUE(s.press("save"));
	EXPECT_EQ(s.dialog(), nullptr);
	EXPECT_TRUE(std::ifstream(s.folder() + "/kelvo.json").good());

	// A tag nobody shows is not pressed, and a press waits only so long.
	EXPECT_FALSE(s.press("no_such_tag", true, 200));

	// A disabled button cannot be pressed.
	Button *menu = s.button("file_menu");
	ASSERT_NE(menu, nullptr);
	dynamic_cast<Renderable *>(menu)->setDisabled(true);
	EXPECT_EQ(s.button("file_menu"), nullptr);
	dynamic_cast<Renderable *>(menu)->setDisabled(false);

	s.key(SDLK_ESCAPE);
	ASSERT_TRUE(s.waitForDialog("Are you sure you want to quit?"));
	ASSERT_TRUE(s.press("yes"));
	EXPECT_EQ(s.finish(), 0);
	EXPECT_FALSE(s.running());
}

TEST(Session, ARestartInTheSameFolderReadsItsStateFile)
{
	std::string folder = e2e::freshFolder("session_restart");
	{
		// The report runs once automatic modelling has let go of the
		// models: a save pressed while it still holds them is refused.
		e2e::Session s({"load=1ubi.pdb", "automodel", "report"}, {"1ubi.pdb"},
		               folder);
		ASSERT_TRUE(s.waitForLine("Model 0: 1ubi", 60000));
		ASSERT_TRUE(s.press("file_menu"));
		ASSERT_TRUE(s.press("save"));
		EXPECT_EQ(s.dialog(), nullptr) << s.dialogText();
	}
	e2e::Session again({"report"}, {}, folder);
	EXPECT_TRUE(again.waitForLine("Model 0: 1ubi")) << again.lines().size();
	EXPECT_TRUE(again.linesWith("Could not find json environment").empty());
	EXPECT_EQ(again.title(), "Kelvo");
}
