// Entity metrics from the main menu on 1tii's B pentamer: a distance and
// an angle between picked atoms, measured in every molecule into a
// metadata table, against gemmi's figures from the deposit; a "different"
// choice is refused for the first entry and Calculate without a measure
// says so; leaving while it measures stops the worker.
#include <chrono>
#include <cmath>
#include <iostream>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "app/DrovWindow.h"
#include "core/data/Metadata.h"
#include "core/entities/Entity.h"
#include "core/entities/EntityManager.h"
#include "core/entities/Residue.h"
#include "core/entities/Sequence.h"
#include "entity_steps.h"
#include "kelvo_session.h"
#include "pentamer_steps.h"
#include "scenes/CompareEntities.h"
#include "scenes/MetadataView.h"
#include "toolkit/Button.h"
#include "toolkit/Renderable.h"

namespace
{
// From the entity metrics: chooses entity i by its label.
void choose_entity(e2e::Session &s, int i, const std::string &label)
{
	ASSERT_TRUE(s.press("choose_" + std::to_string(i)));
	ASSERT_TRUE(s.waitForTitle("Choose entity " + std::to_string(i + 1)));
	ASSERT_TRUE(s.press(label)) << ::testing::PrintToString(s.tags());
	ASSERT_TRUE(s.waitForTitle("Entity metrics"));
}

// Picks the atom of the toxin's residue for entry i from its sequence.
void choose_atom(e2e::Session &s, int i, int residue, const std::string &atom)
{
	std::string desc = EntityManager::manager()->entity("toxin")->sequence()
	                       ->residueLike(ResidueId(residue))->desc();
	ASSERT_TRUE(s.press("atom_" + std::to_string(i)));
	pickSequenceAtom(s, desc, atom);
	ASSERT_TRUE(s.waitForTitle("Entity metrics"));
}

CompareEntities *metrics_of(e2e::Session &s)
{
	return dynamic_cast<CompareEntities *>(s.scene());
}

// Waits for the table and checks each molecule's value against gemmi's.
void expect_table(e2e::Session &s, const std::string &header,
                  const std::function<double(const std::string &)> &expected)
{
	ASSERT_TRUE(s.waitUntil([&] {
		return dynamic_cast<MetadataView *>(s.scene()) != nullptr;
	}, 60000)) << s.title() << s.dialogText();
	Metadata *table = dynamic_cast<MetadataView *>(s.scene())->table();
	ASSERT_NE(table, nullptr);
	for (const char *chain : pentamerChains)
	{
		const KeyValues *row = table->valuesForInstance(std::string("1tii_") +
		                                                chain);
		ASSERT_NE(row, nullptr) << chain;
		ASSERT_EQ(row->count(header), 1u) << chain << " " << header;
		EXPECT_NEAR(row->at(header).number, expected(chain), 0.01) << chain;
	}
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Entity metrics"));
}
}

TEST(EntityMetrics, DistancesAndAnglesOverThePentamerMatchGemmi)
{
	gemmi::Structure st = pentamerDeposit();
	e2e::Session s({"load=1tii.pdb"}, {"1tii.pdb"});
	ASSERT_TRUE(s.waitForLine("Found file: 1tii.pdb"));
	ASSERT_TRUE(s.press("entities"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));
	makeEntity(s, pentamerLetters(st, "D"), "toxin");
	ASSERT_TRUE(s.press("tools"));
	ASSERT_TRUE(s.press("automodel"));
	ASSERT_TRUE(s.waitForLine("Chain H in model 1tii becomes toxin", 60000));
	ASSERT_TRUE(s.waitUntil([&] {
		return s.window()->progressBar() == nullptr && s.showsText("1 models");
	}, 60000));
	ASSERT_TRUE(s.waitUntil([&] {
		if (s.button("models") != nullptr)
		{
			return true;
		}
		s.press("back", true, 500);
		return false;
	}, 30000)) << s.title() << ::testing::PrintToString(s.tags());

	ASSERT_TRUE(s.press("entities", false));
	ASSERT_TRUE(s.press("metrics")) << ::testing::PrintToString(s.tags());
	ASSERT_TRUE(s.waitForTitle("Entity metrics"));

	// Nothing ticked: Calculate is offered but says what is missing.
	ASSERT_TRUE(s.waitForText("These settings should produce no duplicate"));
	ASSERT_TRUE(s.press("calculate"));
	ASSERT_TRUE(s.waitForDialog("Choose a measure"));
	closeMessage(s);

	ASSERT_TRUE(s.press("distance"));
	ASSERT_TRUE(s.waitForTag("choose_1"));
	// Ticked but no entity chosen yet.
	EXPECT_EQ(s.button("calculate"), nullptr);

	// "different" is not a choice for the first entry.
	choose_entity(s, 0, "toxin");
	CompareEntities *scene = metrics_of(s);
	ASSERT_NE(scene, nullptr);
	EXPECT_EQ(scene->acceptableEntityList(),
	          (std::set<std::string>{"different toxin", "toxin"}));
	choose_entity(s, 0, "different toxin");
	EXPECT_EQ(scene->entry(0).choice, "");
	choose_entity(s, 0, "toxin");
	choose_entity(s, 1, "toxin");
	choose_atom(s, 0, 10, "CA");
	choose_atom(s, 1, 21, "CB");
	ASSERT_TRUE(s.waitForText("These settings should produce no duplicate"));
	EXPECT_EQ(scene->makeHeader(), scene->entry(0).atom_desc() +
	          " in toxin to " + scene->entry(1).atom_desc() + " in toxin");
	ASSERT_TRUE(s.press("calculate"));
	// A plain entity name searches every molecule of the model for the
	// second atom, and the smallest distance is kept.
	expect_table(s, scene->makeHeader(), [&](const std::string &c) {
		double best = 1e9;
		for (const char *other : pentamerChains)
		{
			best = std::min(best, pentamerAtom(st, c, 10, "CA")
			                          .dist(pentamerAtom(st, other, 21, "CB")));
		}
		return best;
	});

	// An angle through a third atom.
	ASSERT_TRUE(s.press("angle"));
	ASSERT_TRUE(s.waitForTag("choose_2"));
	choose_entity(s, 2, "toxin");
	choose_atom(s, 2, 15, "CA");
	ASSERT_TRUE(s.press("calculate"));
	expect_table(s, scene->makeHeader(), [&](const std::string &c) {
		// Again the smallest over every pair of molecules for the others.
		double best = 1e9;
		gemmi::Position a = pentamerAtom(st, c, 10, "CA");
		for (const char *c1 : pentamerChains)
		{
			for (const char *c2 : pentamerChains)
			{
				gemmi::Position b = pentamerAtom(st, c1, 21, "CB");
				gemmi::Position d = pentamerAtom(st, c2, 15, "CA");
				gemmi::Position u = a - b, v = d - b;
				best = std::min(best, std::acos(u.dot(v) / (u.length() *
				                      v.length())) * 180 / M_PI);
			}
		}
		return best;
	});

	ASSERT_TRUE(s.press("back"));
	quitProgram(s);
}

// Left while it measures six copies of the pentamer, the scene stops its
// worker at the next model: leaving takes well under a whole measurement,
// and nothing reports a failure.
TEST(EntityMetrics, LeavingWhileMeasuringStopsTheWorker)
{
	std::string folder = e2e::freshFolder("entity_metrics_stop");
	const int copies = 6;
	e2e::Session s(pentamerCopies(folder, copies), {}, folder);
	ASSERT_TRUE(s.waitForLine("Found file: copy" + std::to_string(copies - 1) +
	                          ".pdb", 60000));
	openPentamerHub(s, "copy" + std::to_string(copies - 1), copies);
	ASSERT_TRUE(s.waitUntil([&] {
		if (s.button("models") != nullptr)
		{
			return true;
		}
		s.press("back", true, 500);
		return false;
	}, 30000)) << s.title();
	ASSERT_TRUE(s.press("entities", false));
	ASSERT_TRUE(s.press("metrics"));
	ASSERT_TRUE(s.waitForTitle("Entity metrics"));
	ASSERT_TRUE(s.press("distance"));
	ASSERT_TRUE(s.waitForTag("choose_1"));
	choose_entity(s, 0, "toxin");
	choose_entity(s, 1, "toxin");
	choose_atom(s, 0, 10, "CA");
	choose_atom(s, 1, 21, "CB");

	auto start = std::chrono::steady_clock::now();
	ASSERT_TRUE(s.press("calculate"));
	ASSERT_TRUE(s.waitUntil([&] {
		return dynamic_cast<MetadataView *>(s.scene()) != nullptr;
	}, 300000));
	const double whole = std::chrono::duration<double>(
	    std::chrono::steady_clock::now() - start).count();
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Entity metrics"));

	ASSERT_TRUE(s.press("calculate"));
	ASSERT_TRUE(metrics_of(s)->measuring());
	start = std::chrono::steady_clock::now();
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitUntil([&] { return metrics_of(s) == nullptr; }));
	const double left = std::chrono::duration<double>(
	    std::chrono::steady_clock::now() - start).count();
	std::cout << "Left in " << left << " s; a whole measurement took "
	          << whole << " s" << std::endl;
	// Waiting for every model takes nearly a whole measurement; the next
	// model's loading, all the sanitizers leave of it.
	EXPECT_LT(left, whole * 0.75);
	EXPECT_TRUE(s.linesWith("Measuring failed").empty());
	quitProgram(s);
}
