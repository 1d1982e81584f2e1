// drovenel's own scenes end to end: its file list, its sandbox and the
// self-loading display that shows an MTZ's reflection cloud, swaps it for
// a wedge and for its Fourier map and back.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "../e2e/entity_steps.h"
#include "../refinement/synthetic_data.h"
#include "display/DisplayUnit.h"
#include "display/GuiDensity.h"
#include "display/GuiRefls.h"
#include "earlier/Display.h"
#include "core/atoms/AtomGroup.h"
#include "display/GuiAtom.h"
#include "earlier/edition.h"
#include "kelvo_session.h"
#include "scenes/edition.h"
#include "toolkit/Button.h"

namespace
{
	// The hooks as drovenel's entry installs them, for one test.
	class Drovenel : public ::testing::Test
	{
	protected:
		// Runs before the test body, so the hooks are in place before any session is constructed
		// and builds its scenes.
		void SetUp() override
		{
			install_earlier_edition();
		}

		// gtest calls this even when an ASSERT has left the body early. The session is a local of
		// the body, so it is already destroyed when the hooks are removed.
		void TearDown() override
		{
			remove_earlier_edition();
		}
	};

	// Null while another kind of scene is shown, which lets the tests poll it until the display
	// has opened.
	earlier::Display *shownDisplay(e2e::Session &s)
	{
		return dynamic_cast<earlier::Display *>(s.scene());
	}
}

TEST_F(Drovenel, StartsWithItsOwnFileListAndAnEmptySandbox)
{
	e2e::Session s;
	ASSERT_TRUE(s.waitForTag("sandbox"));
	ASSERT_TRUE(s.press("files"));
	ASSERT_TRUE(s.waitForTitle("Drovenel file system"));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTag("sandbox"));

	ASSERT_TRUE(s.press("sandbox"));
	// The sandbox is recognised by its type, as a button tag could not tell which scene class was
	// built.
	ASSERT_TRUE(s.waitUntil([&] {
		return dynamic_cast<earlier::SandboxView *>(s.scene()) != nullptr;
	}));
	earlier::SandboxView *view = dynamic_cast<earlier::SandboxView *>(s.scene());
	// With no file behind it the view has neither atoms, reflections nor density, and "back" is
	// its only button.
	EXPECT_EQ(view->atomGroup(), nullptr);
	EXPECT_EQ(view->unit()->guiRefls, nullptr);
	EXPECT_EQ(view->unit()->guiDensity, nullptr);
	EXPECT_EQ(s.tags(), std::vector<std::string>{"back"});
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTag("sandbox"));
	quitProgram(s);
}

TEST_F(Drovenel, ShowsReflectionsInAWedgeAndAsTheirFourierMap)
{
	std::string folder = e2e::freshFolder("drovenel_mtz");
	// The session below loads data.mtz from this folder, so the data must be written before the
	// session starts.
	make_synthetic_data(std::string(KELVO_TEST_DATA_DIR) + "/1ubi.pdb", folder,
	                    3.0, 20.0, glm::dvec3(0), 5);
	e2e::Session s({"load=data.mtz"}, {}, folder);
	ASSERT_TRUE(s.waitForLine("Found file: data.mtz"));
	ASSERT_TRUE(s.press("files"));
	ASSERT_TRUE(s.waitForTitle("Drovenel file system"));
	ASSERT_TRUE(s.press("file_data.mtz"));
	ASSERT_TRUE(s.waitUntil([&] { return shownDisplay(s) != nullptr; }));
	earlier::Display *display = shownDisplay(s);
	// The unit is kept, but its members are read afresh after each press because the buttons
	// replace or clear them.
	DisplayUnit *unit = display->unit();

	// The cloud, with the half-wedge button shown first.
	ASSERT_NE(unit->guiRefls, nullptr);
	EXPECT_FALSE(unit->guiRefls->isDisabled());
	EXPECT_TRUE(display->showingReflections());
	// A slice of -1 is the full cloud and goes with the "half_wedge" button; 1 is the wedge and
	// goes with "full_wedge". The button names what a press will show, not what is shown now.
	EXPECT_FLOAT_EQ(unit->guiRefls->slice(), -1);
	ASSERT_NE(s.button("half_wedge"), nullptr);
	EXPECT_EQ(s.button("full_wedge"), nullptr);
	EXPECT_NE(s.button("fft"), nullptr);
	EXPECT_TRUE(s.showsText("Fourier"));

	// The wedge buttons alternate.
	ASSERT_TRUE(s.press("half_wedge"));
	EXPECT_FLOAT_EQ(unit->guiRefls->slice(), 1);
	EXPECT_EQ(s.button("half_wedge"), nullptr);
	ASSERT_TRUE(s.press("full_wedge"));
	EXPECT_FLOAT_EQ(unit->guiRefls->slice(), -1);
	EXPECT_EQ(s.button("full_wedge"), nullptr);

	// "fft" swaps the cloud for the map's surface, and back.
	ASSERT_TRUE(s.press("fft"));
	ASSERT_NE(unit->guiDensity, nullptr);
	ASSERT_NE(unit->map, nullptr);
	// The cloud is only disabled and stays in the unit, so the second press can enable it again.
	// The map and its surface are dropped instead, and both pointers become null.
	EXPECT_TRUE(unit->guiRefls->isDisabled());
	EXPECT_FALSE(display->showingReflections());
	EXPECT_GT(unit->guiDensity->vertexCount(), 0u);
	ASSERT_TRUE(s.press("fft"));
	EXPECT_EQ(unit->guiDensity, nullptr);
	EXPECT_EQ(unit->map, nullptr);
	EXPECT_FALSE(unit->guiRefls->isDisabled());
	EXPECT_TRUE(display->showingReflections());

	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Drovenel file system"));
	quitProgram(s);
}

TEST_F(Drovenel, ShowsAFilesAtomsAndWritesThemOnMechanics)
{
	std::string folder = e2e::freshFolder("drovenel_atoms");
	e2e::Session s({"load=1ubi.pdb"}, {"1ubi.pdb"}, folder);
	ASSERT_TRUE(s.waitForLine("Found file: 1ubi.pdb"));
	ASSERT_TRUE(s.press("files"));
	ASSERT_TRUE(s.waitForTitle("Drovenel file system"));
	ASSERT_TRUE(s.press("file_1ubi.pdb"));
	ASSERT_TRUE(s.waitUntil([&] { return shownDisplay(s) != nullptr; }));
	earlier::Display *display = shownDisplay(s);
	ASSERT_NE(display->atomGroup(), nullptr);
	// A loose lower bound: it shows that the whole structure was loaded without tying the test to
	// an exact atom count.
	EXPECT_GT(display->atomGroup()->size(), 600u);
	ASSERT_NE(display->unit()->guiAtoms, nullptr);
	// The view owns the file's atoms: it offers to tie them up.
	ASSERT_TRUE(s.press("recalculate"));
	// The new button is waited for, since it need not be there as soon as the press returns. It
	// takes the place of "recalculate", which must then be gone.
	ASSERT_TRUE(s.waitForTag("refine_positions"));
	EXPECT_EQ(s.button("recalculate"), nullptr);

	// "mechanics" writes the atoms to tmp.pdb, over what was there.
	std::ofstream(folder + "/tmp.pdb") << "old\n";
	// The first press has to replace foreign text, the second the output of the first. The
	// temporary stream above is closed at the end of its statement, so "old" is on disk before
	// either press.
	for (int press = 0; press < 2; press++)
	{
		ASSERT_TRUE(s.press("mechanics"));
		// Opened anew in each pass to read what that press wrote. There is no wait, so the file
		// must be complete when the press returns.
		std::ifstream in(folder + "/tmp.pdb");
		std::string text((std::istreambuf_iterator<char>(in)),
		                 std::istreambuf_iterator<char>());
		// If the atoms were appended instead of written over the file, "old" would still be found
		// here.
		EXPECT_EQ(text.find("old"), std::string::npos) << press;
		EXPECT_NE(text.find("ATOM"), std::string::npos) << press;
	}
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Drovenel file system"));
	quitProgram(s);
}
