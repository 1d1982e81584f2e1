// drovenel's axis explorer on the refined torsion space of 1tii's B
// pentamer: no options menu; every answer but the atom motions shows the
// caution note, and "yes" to the atom motions switches to them.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../e2e/toxin_steps.h"
#include "earlier/edition.h"
#include "kelvo_session.h"
#include "scenes/kspace/AxisExplorer.h"

TEST(DrovenelAxisExplorer, HasNoOptionsAndCautionsOnEveryOtherAnswer)
{
	install_earlier_edition();
	{
		std::string letters;
		std::string folder = toxin_steps::pentamer_folder("drovenel_axis", 0, letters);
		e2e::Session s({"load=1tii.pdb"}, {}, folder);
		toxin_steps::open_hub(s, letters);
		toxin_steps::open_refined_space(s);
		if (HasFatalFailure())
		{
			remove_earlier_edition();
			return;
		}
		toxin_steps::make_reference(s, 0);
		std::vector<std::string> tags = toxin_steps::click_arrow(s, 0);
		ASSERT_TRUE(has(tags, "explore_axis"));
		ASSERT_TRUE(s.press("explore_axis"));
		ASSERT_TRUE(s.waitUntil([&] {
			return toxin_steps::explorer_of(s) != nullptr;
		}, 60000));
		AxisExplorer *explorer = toxin_steps::explorer_of(s);

		// "no" and the tags of the current options all meet the caution.
		ASSERT_TRUE(s.waitForDialog("Would you like to see the atom motions"));
		ASSERT_TRUE(s.press("no"));
		ASSERT_TRUE(s.waitForDialog("Note that this slider linearly interpolates"));
		closeMessage(s);
		EXPECT_EQ(s.button("menu"), nullptr) << "no options menu";
		EXPECT_FALSE(s.showsText("Menu"));
		const char *options[] = {"menu", "options_main_chain", "options_save_state",
		                         "options_alter_min", "options_save_map"};
		for (const char *tag : options)
		{
			explorer->buttonPressed(tag, nullptr);
			EXPECT_TRUE(s.dialogText().rfind("Note that this slider", 0) == 0)
			    << tag << ": " << s.dialogText();
			closeMessage(s);
		}
		EXPECT_EQ(explorer->minimum(), -1);
		EXPECT_EQ(explorer->maximum(), 1);
		EXPECT_FALSE(std::ifstream(folder + "/save_map.mtz").good());

		// "yes_adjust" alone is acted on: the atom motions.
		explorer->askForAtomMotions();
		ASSERT_TRUE(s.waitForDialog("Would you like to see the atom motions"));
		ASSERT_TRUE(s.press("yes"));
		ASSERT_TRUE(s.waitUntil([&] { return s.dialog() == nullptr; }));
		EXPECT_FALSE(explorer->motions().entries().empty());
		ASSERT_TRUE(s.press("back"));
		ASSERT_TRUE(s.waitUntil([&] {
			return toxin_steps::space_of(s) != nullptr;
		}, 60000));
		quitProgram(s);
	}
	remove_earlier_edition();
}
