// drovenel's Kelvo spaces of 1tii's refined pentamer (chains cut short),
// end to end: each space writes its own group's CSV, and an arrow's menu,
// explorers and route come from the earlier clusters, which the cloud
// draws and whose vectors run as the current edition's do along the same
// arrow.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <gemmi/mmread.hpp>
#include <gemmi/resinfo.hpp>
#include <gtest/gtest.h>

#include "../e2e/entity_steps.h"
#include "../e2e/frame_steps.h"
#include "../e2e/kspace_steps.h"
#include "app/DrovWindow.h"
#include "core/data/PositionData.h"
#include "core/data/TorsionData.h"
#include "core/utils/ClusterSVD.h"
#include "earlier/ClusterView.h"
#include "earlier/clusters.h"
#include "earlier/edition.h"
#include "kelvo_session.h"
#include "motion/PlausibleRoute.h"
#include "display/DisplayUnit.h"
#include "display/GuiAtom.h"
#include "scenes/SerialRefiner.h"
#include "scenes/edition.h"
#include "scenes/kspace/Atom2AtomExplorer.h"
#include "scenes/kspace/Axes.h"
#include "scenes/kspace/AxisExplorer.h"
#include "scenes/kspace/AxisRequests.h"
#include "scenes/kspace/ClusterView.h"
#include "scenes/kspace/ConfSpaceView.h"
#include "scenes/kspace/KelvoSpaceItem.h"
#include "scenes/kspace/SavedSpace.h"
#include "scenes/paths/RouteExplorer.h"
#include "toolkit/ChooseRange.h"
#include "toolkit/DraggableImage.h"
#include "toolkit/Slider.h"
#include "toolkit/Window.h"

namespace
{
	// A folder with 1tii, its chains D to H cut to their first residues;
	// the entity's letters come back in `letters`.
	std::string short_pentamer(const std::string &name, int residues,
	                           std::string &letters)
	{
		std::string folder = e2e::freshFolder(name);
		std::ifstream in(std::string(KELVO_TEST_DATA_DIR) + "/1tii.pdb");
		std::ofstream out(folder + "/1tii.pdb");
		std::string line;
		while (std::getline(in, line))
		{
			bool atom = line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0;
			if (atom && (std::string("DEFGH").find(line[21]) == std::string::npos ||
			             atoi(line.substr(22, 4).c_str()) > residues))
			{
				continue;
			}
			out << line << "\n";
		}
		out.close();
		gemmi::Structure st = gemmi::read_structure_file(folder + "/1tii.pdb");
		letters.clear();
		for (const gemmi::Residue &r : st.models.at(0).find_chain("D")->residues)
		{
			gemmi::ResidueInfo info = gemmi::find_tabulated_residue(r.name);
			if (info.is_amino_acid())
			{
				letters += (char)tolower(info.fasta_code());
			}
		}
		return folder;
	}

	ConfSpaceView *shown_space(e2e::Session &s)
	{
		return dynamic_cast<ConfSpaceView *>(s.scene());
	}

	// The worker count's knob dragged to its low end: the first worker,
	// the one that shows its model, refines the only model.
	void one_worker(e2e::Session &s)
	{
		ChooseRange *range = dynamic_cast<ChooseRange *>(s.dialog());
		ASSERT_NE(range, nullptr);
		Slider *slider = range->slider();
		int x0 = 0, y0 = 0;
		ASSERT_TRUE(s.centreOf(slider->dot(), &x0, &y0));
		glm::vec3 lo, hi;
		slider->boundaries(&lo, &hi);
		float ex = lo.x - 0.1f, ey = (lo.y + hi.y) / 2;
		s.scene()->convertToPixels(&ex, &ey);
		s.drag(x0, y0, (int)ex, y0);
		ASSERT_EQ(slider->value(), 1);
	}

	void open_space(e2e::Session &s, const std::string &kind, bool refine)
	{
		ASSERT_TRUE(s.press("conf_space", false));
		ASSERT_TRUE(s.waitForTag(kind));
		ASSERT_TRUE(s.press(kind));
		if (refine)
		{
			ASSERT_TRUE(s.waitForDialog("Found 5 unrefined molecules"));
			ASSERT_TRUE(s.press("yes"));
			ASSERT_TRUE(s.waitForDialog("Choose number of threads"));
			one_worker(s);
			ASSERT_TRUE(s.press("ok"));
			// The model being refined shows as its ribbon, without balls.
			GuiAtom *shown = nullptr;
			ASSERT_TRUE(s.waitUntil([&] {
				SerialRefiner *r = dynamic_cast<SerialRefiner *>(s.scene());
				if (r != nullptr && !r->units().empty())
				{
					shown = r->units()[0]->guiAtoms;
				}
				return shown != nullptr;
			}, 600000));
			EXPECT_TRUE(shown->ballsDisabled());
			ASSERT_TRUE(s.waitForTitle("Refined 1 models.", 600000));
			// Once the model is let go the display forgets its atoms.
			EXPECT_TRUE(s.waitUntil([&] {
				SerialRefiner *r = dynamic_cast<SerialRefiner *>(s.scene());
				return r != nullptr && r->units().empty();
			}, 60000));
			ASSERT_TRUE(s.press("back"));
		}
		ASSERT_TRUE(s.waitUntil([&] {
			return shown_space(s) && shown_space(s)->shownView() &&
			       shown_space(s)->shownView()->pointCount() == 5;
		}, 60000));
		EXPECT_TRUE(s.waitForLine("Vertices: 5"));
		// The points are the space's own cluster's.
		earlier::ClusterView *cloud =
		    dynamic_cast<earlier::ClusterView *>(shown_space(s)->shownView());
		ASSERT_NE(cloud, nullptr);
		ASSERT_NE(cloud->kelvoCluster(), nullptr);
		EXPECT_EQ(cloud->kelvoCluster()->rows(), 5u);
		// Each is drawn where it lies: the index target holds it there,
		// until the arrows of a reference lie over one.
		ConfSpaceView *view = shown_space(s);
		draw_now(view);
		for (int i = 0; i < 5 && view->shownAxes() == nullptr; i++)
		{
			glm::ivec2 at = pixelOfPoint(cloud, cloud->point(i).position);
			double x = 2.0 * at.x / Window::_width - 1;
			double y = 1 - 2.0 * at.y / Window::_height;
			EXPECT_EQ(view->checkIndex(x, y) - cloud->indexOffset(), i)
			    << "point " << i;
		}
		s.runFor(200);
	}

	void choose_reference(e2e::Session &s, int i)
	{
		ConfSpaceView *view = shown_space(s);
		draw_now(view);
		openMoleculeMenu(s, i);
		ASSERT_TRUE(s.press("set_as_reference"));
		ASSERT_NE(view->shownAxes(), nullptr);
		s.runFor(100);
	}

	// The menu's tags, in their order, after a click on arrow k.
	std::vector<std::string> arrow_menu(e2e::Session &s, int k)
	{
		Axes *axes = shown_space(s)->shownAxes();
		draw_now(shown_space(s));
		const std::vector<Quarn::Vertex> &v = axes->vertexArray();
		glm::vec3 p = v[4 * k + 1].position * 0.7f + v[4 * k].position * 0.3f;
		glm::ivec2 at = pixelOfPoint(axes, p);
		moveMouseTo(s, at);
		s.clickAt(at.x, at.y);
		EXPECT_TRUE(s.waitForTag("reflect")) << "arrow " << k;
		const std::vector<std::string> known = {
			"explore_axis", "reorient", "reflect", "match_colour", "reset", "route"};
		std::vector<std::string> menu;
		for (const std::string &tag : s.tags())
		{
			if (has(known, tag))
			{
				menu.push_back(tag);
			}
		}
		return menu;
	}

	size_t lines_in(const std::string &path)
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

	double pearson(const std::vector<double> &a, const std::vector<double> &b)
	{
		double n = a.size(), sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
		for (size_t i = 0; i < a.size(); i++)
		{
			sa += a[i];
			sb += b[i];
			saa += a[i] * a[i];
			sbb += b[i] * b[i];
			sab += a[i] * b[i];
		}
		return (n * sab - sa * sb) /
		       std::sqrt((n * saa - sa * sa) * (n * sbb - sb * sb));
	}
}

TEST(DrovenelSpaces, ArrowsAnswerFromTheEarlierClusters)
{
	install_earlier_edition();
	{
		std::string letters;
		std::string folder = short_pentamer("drovenel_space_axes", 20, letters);
		e2e::Session s({"load=1tii.pdb"}, {}, folder);
		ASSERT_TRUE(s.waitForLine("Found file: 1tii.pdb"));
		ASSERT_TRUE(s.press("entities"));
		ASSERT_TRUE(s.waitForTitle("Protein entities"));
		makeEntity(s, letters, "toxin");
		ASSERT_TRUE(s.press("tools"));
		ASSERT_TRUE(s.press("automodel"));
		ASSERT_TRUE(s.waitForLine("Chain H in model 1tii becomes toxin", 60000));
		ASSERT_TRUE(s.waitUntil([&] {
			return s.window()->progressBar() == nullptr && s.showsText("1 models");
		}, 60000));
		ASSERT_TRUE(s.press("entity_toxin"));
		ASSERT_TRUE(s.waitForTitle("Entity - toxin"));

		open_space(s, "refined_torsions", true);
		ConfSpaceView *view = shown_space(s);
		KelvoSpaceItem *root = view->root();
		KelvoSpaceItem *torsions = root;
		EXPECT_EQ(lines_in(folder + "/toxin_torsions.csv"), 6u);

		// Without a target: no reset, no route.
		choose_reference(s, 1);
		Axes *axes = view->shownAxes();
		EXPECT_EQ(arrow_menu(s, 0),
		          (std::vector<std::string>{"explore_axis", "reorient", "reflect"}));

		// The explorer's torsions run as the current edition's along the
		// same arrow, sign and all.
		ASSERT_TRUE(s.press("explore_axis"));
		ASSERT_TRUE(s.waitUntil([&] {
			return dynamic_cast<AxisExplorer *>(s.scene()) != nullptr;
		}, 60000));
		AxisExplorer *explorer = dynamic_cast<AxisExplorer *>(s.scene());
		std::vector<Angular> current = vectorFrom<Angular, ClusterSVD, TorsionData>(
		    axes->direction(0), root->cluster(),
		    dynamic_cast<TorsionData *>(root->data()));
		std::vector<double> mine, theirs;
		for (size_t i = 0; i < explorer->angles().size() && i < current.size(); i++)
		{
			double a = explorer->angles().entries()[i].storage.value;
			double b = current[i].value;
			if (std::isfinite(a) && std::isfinite(b))
			{
				mine.push_back(a);
				theirs.push_back(b);
			}
		}
		ASSERT_GT(mine.size(), 20u);
		double r = pearson(mine, theirs);
		std::cout << "torsion axis 0: r " << r << std::endl;
		EXPECT_GE(r, 0.999);
		ASSERT_TRUE(s.waitForDialog("Would you like to see the atom motions"));
		ASSERT_TRUE(s.press("no"));
		closeMessage(s);
		ASSERT_TRUE(s.press("back"));
		ASSERT_TRUE(s.waitUntil([&] { return shown_space(s) == view; }));

		// Turned towards a target, the arrow offers reset and a route, the
		// route last; the route runs from the reference to the target.
		HasMetadata *target = root->data()->objects()[3];
		axes->setCurrentAxis(0);
		axes->reorient(0, target);
		EXPECT_EQ(arrow_menu(s, 0),
		          (std::vector<std::string>{"explore_axis", "reorient", "reflect",
		                                    "reset", "route"}));
		ConfSpaceView::_madePaths = false;
		RouteExplorer::_threads = -1;
		ASSERT_TRUE(s.press("route"));
		ASSERT_TRUE(s.waitForDialog("Choose number of threads"));
		EXPECT_TRUE(ConfSpaceView::_madePaths);
		RouteExplorer *route = dynamic_cast<RouteExplorer *>(s.scene());
		ASSERT_NE(route, nullptr);
		EXPECT_EQ(route->route()->startInstance(), root->data()->objects()[1]);
		EXPECT_EQ(route->route()->endInstance(), target);
		ASSERT_TRUE(s.press("ok"));
		ASSERT_TRUE(s.waitForLine("Route validator says: ", 120000));
		ASSERT_TRUE(s.press(s.dialog() != nullptr ? "no" : "back"));
		ASSERT_TRUE(s.waitUntil([&] { return shown_space(s) == view; }));
		ConfSpaceView::_madePaths = false;

		// Positions: their own group's file, and atom pairs to explore.
		ASSERT_TRUE(s.press("back"));
		ASSERT_TRUE(s.waitForTitle("Entity - toxin"));
		open_space(s, "atom_positions", false);
		view = shown_space(s);
		root = view->root();
		EXPECT_EQ(lines_in(folder + "/toxin_atoms.csv"), 6u);
		EXPECT_FALSE(std::ifstream(folder + "/toxin_positions.csv").good());
		choose_reference(s, 0);
		axes = view->shownAxes();
		EXPECT_EQ(arrow_menu(s, 0),
		          (std::vector<std::string>{"explore_axis", "reorient", "reflect"}));
		ASSERT_TRUE(s.press("explore_axis"));
		ASSERT_TRUE(s.waitUntil([&] {
			return dynamic_cast<Atom2AtomExplorer *>(s.scene()) != nullptr;
		}));
		const RAMovement &movement =
		    dynamic_cast<Atom2AtomExplorer *>(s.scene())->movement();
		std::vector<Posular> moves = vectorFrom<Posular, ClusterSVD, PositionData>(
		    axes->direction(0), root->cluster(),
		    dynamic_cast<PositionData *>(root->data()));
		mine.clear();
		theirs.clear();
		for (size_t i = 0; i < movement.size() && i < moves.size(); i++)
		{
			for (int c = 0; c < 3; c++)
			{
				double a = movement.entries()[i].storage[c];
				double b = moves[i][c];
				if (std::isfinite(a) && std::isfinite(b))
				{
					mine.push_back(a);
					theirs.push_back(b);
				}
			}
		}
		ASSERT_GT(mine.size(), 60u);
		r = pearson(mine, theirs);
		std::cout << "position axis 0: r " << r << std::endl;
		EXPECT_GE(r, 0.999);
		ASSERT_TRUE(s.press("back"));
		ASSERT_TRUE(s.waitUntil([&] { return shown_space(s) != nullptr; }));

		// Reopened, the torsion space is the one the scene kept for the
		// entity, and the hub's record holds none.
		ASSERT_TRUE(s.press("back"));
		ASSERT_TRUE(s.waitForTitle("Entity - toxin"));
		open_space(s, "refined_torsions", false);
		EXPECT_EQ(shown_space(s)->root(), torsions);
		Entity *toxin = shown_space(s)->entity();
		EXPECT_EQ(ConfSpaceView::_savedSpaces[toxin][kelvo::Torsions], torsions);
		EXPECT_EQ(ConfSpaceView::_savedSpaces[toxin][kelvo::Positions], root);
		EXPECT_EQ(SavedSpace::_defaultSpace.spaceCount(), 0u);
		quitProgram(s);
	}
	// The window freed them as it went.
	EXPECT_TRUE(ConfSpaceView::_savedSpaces.empty());
	remove_earlier_edition();
}
