// The warp map of 1tii's B pentamer from the entity hub: the pathfinding
// form with a rule and a reference, the map view's clicks, plot,
// refinement, stop and save, leaving while a refinement or a plot runs,
// and a subset too small for any motion.
#include <fstream>
#include <string>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "app/DrovWindow.h"
#include "entity_steps.h"
#include "kelvo_session.h"
#include "scenes/MapView.h"
#include "scenes/MatrixPlot.h"
#include "scenes/PathFinding.h"
#include "toolkit/Button.h"
#include "toolkit/TextButton.h"
#include "toolkit/Window.h"

namespace
{
const std::string toxinChain = "gasqffkdncnrttaslvegveltkyisdinnntdgmyvvsstgg"
                               "vwrisrakdypdnvmtaemrkiamaavlsgmrvnmcaspasspnviwaielea";
// The first residues of each B chain: a plan over whole chains takes
// minutes.
#ifdef KELVO_SANITIZED
const int warpResidues = 12;
#else
const int warpResidues = 20;
#endif

std::string folder_for_warps(const std::string &name)
{
	std::string folder = e2e::freshFolder(name);
	std::ifstream in(std::string(KELVO_TEST_DATA_DIR) + "/1tii.pdb");
	std::ofstream out(folder + "/1tii.pdb");
	std::string line;
	while (std::getline(in, line))
	{
		bool atom = line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0;
		if (atom && (std::string("DEFGH").find(line[21]) == std::string::npos ||
		             atoi(line.substr(22, 4).c_str()) > warpResidues))
		{
			continue;
		}
		out << line << "\n";
	}
	std::ofstream(folder + "/notes.csv") << "molecule,ligand\n1tii_D,yes\n1tii_E,yes\n1tii_F,yes\n";
	std::ofstream(folder + "/pairs.csv") << "molecule,pair\n1tii_D,yes\n1tii_E,yes\n";
	return folder;
}

MapView *map_view(e2e::Session &s)
{
	return dynamic_cast<MapView *>(s.scene());
}

// The window pixel of a point of the map given as fractions of its sides.
void map_pixel(e2e::Session &s, float fx, float fy, int *x, int *y)
{
	glm::vec3 lo, hi;
	map_view(s)->mapPlot()->boundaries(&lo, &hi);
	float gx = lo.x + fx * (hi.x - lo.x), gy = lo.y + fy * (hi.y - lo.y);
	s.scene()->convertToPixels(&gx, &gy);
	*x = (int)std::lround(gx);
	*y = (int)std::lround(gy);
}

int filled_cells(MapView *v)
{
	int n = 0;
	for (int i = 0; i < v->resolution(); i++)
	{
		for (int j = 0; j < v->resolution(); j++)
		{
			n += v->cell(i, j) != 0 ? 1 : 0;
		}
	}
	return n;
}

// The rule editor opened from the form: the rule takes the key.
void rule_on(e2e::Session &s, const std::string &key)
{
	ASSERT_TRUE(s.press("make_rule"));
	ASSERT_TRUE(s.waitForTitle("Edit rule"));
	ASSERT_TRUE(s.press("header"));
	ASSERT_TRUE(s.press(key)) << s.title() << ::testing::PrintToString(s.tags());
	ASSERT_TRUE(s.waitForTitle("Edit rule"));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Pathfinding for toxin"));
}

std::string rule_hover(e2e::Session &s)
{
	for (Button *b : s.buttons("make_rule"))
	{
		Renderable *r = dynamic_cast<Renderable *>(b);
		if (e2e::textOf(r).rfind("Line series on ", 0) == 0)
		{
			return e2e::hoverText(r);
		}
	}
	return "";
}

void choose_reference(e2e::Session &s, const std::string &id)
{
	ASSERT_TRUE(s.press("get_structure"));
	ASSERT_TRUE(s.waitForTitle("Set reference structure"));
	ASSERT_TRUE(s.press(id));
	ASSERT_TRUE(s.waitForTitle("Pathfinding for toxin"));
}

// The toxin's hub after its molecules were refined.
void refined_toxin(e2e::Session &s)
{
	ASSERT_TRUE(s.waitForLine("Found file: 1tii.pdb"));
	ASSERT_TRUE(s.press("entities"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));
	makeEntity(s, toxinChain.substr(0, warpResidues), "toxin");
	ASSERT_TRUE(s.press("tools"));
	ASSERT_TRUE(s.press("automodel"));
	ASSERT_TRUE(s.waitForLine("Chain H in model 1tii becomes toxin", 60000));
	ASSERT_TRUE(s.waitUntil([&] {
		return s.window()->progressBar() == nullptr && s.showsText("1 models");
	}, 60000));
	ASSERT_TRUE(s.press("entity_toxin"));
	ASSERT_TRUE(s.waitForTitle("Entity - toxin"));
	ASSERT_TRUE(s.press("refine"));
	ASSERT_TRUE(s.waitForDialog("Choose number of threads"));
	ASSERT_TRUE(s.press("ok"));
	ASSERT_TRUE(s.waitForTitle("Refined 1 models.", 300000));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Entity - toxin"));
}
}

TEST(WarpMap, FromTheHubThroughClicksPlotRefinementAndLeaving)
{
	e2e::Session s({"load=1tii.pdb", "add=notes.csv", "add=pairs.csv"}, {}, folder_for_warps("warp_map"));
	refined_toxin(s);
	ASSERT_TRUE(s.press("second_page"));
	ASSERT_TRUE(s.press("refinement"));
	ASSERT_TRUE(s.waitForTitle("Pathfinding for toxin"));

	// No reference yet: "Start" is shown but cannot be pressed.
	EXPECT_FALSE(s.buttons("start").empty());
	EXPECT_EQ(s.button("start"), nullptr);
	rule_on(s, "ligand");
	EXPECT_TRUE(s.showsText("Line series on ligand"));
	EXPECT_EQ(rule_hover(s), "found 3 molecules");
	choose_reference(s, "1tii_D");
	EXPECT_TRUE(s.showsText("1tii_D"));
	ASSERT_NE(s.button("start"), nullptr);
	ASSERT_TRUE(s.press("start"));
	ASSERT_TRUE(s.waitForTitle("Warp space"));
	MapView *view = map_view(s);
	ASSERT_NE(view, nullptr);
	ASSERT_TRUE(s.waitForTag("plot"));
	s.runFor(100);

	// A click at the map's centre scores the middle cell and no other.
	int x = 0, y = 0;
	map_pixel(s, 0.51f, 0.51f, &x, &y);
	s.clickAt(x, y);
	s.runFor(50);
	EXPECT_GT(view->cell(25, 25), 0.f);
	EXPECT_EQ(filled_cells(view), 1);
	EXPECT_EQ(s.banner(), std::to_string(view->cell(25, 25)));
	s.clickAt(10, 10);
	EXPECT_EQ(filled_cells(view), 1) << "a click off the map";

	// Plot scores every cell.
	ASSERT_TRUE(s.press("plot"));
	ASSERT_TRUE(s.waitUntil([&] { return !view->plotting(); }, 120000));
	s.runFor(50);
	EXPECT_GE(filled_cells(view), 2499);
	EXPECT_GT(view->cell(0, 0), view->cell(25, 25)) << "the corner lies far from the reference";

	// Refine: the map is inert until Stop has paused it.
	ASSERT_TRUE(s.press("refine"));
	ASSERT_TRUE(s.waitForTag("stop"));
	EXPECT_FALSE(view->ready());
	ASSERT_TRUE(s.waitForLine("Starting score: ", 60000));
	const float before = view->cell(5, 5);
	map_pixel(s, 0.11f, 0.11f, &x, &y);
	s.clickAt(x, y);
	EXPECT_EQ(view->cell(5, 5), before);
	ASSERT_TRUE(s.press("stop"));
	EXPECT_TRUE(s.showsText("Pausing..."));
	EXPECT_EQ(s.button("useless"), nullptr) << "Pausing... cannot be pressed";
	ASSERT_TRUE(s.waitForTag("refine", 300000));
	EXPECT_TRUE(s.showsText("Refine"));
	EXPECT_TRUE(view->ready());
	EXPECT_TRUE(std::ifstream(s.folder() + "/done.json").good());

	// The state file's name is refused.
	ASSERT_TRUE(s.press("save_space"));
	ASSERT_TRUE(s.waitForDialog("Enter json filename to save"));
	s.typeText("kelvo.json");
	s.key(SDLK_RETURN);
	ASSERT_TRUE(s.waitForDialog("kelvo.json is a reserved filename"));
	closeMessage(s);

	// Leaving while refining: the view abandons the run and joins it.
	ASSERT_TRUE(s.press("refine"));
	ASSERT_TRUE(s.waitUntil([&] { return s.linesWith("Starting score: ").size() >= 2; }, 60000));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Pathfinding for toxin"));

	// Leaving while plotting.
	ASSERT_TRUE(s.press("start"));
	ASSERT_TRUE(s.waitForTitle("Warp space"));
	ASSERT_TRUE(s.press("plot"));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Pathfinding for toxin"));

	// Two molecules give no motions: the form says so.
	rule_on(s, "pair");
	EXPECT_EQ(rule_hover(s), "found 2 molecules");
	EXPECT_TRUE(s.showsText("1tii_D")) << "the reference is among them";
	ASSERT_TRUE(s.press("start"));
	ASSERT_TRUE(s.waitForDialog("Cannot derive any atomic motions."));
	EXPECT_TRUE(s.waitForTitle("Pathfinding for toxin"));
	closeMessage(s);

	// A rule that leaves the reference out resets it.
	ASSERT_TRUE(s.press("delete_rule"));
	EXPECT_FALSE(s.showsText("Line series on"));
	choose_reference(s, "1tii_G");
	rule_on(s, "ligand");
	EXPECT_TRUE(s.showsText("choose..."));
	EXPECT_EQ(s.button("start"), nullptr);
	quitProgram(s);
}
