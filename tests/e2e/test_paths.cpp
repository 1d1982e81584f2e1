// Routes and paths end to end on two refined conformations of ubiquitin's
// first residues (2k39's NMR models, one a file): the new-path form and
// its refusals, the route explorer's preview and slider, storing the
// route as a path, the paths menu with its groups, clustering and a
// purged model, the path detail with its faces, exports and deletion;
// and automatic restarts, which save once per finished refinement and end
// when the user leaves while the route runs.
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <gemmi/mmread.hpp>
#include <gemmi/resinfo.hpp>
#include <gtest/gtest.h>

#include "app/DrovWindow.h"
#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/entities/Instance.h"
#include "core/entities/ModelManager.h"
#include "core/files/Environment.h"
#include "core/files/PathRecords.h"
#include "entity_steps.h"
#include "path_steps.h"
#include "kelvo_session.h"
#include "motion/PlausibleRoute.h"
#include "scenes/kspace/Axes.h"
#include "scenes/kspace/ClusterView.h"
#include "scenes/kspace/ConfSpaceView.h"
#include "scenes/paths/MakeNewPaths.h"
#include "scenes/paths/PathsDetail.h"
#include "scenes/paths/PathsMenu.h"
#include "scenes/paths/RouteExplorer.h"
#include "toolkit/Slider.h"
#include "toolkit/DraggableImage.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"
#include "toolkit/Window.h"

namespace
{
using path_steps::chooseEnd;
using path_steps::countOf;
using path_steps::current;
using path_steps::folderWithModels;
using path_steps::imagesShown;
using path_steps::openDetail;
using path_steps::previewedRoute;
using path_steps::refinedUbiquitin;
using path_steps::slideTo;
using path_steps::typeInto;

std::vector<glm::vec3> positionsOf(Instance *instance)
{
	std::vector<glm::vec3> out;
	for (Atom *a : instance->currentAtoms()->atomVector())
	{
		out.push_back(a->derivedPosition());
	}
	return out;
}


std::vector<std::string> startingWith(const std::vector<std::string> &texts,
                                      const std::string &piece)
{
	std::vector<std::string> out;
	for (const std::string &t : texts)
	{
		if (t.rfind(piece, 0) == 0)
		{
			out.push_back(t);
		}
	}
	return out;
}



size_t atomCount(const gemmi::Model &model)
{
	size_t n = 0;
	for (const gemmi::Chain &c : model.chains)
	{
		for (const gemmi::Residue &r : c.residues)
		{
			n += r.atoms.size();
		}
	}
	return n;
}

bool exists(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

size_t lineCount(const std::string &path)
{
	std::ifstream in(path);
	std::string line;
	size_t n = 0;
	while (std::getline(in, line))
	{
		n++;
	}
	return n;
}

}

TEST(Paths, FromTheHubToStoredPathsTheirMenuDetailAndExports)
{
	RouteExplorer::_threads = -1;
	e2e::Session s({"load=model1.pdb,model2.pdb"}, {}, folderWithModels("paths_road"));
	refinedUbiquitin(s);
	if (HasFatalFailure())
	{
		return;
	}
	// A third conformation, modelled but never refined.
	DrovWindow::addJob("load=model3.pdb");
	DrovWindow::addJob("automodel");
	ASSERT_TRUE(s.waitForLine("in model model3 becomes ubi", 60000));
	ASSERT_TRUE(s.waitUntil([] { return !ModelManager::manager()->busy(); }));

	// No paths yet: the menu holds only the way to make one.
	ASSERT_TRUE(s.press("path_finding"));
	ASSERT_TRUE(s.waitForTitle("Paths menu"));
	EXPECT_NE(s.button("make_new"), nullptr);
	EXPECT_EQ(s.button("path_0"), nullptr);
	EXPECT_EQ(s.button("view_0"), nullptr);
	ASSERT_TRUE(s.press("make_new"));
	ASSERT_TRUE(s.waitForTitle("Make new path"));
	EXPECT_EQ(s.button("next"), nullptr);

	// Only refined molecules are offered as ends.
	ASSERT_TRUE(s.press("get_from"));
	ASSERT_TRUE(s.waitForTitle("Set \"from\" structure"));
	EXPECT_NE(s.button("model1_A"), nullptr);
	EXPECT_NE(s.button("model2_A"), nullptr);
	EXPECT_EQ(s.button("model3_A"), nullptr);
	ASSERT_TRUE(s.press("model1_A"));
	ASSERT_TRUE(s.waitForTitle("Make new path"));
	EXPECT_TRUE(s.showsText("model1_A"));
	// Gone again, so that the space of paths asks no fold-in question.
	Environment::purgeModel("model3");
	EXPECT_EQ(s.button("next"), nullptr) << "one end is not enough";

	chooseEnd(s, "to", "model1_A");
	ASSERT_TRUE(s.press("next"));
	EXPECT_EQ(s.dialogText(), "Please choose different \"from\" and \"to structures.");
	closeMessage(s);
	chooseEnd(s, "to", "model2_A");

	// Numbers as typed, kept as read and shown to one decimal; a distance
	// that is not positive is refused.
	MakeNewPaths *form = current<MakeNewPaths>(s);
	ASSERT_NE(form, nullptr);
	typeInto(s, "entry_0", "12.34");
	EXPECT_FLOAT_EQ(form->momentumDistance(), 12.34f);
	EXPECT_TRUE(s.showsText("12.3"));
	EXPECT_FALSE(s.showsText("12.34"));
	typeInto(s, "entry_2", "3.9");
	EXPECT_EQ(form->flipTrial(), 3);
	for (const char *bad : {"0", "-2"})
	{
		typeInto(s, "entry_1", bad);
		ASSERT_TRUE(s.press("next"));
		EXPECT_EQ(s.dialogText(), "Please choose a sensible (positive non-zero)\n"
		                          "set of  maximum distances.") << bad;
		closeMessage(s);
	}
	typeInto(s, "entry_1", "15");
	typeInto(s, "entry_2", "0");

	// The route: validated, previewed, then scrubbed along its length.
	RouteExplorer *explorer = previewedRoute(s, true);
	ASSERT_NE(explorer, nullptr);
	EXPECT_FALSE(s.linesWith("Route validator says: route").empty());
	EXPECT_FALSE(s.linesWith("Linearity ratio: ").empty());
	EXPECT_FLOAT_EQ(explorer->route()->maximumMomentumDistance, 12.34f);
	EXPECT_FLOAT_EQ(explorer->route()->maximumClashDistance, 15.f);
	EXPECT_TRUE(explorer->autoRestart());
	EXPECT_EQ(RouteExplorer::_threads, 4);
	ASSERT_NE(s.button("start"), nullptr);
	EXPECT_EQ(e2e::textOf(explorer->pauseButton()), "Start");
	EXPECT_EQ(explorer->slider()->value(), 0);
	Instance *start = explorer->route()->startInstance();
	std::vector<std::vector<glm::vec3>> seen{positionsOf(start)};
	for (float f : {0.3f, 0.6f, 1.f})
	{
		slideTo(s, explorer->slider(), f);
		seen.push_back(positionsOf(start));
		EXPECT_NE(seen.back(), seen[seen.size() - 2]) << "at " << f;
	}
	EXPECT_EQ(explorer->slider()->value(), 199);

	ASSERT_TRUE(s.press("add"));
	ASSERT_TRUE(s.waitForTitle("Make new path"));
	ASSERT_EQ(PathManager::manager()->objectCount(), 1u);
	// A second explorer of the run starts at once with the same workers.
	explorer = previewedRoute(s, false);
	ASSERT_NE(explorer, nullptr);
	ASSERT_TRUE(s.press("add"));
	ASSERT_TRUE(s.waitForTitle("Make new path"));
	explorer = previewedRoute(s, false);
	ASSERT_TRUE(s.press("add"));
	ASSERT_TRUE(s.waitForTitle("Make new path"));
	ASSERT_EQ(PathManager::manager()->objectCount(), 3u);

	// The pair's three paths on one line, opened as three lines with eyes.
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Paths menu"));
	EXPECT_TRUE(s.showsText("model1_A to model2_A (3 paths)"));
	EXPECT_EQ(s.button("view_0"), nullptr);
	ASSERT_TRUE(s.press("path_0"));
	ASSERT_TRUE(s.waitUntil([&] {
		return current<PathsMenu>(s) && current<PathsMenu>(s)->groups().size() == 3;
	}));
	s.runFor(50);
	EXPECT_EQ(startingWith(s.texts(), "model1_A to model2_A").size(), 3u);
	for (const char *eye : {"view_0", "view_1", "view_2"})
	{
		EXPECT_NE(s.button(eye), nullptr) << eye;
	}

	// Clustering writes the table once and opens a space of paths; the
	// second time the stored space is reused.
	const std::string csv = s.folder() + "/path_params.csv";
	for (int run = 0; run < 2; run++)
	{
		ASSERT_TRUE(s.press("menu"));
		ASSERT_TRUE(s.press("cluster_paths"));
		ASSERT_TRUE(s.waitUntil([&] {
			ConfSpaceView *v = current<ConfSpaceView>(s);
			return v && v->shownView() && v->shownView()->pointCount() == 3;
		}, 60000)) << "run " << run;
		EXPECT_EQ(current<ConfSpaceView>(s)->type, kelvo::Paths);
		if (run == 0)
		{
			EXPECT_EQ(lineCount(csv), 4u);
			ASSERT_EQ(std::remove(csv.c_str()), 0);
		}
		else
		{
			EXPECT_FALSE(exists(csv)) << "the table was written again";
			// Its arrows neither explore nor find routes: a path is no
			// reference, and the origin's arrows open nothing.
			ConfSpaceView *paths = current<ConfSpaceView>(s);
			EXPECT_EQ(paths->shownAxes(), nullptr);
			paths->buttonPressed("show_origin", nullptr);
			ASSERT_NE(paths->originAxes(), nullptr);
			paths->originAxes()->interacted(0, false, true);
			s.runFor(100);
			EXPECT_EQ(countOf(s.tags(), "explore_axis"), 0u);
			EXPECT_EQ(countOf(s.tags(), "route"), 0u);
			paths->buttonPressed("hide_origin", nullptr);
			// A path's point opens that path's detail.
			ClusterView *cloud = current<ConfSpaceView>(s)->shownView();
			glm::vec4 p = cloud->projection() * cloud->model() *
			              glm::vec4(cloud->point(0).position, 1.f);
			p /= p.w;
			int x = (int)((p.x + 1) / 2 * Window::_width);
			int y = (int)((1 - p.y) / 2 * Window::_height);
			SDL_Event e{};
			e.type = SDL_MOUSEMOTION;
			e.motion.x = x;
			e.motion.y = y;
			SDL_PushEvent(&e);
			s.tick();
			s.clickAt(x, y, false);
			ASSERT_TRUE(s.press("view_object"));
			ASSERT_TRUE(s.waitForTitle("Path details", 60000));
			EXPECT_TRUE(s.showsText("model1_A to model2_A"));
			ASSERT_TRUE(s.press("back"));
			ASSERT_TRUE(s.waitUntil([&] { return current<ConfSpaceView>(s) != nullptr; }));
		}
		ASSERT_TRUE(s.press("back"));
		ASSERT_TRUE(s.waitUntil([&] { return current<PathsMenu>(s) != nullptr; }));
	}

	// The detail of one path: valid, and happy only below 10 kJ/mol.
	Path *path = current<PathsMenu>(s)->groups()[0].front();
	struct Face { float energy; const char *image; } faces[] = {
	    {7.5f, "assets/images/happy_face.png"}, {10.f, "assets/images/sad_face.png"}};
	for (const Face &f : faces)
	{
		path->activation_energy = f.energy;
		openDetail(s, "path_0");
		EXPECT_TRUE(s.showsText("Route validity:"));
		EXPECT_TRUE(s.showsText("VdW activation energy barrier:"));
		ASSERT_TRUE(s.showsText("valid"));
		EXPECT_FALSE(s.showsText("not valid"));
		EXPECT_TRUE(s.showsText(std::to_string(f.energy)));
		EXPECT_EQ(countOf(imagesShown(s), f.image), 1u) << f.energy;
		ASSERT_TRUE(s.press("back"));
		ASSERT_TRUE(s.waitForTitle("Paths menu"));
	}

	// Exports: a sample count below one is refused; an ensemble of four
	// samples makes its folder and one file of five models; per structure
	// five files.
	openDetail(s, "path_0");
	auto exportAs = [&](const char *format, const char *samples) {
		ASSERT_TRUE(s.press("export"));
		ASSERT_TRUE(s.waitForTag(format));
		EXPECT_TRUE(s.showsText("What kind of ensemble format would you like to export?"));
		ASSERT_TRUE(s.press(format));
		ASSERT_TRUE(s.waitForDialog("How many samples along the path?"));
		s.typeText(samples);
		s.key(SDLK_RETURN);
	};
	exportAs("ensemble", "0");
	EXPECT_EQ(s.dialogText(), "Please choose at least one sample along the path.");
	closeMessage(s);
	exportAs("ensemble", "4");
	ASSERT_TRUE(s.waitForDialog("PDB filename?"));
	s.typeText("p/path.pdb");
	s.key(SDLK_RETURN);
	ASSERT_TRUE(s.waitForDialog("Exported the path in 4 subdivisions.", 60000))
	    << s.dialogText();
	closeMessage(s);
	gemmi::Structure ensemble = gemmi::read_structure_file(s.folder() + "/p/path.pdb");
	gemmi::Structure original = gemmi::read_structure_file(s.folder() + "/model1.pdb");
	ASSERT_EQ(ensemble.models.size(), 5u);
	const size_t atoms = atomCount(original.models[0]);
	for (size_t m = 0; m < 5; m++)
	{
		EXPECT_EQ(ensemble.models[m].name, std::to_string(m + 1));
		EXPECT_EQ(atomCount(ensemble.models[m]), atoms) << m;
	}
	EXPECT_NE(ensemble.models[0].chains[0].residues[0].atoms[0].pos.x,
	          ensemble.models[4].chains[0].residues[0].atoms[0].pos.x);

	exportAs("per_structure", "4");
	ASSERT_TRUE(s.waitForDialog("PDB filename?"));
	s.typeText("path.pdb");
	s.key(SDLK_RETURN);
	ASSERT_TRUE(s.waitForDialog("Exported the path in 4 subdivisions.", 60000));
	closeMessage(s);
	for (int i = 0; i <= 4; i++)
	{
		std::string name = s.folder() + "/path_" + std::to_string(i) + ".pdb";
		ASSERT_TRUE(exists(name)) << name;
		EXPECT_EQ(atomCount(gemmi::read_structure_file(name).models[0]), atoms);
	}
	EXPECT_FALSE(exists(s.folder() + "/path_5.pdb"));

	// Its route again from the first stage: the banner names that stage's
	// score; leaving returns to the detail.
	ASSERT_TRUE(s.press("view"));
	ASSERT_TRUE(s.press("quadratic"));
	ASSERT_TRUE(s.waitUntil([&] {
		RouteExplorer *e = current<RouteExplorer>(s);
		return e && e->slider() != nullptr;
	}, 300000));
	EXPECT_EQ(current<RouteExplorer>(s)->route()->jobLevel, 0);
	ASSERT_TRUE(s.waitUntil([&] { return s.banner().rfind("1st order score: ", 0) == 0; }))
	    << s.banner();
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Path details", 60000));

	// Deleting asks first; "no" keeps the path.
	ASSERT_TRUE(s.press("delete"));
	ASSERT_TRUE(s.waitForDialog("Delete the path "));
	ASSERT_TRUE(s.press("no"));
	EXPECT_EQ(PathManager::manager()->objectCount(), 3u);
	ASSERT_TRUE(s.press("delete"));
	ASSERT_TRUE(s.press("yes"));
	ASSERT_TRUE(s.waitForTitle("Paths menu"));
	EXPECT_EQ(PathManager::manager()->objectCount(), 2u);
	EXPECT_EQ(current<PathsMenu>(s)->groups().size(), 2u);

	// The eye opens the path's route, and "Add & exit" there replaces it.
	ASSERT_TRUE(s.press("view_0"));
	ASSERT_TRUE(s.waitUntil([&] {
		RouteExplorer *e = current<RouteExplorer>(s);
		return e && e->slider() != nullptr;
	}, 300000));
	ASSERT_TRUE(s.press("add"));
	ASSERT_TRUE(s.waitForTitle("Paths menu"));
	EXPECT_EQ(PathManager::manager()->objectCount(), 2u);

	// A path bent away from its end: not valid, with the validator's own
	// threshold on the deviation, sad faces, and a question before its
	// route runs.
	Path bent = *current<PathsMenu>(s)->groups()[0].front();
	bent.hash = "bent";
	for (auto &e : bent.motions.entries())
	{
		e.storage.angle += 60;
	}
	PathManager::manager()->insertOrReplace(bent, nullptr);
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Paths menu"));
	ASSERT_TRUE(s.showsText("model1_A to model2_A (3 paths)"));
	ASSERT_TRUE(s.press("path_0"));
	ASSERT_TRUE(s.waitForText("model1_A to model2_A bent"));
	openDetail(s, "path_2");
	EXPECT_TRUE(s.showsText("not valid"));
	Renderable *deviation = nullptr;
	for (Renderable *r : e2e::allObjects(s.scene()->objects()))
	{
		deviation = e2e::textOf(r).rfind("Deviation: ", 0) == 0 ? r : deviation;
	}
	ASSERT_NE(deviation, nullptr);
	EXPECT_EQ(e2e::hoverText(deviation), "Threshold of validity would be 0.50 Angstroms");
	EXPECT_EQ(countOf(imagesShown(s), "assets/images/sad_face.png"), 2u);
	EXPECT_EQ(countOf(imagesShown(s), "assets/images/happy_face.png"), 0u);
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Paths menu"));
	for (const char *answer : {"no", "yes"})
	{
		ASSERT_TRUE(s.press("view_2"));
		ASSERT_TRUE(s.waitForDialog("The \"from\" and \"to\" structures chosen are "
		                            "not compatible", 60000)) << answer;
		EXPECT_NE(s.dialogText().find("Would you like to continue anyway?"),
		          std::string::npos);
		ASSERT_TRUE(s.press(answer));
		if (std::string(answer) == "no")
		{
			ASSERT_TRUE(s.waitForTitle("Paths menu"));
		}
	}
	ASSERT_TRUE(s.waitUntil([&] {
		RouteExplorer *e = current<RouteExplorer>(s);
		return e && e->slider() != nullptr;
	}, 300000));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Paths menu"));

	// A model purged while its paths are listed: a message, not a crash.
	Environment::purgeModel("model2");
	EXPECT_EQ(PathManager::manager()->objectCount(), 0u);
	ASSERT_TRUE(s.press("view_0"));
	EXPECT_EQ(s.dialogText(), "These paths are no longer available.");
	closeMessage(s);
	ASSERT_TRUE(s.press("path_1"));
	EXPECT_EQ(s.dialogText(), "These paths are no longer available.");
	closeMessage(s);
	quitProgram(s);
}

// A stored path whose end molecule cannot be found any more: its route
// cannot be rebuilt, and both the eye and the line say so.
TEST(Paths, APathWhoseMoleculeIsGoneIsReportedNotOpened)
{
	RouteExplorer::_threads = -1;
	e2e::Session s({"load=model1.pdb,model2.pdb"}, {}, folderWithModels("paths_gone"));
	refinedUbiquitin(s);
	if (HasFatalFailure())
	{
		return;
	}
	Path broken;
	broken.model_id = "model1";
	broken.start_id = "model1_A";
	broken.end_id = "model9_A";
	PathManager::manager()->insertOrReplace(broken, nullptr);
	ASSERT_TRUE(s.press("path_finding"));
	ASSERT_TRUE(s.waitForTitle("Paths menu"));
	EXPECT_TRUE(s.showsText("model1_A to model9_A"));
	ASSERT_TRUE(s.press("view_0"));
	EXPECT_EQ(s.dialogText(), "Unable to find model/instance in environment.");
	closeMessage(s);
	ASSERT_TRUE(s.press("path_0"));
	EXPECT_EQ(s.dialogText(), "Unable to find model/instance in environment.");
	closeMessage(s);
	EXPECT_EQ(s.title(), "Paths menu");

	// Once a route has been made in this run, the Kelvo space offers its
	// paths too.
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Entity - ubi"));
	ConfSpaceView::_madePaths = true;
	ASSERT_TRUE(s.press("conf_space"));
	ASSERT_TRUE(s.waitUntil([&] { return current<ConfSpaceView>(s) != nullptr; }));
	ASSERT_TRUE(s.press("paths"));
	ASSERT_TRUE(s.waitForTitle("Paths menu"));
	EXPECT_TRUE(s.showsText("model1_A to model9_A"));
	ConfSpaceView::_madePaths = false;
	quitProgram(s);
}

// With automatic restart every finished refinement stores a new path and
// saves the state file once; leaving while the route runs stops it and
// nothing more is stored or saved. Pausing stores nothing.
TEST(Paths, AutomaticRestartsSaveOncePerRefinementAndEndWithTheScene)
{
	RouteExplorer::_threads = -1;
	e2e::Session s({"load=model1.pdb,model2.pdb"}, {}, folderWithModels("paths_restart"));
	refinedUbiquitin(s);
	if (HasFatalFailure())
	{
		return;
	}
	ASSERT_TRUE(s.press("path_finding"));
	ASSERT_TRUE(s.press("make_new"));
	ASSERT_TRUE(s.waitForTitle("Make new path"));
	chooseEnd(s, "from", "model1_A");
	chooseEnd(s, "to", "model2_A");
	// Cancelling the worker count starts nothing and offers nothing.
	ASSERT_TRUE(s.press("next"));
	ASSERT_TRUE(s.waitForDialog("Choose number of threads"));
	ASSERT_TRUE(s.press("cancel"));
	ASSERT_TRUE(s.waitUntil([&] { return s.dialog() == nullptr; }));
	EXPECT_EQ(s.button("add"), nullptr);
	EXPECT_EQ(s.button("pause"), nullptr);
	EXPECT_FALSE(current<RouteExplorer>(s)->running());
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Make new path"));

	RouteExplorer *explorer = previewedRoute(s, true);
	ASSERT_NE(explorer, nullptr);
	EXPECT_EQ(PathManager::manager()->objectCount(), 0u) << "the preview is no path";
	EXPECT_FALSE(exists(s.folder() + "/kelvo.json"));

	// Pause at once: the run ends after its current step and stores nothing.
	ASSERT_TRUE(s.press("start"));
	EXPECT_EQ(explorer->slider(), nullptr);
	ASSERT_TRUE(s.press("pause"));
	ASSERT_TRUE(s.waitUntil([&] { return explorer->slider() != nullptr; }, 300000));
	EXPECT_EQ(PathManager::manager()->objectCount(), 0u);
	EXPECT_TRUE(s.linesWith("Route took").empty());

	// Run to the end: one path, one save, and the next run starts.
	ASSERT_TRUE(s.press("start"));
	ASSERT_TRUE(s.waitForLine("Route took", 600000));
	EXPECT_EQ(PathManager::manager()->objectCount(), 1u);
	EXPECT_TRUE(exists(s.folder() + "/kelvo.json"));
	ASSERT_TRUE(s.waitUntil([&] { return explorer->running(); }));
	EXPECT_EQ(explorer->slider(), nullptr);

	// Leaving mid-run joins the route before the scene goes.
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Make new path"));
	const size_t saves = s.linesWith("Route took").size();
	const size_t paths = PathManager::manager()->objectCount();
	s.runFor(1500);
	EXPECT_EQ(s.linesWith("Route took").size(), saves);
	EXPECT_EQ(PathManager::manager()->objectCount(), paths);
	EXPECT_EQ(paths, saves);

	// Without automatic restart a finished run only pauses.
	ASSERT_TRUE(s.press("auto_restart"));
	EXPECT_FALSE(current<MakeNewPaths>(s)->autoRestart());
	explorer = previewedRoute(s, false);
	ASSERT_NE(explorer, nullptr);
	EXPECT_FALSE(explorer->autoRestart());
	ASSERT_TRUE(s.press("start"));
	ASSERT_TRUE(s.waitUntil([&] { return explorer->slider() != nullptr; }, 600000));
	EXPECT_EQ(PathManager::manager()->objectCount(), paths);
	EXPECT_EQ(s.linesWith("Route took").size(), saves);

	// Quitting while a route runs ends the program cleanly.
	ASSERT_TRUE(s.press("start"));
	EXPECT_TRUE(explorer->running());
	quitProgram(s);
}

TEST(Paths, TheScoreLabelFollowsTheJobLevelAndTheThresholdTheValidator)
{
	EXPECT_EQ(RouteExplorer::scoreLabel(0), "1st order score: ");
	EXPECT_EQ(RouteExplorer::scoreLabel(2), "Cubic score with side chains: ");
	EXPECT_EQ(RouteExplorer::scoreLabel(5), "Full-atom clash score: ");
	EXPECT_EQ(RouteExplorer::scoreLabel(-1), "");
	EXPECT_EQ(PathsDetail::thresholdText(), "Threshold of validity would be 0.50 Angstroms");
}
