// The distance maker from the entity hub's sequence button on 1tii's B
// pentamer: atoms picked on the sequence and confirmed one by one, the
// distance and the angle measured within each molecule into a table equal
// to gemmi's figures from the deposit, the table added to the database and
// a rule colouring the Kelvo space by it; leaving while it measures stops
// the worker and takes its progress bar away.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/DrovWindow.h"
#include "app/ProgressBar.h"
#include "core/data/Metadata.h"
#include "core/entities/Entity.h"
#include "core/entities/EntityManager.h"
#include "core/entities/Residue.h"
#include "core/entities/Sequence.h"
#include "display/ColourScheme.h"
#include "entity_steps.h"
#include "kelvo_session.h"
#include "pentamer_steps.h"
#include "scenes/DistanceMaker.h"
#include "scenes/MetadataView.h"
#include "scenes/kspace/ClusterView.h"
#include "scenes/kspace/ConfSpaceView.h"
#include "scenes/kspace/RuleOptions.h"
#include "toolkit/Renderable.h"
#include "toolkit/TextEntry.h"

namespace
{
std::string toxin_residue(int number)
{
	return EntityManager::manager()->entity("toxin")->sequence()
	    ->residueLike(ResidueId(number))->desc();
}

DistanceMaker *maker_of(e2e::Session &s)
{
	return dynamic_cast<DistanceMaker *>(s.scene());
}

// Picks residue and atom on the maker and answers the question it asks.
void pick_and_answer(e2e::Session &s, int residue, const std::string &atom,
                     const std::string &opening, bool yes = true)
{
	std::string desc = toxin_residue(residue);
	pickSequenceAtom(s, desc, atom);
	ASSERT_TRUE(s.waitForDialog(opening + desc + atom + "?"))
	    << s.dialogText();
	ASSERT_TRUE(s.press(yes ? "yes" : "no"));
	ASSERT_TRUE(s.waitUntil([&] { return s.dialog() == nullptr; }));
}

// The table shown once the worker is done, each molecule's value checked
// against the expected one; back on the maker afterwards unless added.
Metadata *expect_measured(e2e::Session &s, const std::string &header,
                          const std::function<double(const char *)> &expected,
                          const std::string &barText)
{
	bool barSeen = false;
	EXPECT_TRUE(s.waitUntil([&] {
		ProgressBar *bar = s.window()->progressBar();
		barSeen = barSeen || (bar && e2e::textOf(bar->label()) == barText);
		return dynamic_cast<MetadataView *>(s.scene()) != nullptr;
	}, 60000)) << s.title() << s.dialogText();
	EXPECT_TRUE(barSeen) << barText;
	EXPECT_TRUE(s.waitUntil([&] {
		return s.window()->progressBar() == nullptr;
	}));
	MetadataView *view = dynamic_cast<MetadataView *>(s.scene());
	if (view == nullptr || view->table() == nullptr)
	{
		ADD_FAILURE() << "no table";
		return nullptr;
	}
	Metadata *table = view->table();
	for (const char *chain : pentamerChains)
	{
		const KeyValues *row = table->valuesForInstance(std::string("1tii_") +
		                                                chain);
		EXPECT_NE(row, nullptr) << chain;
		if (row != nullptr)
		{
			EXPECT_EQ(row->count(header), 1u) << chain << " " << header;
			EXPECT_NEAR(row->at(header).number, expected(chain), 0.01)
			    << chain << " " << header;
		}
	}
	return table;
}

double angle_at(gemmi::Position a, gemmi::Position b, gemmi::Position c)
{
	gemmi::Position u = a - b, v = c - b;
	return std::acos(u.dot(v) / (u.length() * v.length())) * 180 / M_PI;
}

// From the hub: the positions space, its molecules left unrefined.
ConfSpaceView *open_position_space(e2e::Session &s)
{
	EXPECT_TRUE(s.press("conf_space", false));
	EXPECT_TRUE(s.press("atom_positions"));
	EXPECT_TRUE(s.waitForDialog("Found 5 unrefined molecules"));
	EXPECT_TRUE(s.press("no"));
	EXPECT_TRUE(s.waitForDialog("Use torsion angles without refinement?"));
	EXPECT_TRUE(s.press("no"));
	ConfSpaceView *view = nullptr;
	EXPECT_TRUE(s.waitUntil([&] {
		view = dynamic_cast<ConfSpaceView *>(s.scene());
		return view && view->shownView() != nullptr;
	}, 60000));
	return view;
}
}

TEST(DistanceMaker, DistanceAndAngleInEveryMoleculeColourTheKelvoSpace)
{
	gemmi::Structure st = pentamerDeposit();
	e2e::Session s({"load=1tii.pdb"}, {"1tii.pdb"});
	ASSERT_TRUE(s.waitForLine("Found file: 1tii.pdb"));
	openPentamerHub(s, "1tii");
	ASSERT_TRUE(s.press("sequence"));
	ASSERT_TRUE(s.waitForTag("ruler"));
	DistanceMaker *maker = maker_of(s);
	ASSERT_NE(maker, nullptr);
	EXPECT_EQ(maker->entity(), EntityManager::manager()->entity("toxin"));
	EXPECT_EQ(e2e::hoverText(dynamic_cast<Renderable *>(s.button("ruler"))),
	          "measuring distances");

	// "No" keeps the stage; the ruler at stage 1 turns to angles and
	// forgets the first atom, the protractor back to distances.
	pick_and_answer(s, 10, "CA", "Measure distance from atom ", false);
	EXPECT_EQ(maker->stage(), 0);
	pick_and_answer(s, 12, "CA", "Measure distance from atom ");
	EXPECT_EQ(maker->stage(), 1);
	ASSERT_TRUE(s.press("ruler"));
	EXPECT_EQ(maker->mode(), 1);
	EXPECT_EQ(maker->stage(), 0);
	EXPECT_EQ(maker->picked(0).residue, nullptr);
	EXPECT_EQ(e2e::hoverText(dynamic_cast<Renderable *>(s.button("angle"))),
	          "measuring angles");
	ASSERT_TRUE(s.press("angle"));
	EXPECT_EQ(maker->mode(), 0);
	ASSERT_NE(s.button("ruler"), nullptr);

	// CA 10 to CB 21, within each molecule.
	pick_and_answer(s, 10, "CA", "Measure distance from atom ");
	pick_and_answer(s, 21, "CB", "Measure distance to atom ");
	EXPECT_EQ(maker->header(), "10CA to 21CB");
	// Turning to angles at once forgets the picks, not the measure.
	ASSERT_TRUE(s.press("ruler"));
	EXPECT_EQ(maker->picked(1).residue, nullptr);
	Metadata *distances = expect_measured(s, "10CA to 21CB",
	    [&](const char *c) {
		return pentamerAtom(st, c, 10, "CA").dist(pentamerAtom(st, c, 21, "CB"));
	}, "Calculating distances...");
	ASSERT_NE(distances, nullptr);
	std::map<std::string, float> measured;
	for (const char *c : pentamerChains)
	{
		measured[std::string("1tii_") + c] =
		    distances->valuesForInstance(std::string("1tii_") + c)
		        ->at("10CA to 21CB").number;
	}
	ASSERT_TRUE(s.press("add"));
	ASSERT_TRUE(s.waitUntil([&] { return maker_of(s) == maker; }));
	EXPECT_EQ(maker->stage(), 0);
	EXPECT_TRUE(Metadata::master()->valuesForInstance("1tii_D") != nullptr &&
	            Metadata::master()->valuesForInstance("1tii_D")
	                ->count("10CA to 21CB") == 1);

	// An angle: a new pick starts again from the first atom.
	EXPECT_EQ(maker->mode(), 1);
	pick_and_answer(s, 10, "CA", "Measure angle from atom ");
	pick_and_answer(s, 21, "CB", "Measure angle through atom ");
	pick_and_answer(s, 15, "CA", "Measure angle to atom ");
	EXPECT_EQ(maker->header(), "10CA through 21CB to 15CA");
	expect_measured(s, "10CA through 21CB to 15CA", [&](const char *c) {
		return angle_at(pentamerAtom(st, c, 10, "CA"),
		                pentamerAtom(st, c, 21, "CB"),
		                pentamerAtom(st, c, 15, "CA"));
	}, "Calculating angles...");
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitUntil([&] { return maker_of(s) == maker; }));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Entity - toxin"));

	// The measured distances colour the positions space through a rule.
	ConfSpaceView *space = open_position_space(s);
	ASSERT_NE(space, nullptr);
	ASSERT_TRUE(s.press("rules"));
	ASSERT_TRUE(s.waitForTitle("Rule list"));
	ASSERT_TRUE(s.press("add"));
	ASSERT_TRUE(s.waitForTitle("Add new rule"));
	ASSERT_TRUE(s.press("vary_colour"));
	ASSERT_TRUE(s.press("header"));
	ASSERT_TRUE(s.waitForTitle("Choose header"));
	ASSERT_TRUE(s.press("10CA to 21CB")) << ::testing::PrintToString(s.tags());
	ASSERT_TRUE(s.waitUntil([&] {
		Button *b = s.button("header");
		return b && e2e::textOf(dynamic_cast<Renderable *>(b)) ==
		                "10CA to 21CB";
	}));
	ASSERT_TRUE(s.press("options"));
	ASSERT_TRUE(s.waitForTitle("Vary colour options"));
	VaryColourOptions *range = dynamic_cast<VaryColourOptions *>(s.scene());
	ASSERT_NE(range, nullptr);
	float low = 1e9, high = -1e9;
	for (const auto &m : measured)
	{
		low = std::min(low, m.second);
		high = std::max(high, m.second);
	}
	ASSERT_LT(low, high);
	char text[32];
	snprintf(text, sizeof(text), "%.2f", low);
	EXPECT_EQ(range->minEntry()->text(), text);
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Add new rule"));
	ASSERT_TRUE(s.press("create"));
	ASSERT_TRUE(s.waitForTitle("Rule list"));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitUntil([&] { return s.scene() == space; }));
	s.runFor(100);

	ClusterView *cloud = space->shownView();
	ASSERT_EQ(cloud->pointCount(), 5u);
	ColourScheme scheme(BlueOrange, false);
	for (size_t i = 0; i < cloud->pointCount(); i++)
	{
		std::string id = cloud->molecule((int)i)->id();
		glm::vec4 want = scheme.colour((measured.at(id) - low) / (high - low));
		glm::vec4 got = cloud->point(i).color;
		for (int k = 0; k < 4; k++)
		{
			EXPECT_NEAR(got[k], want[k], 0.01) << id << " " << k;
		}
	}
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Entity - toxin"));
	quitProgram(s);
}

// Copies of the deposit as further models, so that a measure takes long
// enough to be left while it runs.
TEST(DistanceMaker, LeavingWhileMeasuringStopsTheWorker)
{
	std::string folder = e2e::freshFolder("distance_maker_stop");
	const int copies = 6;
	e2e::Session s(pentamerCopies(folder, copies), {}, folder);
	ASSERT_TRUE(s.waitForLine("Found file: copy" + std::to_string(copies - 1) +
	                          ".pdb", 60000));
	openPentamerHub(s, "copy" + std::to_string(copies - 1), copies);

	// Left before the worker starts, and left while it works: no table, no
	// bar left behind, the hub still answers.
	for (bool started : {false, true})
	{
		ASSERT_TRUE(s.press("sequence"));
		ASSERT_TRUE(s.waitForTag("ruler"));
		DistanceMaker *maker = maker_of(s);
		ASSERT_NE(maker, nullptr);
		pick_and_answer(s, 10, "CA", "Measure distance from atom ");
		pick_and_answer(s, 21, "CB", "Measure distance to atom ");
		EXPECT_TRUE(maker->measuring());
		if (started)
		{
			ASSERT_TRUE(s.waitUntil([&] {
				ProgressBar *bar = s.window()->progressBar();
				return bar && bar->ticks() >= 1;
			}, 120000));
			ASSERT_LT(s.window()->progressBar()->ticks(), copies);
		}
		ASSERT_TRUE(s.press("back"));
		ASSERT_TRUE(s.waitForTitle("Entity - toxin"));
		EXPECT_TRUE(s.waitUntil([&] {
			return s.window()->progressBar() == nullptr;
		})) << started;
		s.runFor(200);
		EXPECT_EQ(dynamic_cast<MetadataView *>(s.scene()), nullptr);
		EXPECT_TRUE(s.linesWith("Measuring failed").empty());
	}
	quitProgram(s);
}
