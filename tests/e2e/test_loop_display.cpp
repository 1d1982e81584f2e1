// The loop building display, reached from a molecule's menu in the Kelvo
// space of ubiquitin: two models of it, one with residues 7-10 removed,
// with reflections gemmi made from the complete deposit. For the complete
// polymer "Begin build loop" does nothing; for the gapped one the builder
// runs, its conformers take the polymer's place in the view, the torsion
// CSV holds one row per non-clashing conformer, "See clusters" opens their
// Kelvo space, and leaving while the builder runs stops and joins it.
#include <fstream>
#include <string>

#include <SDL2/SDL.h>
#include <gemmi/model.hpp>
#include <gemmi/pdb.hpp>
#include <gemmi/resinfo.hpp>
#include <gemmi/to_pdb.hpp>
#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include "../refinement/synthetic_data.h"
#include "app/DrovWindow.h"
#include "core/atoms/AtomGroup.h"
#include "core/entities/Model.h"
#include "core/entities/Polymer.h"
#include "display/DisplayUnit.h"
#include "entity_steps.h"
#include "kelvo_session.h"
#include "refinement/Loopy.h"
#include "scenes/LoopyDisplay.h"
#include "scenes/kspace/ClusterView.h"
#include "scenes/kspace/ConfSpaceView.h"
#include "toolkit/Window.h"

namespace
{
// The deposit as the data were made from it, without the residues from
// first to last.
void write_without(const std::string &from, const std::string &to, int first, int last)
{
	gemmi::Structure st = gemmi::read_pdb_file(from);
	for (gemmi::Chain &ch : st.models[0].chains)
	{
		std::vector<gemmi::Residue> kept;
		for (gemmi::Residue &r : ch.residues)
		{
			if (r.seqid.num.value < first || r.seqid.num.value > last)
			{
				kept.push_back(r);
			}
		}
		ch.residues = kept;
	}
	std::ofstream out(to);
	gemmi::write_pdb(st, out);
}

size_t loop_csv_rows(const std::string &path)
{
	std::ifstream in(path);
	std::string line;
	size_t n = 0;
	while (std::getline(in, line))
	{
		n++;
	}
	return n > 0 ? n - 1 : 0;
}

ConfSpaceView *loop_kspace(e2e::Session &s)
{
	return dynamic_cast<ConfSpaceView *>(s.scene());
}

LoopyDisplay *loop_display(e2e::Session &s)
{
	return dynamic_cast<LoopyDisplay *>(s.scene());
}

glm::ivec2 loop_point_pixel(ConfSpaceView *view, int point)
{
	ClusterView *cloud = view->shownView();
	glm::vec4 p = cloud->projection() * cloud->model() *
	              glm::vec4(cloud->point(point).position, 1.f);
	p /= p.w;
	return glm::ivec2((p.x + 1) / 2 * Window::_width, (1 - p.y) / 2 * Window::_height);
}

// Opens the loop display of the molecule drawn as that point.
void open_loop_display(e2e::Session &s, int point)
{
	ConfSpaceView *view = loop_kspace(s);
	ASSERT_NE(view, nullptr);
	glm::ivec2 at = loop_point_pixel(view, point);
	SDL_Event e{};
	e.type = SDL_MOUSEMOTION;
	e.motion.x = at.x;
	e.motion.y = at.y;
	SDL_PushEvent(&e);
	s.tick();
	s.clickAt(at.x, at.y, false);
	ASSERT_TRUE(s.waitForTag("mutate"));
	ASSERT_TRUE(s.press("mutate"));
	ASSERT_TRUE(s.waitUntil([&] { return loop_display(s) != nullptr; }));
	ASSERT_TRUE(s.waitForTag("looping"));
	ASSERT_NE(s.button("clusters"), nullptr);
}
}

TEST(LoopDisplay, BuildsTheGapShowsConformersClustersThemAndStopsWhenLeft)
{
#ifdef KELVO_SANITIZED
	// Instrumented, whole chains refine for minutes: ubiquitin's first
	// residues stand in for it.
	const int residues = 20;
#else
	const int residues = 0;
#endif
	std::string folder = e2e::freshFolder("loop_display");
	SyntheticData data = make_synthetic_data(std::string(KELVO_TEST_DATA_DIR) + "/1ubi.pdb",
	                                         folder, 2.0, 20.0, glm::dvec3(0.0), 47,
	                                         residues, true);
	write_without(data.reference, folder + "/gapped.pdb", 7, 10);
	write_without(data.reference, folder + "/whole.pdb", 1000, 1000);
	std::string letters = data.letters;
	for (char &c : letters) c = (char)tolower(c);

	e2e::Session s({"load=gapped.pdb,whole.pdb"}, {}, folder);
	ASSERT_TRUE(s.waitForLine("Found file: whole.pdb"));
	ASSERT_TRUE(s.press("entities"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));
	makeEntity(s, letters, "ubiquitin");
	ASSERT_TRUE(s.press("tools"));
	ASSERT_TRUE(s.press("automodel"));
	ASSERT_TRUE(s.waitUntil([&] {
		return s.window()->progressBar() == nullptr && s.showsText("2 models");
	}, 180000));
	Model *gapped = Model::byName("gapped");
	ASSERT_NE(gapped, nullptr);
	gapped->setDataFile(data.mtz);

	ASSERT_TRUE(s.press("entity_ubiquitin"));
	ASSERT_TRUE(s.waitForTitle("Entity - ubiquitin"));
	ASSERT_TRUE(s.press("conf_space"));
	ASSERT_TRUE(s.waitForDialog("Found 2 unrefined molecules"));
	ASSERT_TRUE(s.press("yes"));
	ASSERT_TRUE(s.waitForDialog("Choose number of threads"));
	ASSERT_TRUE(s.press("ok"));
	ASSERT_TRUE(s.waitForTitle("Refined 2 models.", 600000));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitUntil([&] {
		return loop_kspace(s) && loop_kspace(s)->shownView() &&
		       loop_kspace(s)->shownView()->pointCount() == 2;
	}, 30000));
	s.runFor(200);

	// Each molecule's menu opens its display; the complete one has no gap.
	int gappedPoint = -1;
	for (int point = 0; point < 2 && gappedPoint < 0; point++)
	{
		open_loop_display(s, point);
		LoopyDisplay *display = loop_display(s);
		ASSERT_NE(display, nullptr);
		if (display->loopy().loops().empty())
		{
			ASSERT_TRUE(s.press("looping"));
			s.runFor(300);
			EXPECT_FALSE(display->building());
			EXPECT_EQ(display->nonClashing(), 0u);
			ASSERT_TRUE(s.press("back"));
			ASSERT_TRUE(s.waitUntil([&] { return loop_kspace(s) != nullptr; }));
			s.runFor(200);
		}
		else
		{
			gappedPoint = point;
		}
	}
	ASSERT_GE(gappedPoint, 0);
	LoopyDisplay *display = loop_display(s);
	ASSERT_NE(display, nullptr);
	Loopy &loopy = display->loopy();
	ASSERT_EQ(loopy.loops().size(), 1u);
	const std::string csv = folder + "/" + display->csvName();
	EXPECT_EQ(display->csvName(), "gapped_A_loop_torsions.csv");

	// Rough solutions close the chain to about 0.1 A; three batches (one
	// when instrumented, where each takes ten times as long).
	loopy.setRmsdLimit(0.5f);
#ifdef KELVO_SANITIZED
	loopy.maxBatches = 1;
#else
	loopy.maxBatches = 3;
#endif
	ASSERT_TRUE(s.press("looping"));
	ASSERT_TRUE(s.waitForLine("Hooking up A-LYS6:C to A-THR7:N", 60000));
	ASSERT_TRUE(s.waitForLine("Reached 10 rough solutions.", 120000));
	// The joined loop is what the view shows, moved as conformers come.
	ASSERT_TRUE(s.waitUntil([&] {
		return display->units().size() == 1 && loopy.atoms() != nullptr;
	}));
	ASSERT_TRUE(s.waitUntil([&] { return !display->building(); }, 300000));
	ASSERT_GT(loopy.nonClash().size(), 0u);
	ASSERT_TRUE(s.waitUntil([&] {
		return loop_csv_rows(csv) == loopy.nonClash().size() &&
		       display->clusteringsSaved() > 0;
	}, 60000));
	s.runFor(300);
	EXPECT_EQ(loop_csv_rows(csv), loopy.nonClash().size());

	// Its Kelvo space: one point per non-clashing conformer.
	const size_t conformers = loopy.nonClash().size();
	ASSERT_TRUE(s.press("clusters"));
	ASSERT_TRUE(s.waitUntil([&] {
		return loop_kspace(s) && loop_kspace(s)->shownView() &&
		       loop_kspace(s)->shownView()->pointCount() == conformers;
	}, 30000));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitUntil([&] { return loop_display(s) != nullptr; }));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitUntil([&] { return loop_kspace(s) != nullptr; }));
	s.runFor(200);

	// Leaving while the builder runs stops it and joins its threads.
	open_loop_display(s, gappedPoint);
	display = loop_display(s);
	ASSERT_NE(display, nullptr);
	display->loopy().setRmsdLimit(0.5f);
	ASSERT_TRUE(s.press("looping"));
	ASSERT_TRUE(s.waitUntil([&] { return display->building(); }));
	ASSERT_TRUE(s.waitUntil([&] { return display->nonClashing() > 0; }, 120000));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitUntil([&] { return loop_kspace(s) != nullptr; }, 120000));
	s.runFor(300);
	quitProgram(s);
}
