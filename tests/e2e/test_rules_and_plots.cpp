// Display rules, their legends and the B-factor plot on 1tii's B pentamer
// with a metadata table of temperatures, resolutions and ligands: rules
// made in the rule editor colour, mark and join the molecules of the
// positions space, the icon legend's menu makes groups, and the entity
// hub's B-factor plot shows the deposit's B factors in the order of the
// temperatures.
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <gemmi/mmread.hpp>
#include <gemmi/resinfo.hpp>
#include <gtest/gtest.h>

#include "app/DrovWindow.h"
#include "core/data/Metadata.h"
#include "core/data/ObjectData.h"
#include "core/data/Rule.h"
#include "core/atoms/Atom.h"
#include "core/entities/Atom3DPosition.h"
#include "core/entities/Entity.h"
#include "core/entities/Instance.h"
#include "core/entities/Model.h"
#include "core/entities/Sequence.h"
#include "display/ColourLegend.h"
#include "entity_steps.h"
#include "pentamer_steps.h"
#include "frame_steps.h"
#include "kelvo_session.h"
#include "scenes/MatrixPlot.h"
#include "scenes/kspace/Atom2AtomExplorer.h"
#include "scenes/kspace/Axes.h"
#include "scenes/kspace/BFactors.h"
#include "scenes/kspace/ClusterView.h"
#include "scenes/kspace/ConfSpaceView.h"
#include "scenes/kspace/IconLegend.h"
#include "scenes/kspace/KelvoSpaceItem.h"
#include "scenes/kspace/LineSeries.h"
#include "scenes/kspace/RuleOptions.h"
#include "toolkit/FloatingText.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"
#include "toolkit/TextEntry.h"
#include "toolkit/Window.h"

namespace
{
// A frame at 60 Hz; sanitized builds run many times slower.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
const double frame_ms = 16.7 * 20;
#else
const double frame_ms = 16.7;
#endif

const std::map<std::string, float> temperature_of = {
    {"1tii_D", 100}, {"1tii_E", 140}, {"1tii_F", 120}, {"1tii_G", 180},
    {"1tii_H", 160}};

gemmi::Structure deposit()
{
	return gemmi::read_structure_file(std::string(KELVO_TEST_DATA_DIR) +
	                                  "/1tii.pdb");
}

ConfSpaceView *rules_space_of(e2e::Session &s)
{
	return dynamic_cast<ConfSpaceView *>(s.scene());
}

template <class T>
std::vector<T *> temps_of(Scene *scene)
{
	std::vector<T *> found;
	for (Renderable *r : scene->temps())
	{
		if (T *t = dynamic_cast<T *>(r))
		{
			found.push_back(t);
		}
	}
	return found;
}

// A text entry's number replaced by typing.
void retype(e2e::Session &s, const std::string &tag, const std::string &text)
{
	ASSERT_TRUE(s.press(tag));
	for (int i = 0; i < 10; i++)
	{
		s.key(SDLK_BACKSPACE);
	}
	s.typeText(text);
	s.key(SDLK_RETURN);
}

// In the rule editor: the key chosen through the header chooser.
void choose_header(e2e::Session &s, const std::string &key)
{
	ASSERT_TRUE(s.press("header"));
	ASSERT_TRUE(s.waitForTitle("Choose header"));
	ASSERT_TRUE(s.press(key));
	ASSERT_TRUE(s.waitUntil([&] {
		Button *b = s.button("header");
		return b && e2e::textOf(dynamic_cast<Renderable *>(b)) == key;
	}));
}

Rule &rule_at(size_t i)
{
	return Metadata::master()->ruler().rules().at(i);
}


// The notes' folder, for a session that opens the pentamer's entity hub.
std::string notes_folder(const std::string &name)
{
	std::string folder = e2e::freshFolder(name);
	std::ofstream csv(folder + "/notes.csv");
	csv << "molecule,temperature,resolution,ligand\n"
	    << "1tii_D,100,1.8,ATP\n1tii_E,140,2.1,none\n"
	    << "1tii_F,120,1.9,GTP\n1tii_G,180,2.5,ATP\n"
	    << "1tii_H,160,2.0,none\n";
	return folder;
}

// From the hub: the positions space, its molecules left unrefined.
void open_positions(e2e::Session &s)
{
	ASSERT_TRUE(s.press("conf_space", false));
	ASSERT_TRUE(s.press("atom_positions"));
	ASSERT_TRUE(s.waitForDialog("Found 5 unrefined molecules"));
	ASSERT_TRUE(s.press("no"));
	ASSERT_TRUE(s.waitForDialog("Use torsion angles without refinement?"));
	ASSERT_TRUE(s.press("no"));
	ASSERT_TRUE(s.waitUntil([&] {
		return rules_space_of(s) && rules_space_of(s)->shownView() != nullptr;
	}));
}

// Pixel of a point of a renderable drawn with the camera.
glm::ivec2 drawn_at(Renderable *r, glm::vec3 p)
{
	glm::vec4 q = r->projection() * r->model() * glm::vec4(p, 1.f);
	q /= q.w;
	return glm::ivec2((q.x + 1) / 2 * Window::_width,
	                  (1 - q.y) / 2 * Window::_height);
}

void mouse_over(e2e::Session &s, glm::ivec2 at)
{
	SDL_Event e{};
	e.type = SDL_MOUSEMOTION;
	e.motion.x = at.x;
	e.motion.y = at.y;
	SDL_PushEvent(&e);
	s.tick();
}

// The molecule of point i as reference, then its first arrow's menu.
void first_arrow_of(e2e::Session &s, int i)
{
	ConfSpaceView *view = rules_space_of(s);
	ClusterView *cloud = view->shownView();
	draw_now(view);
	glm::ivec2 at = drawn_at(cloud, cloud->point(i).position);
	mouse_over(s, at);
	s.clickAt(at.x, at.y, false);
	ASSERT_TRUE(s.press("set_as_reference"));
	ASSERT_NE(view->shownAxes(), nullptr);
	s.runFor(100);
	Axes *axes = view->shownAxes();
	draw_now(view);
	const std::vector<Quarn::Vertex> &v = axes->vertexArray();
	at = drawn_at(axes, v[1].position * 0.7f + v[0].position * 0.3f);
	mouse_over(s, at);
	s.clickAt(at.x, at.y);
	ASSERT_TRUE(s.waitForTag("explore_axis"));
}

// Window pixel of the middle of cell k of a matrix plot.
glm::ivec2 cell_pixel(MatrixPlot *plot, int k)
{
	glm::vec3 mid = (plot->vertexArray()[4 * k].position +
	                 plot->vertexArray()[4 * k + 3].position) * 0.5f;
	return glm::ivec2((mid.x + 1) / 2 * Window::_width,
	                  (1 - mid.y) / 2 * Window::_height);
}
}

TEST(RulesAndPlots, RulesLegendsAndTheBFactorPlotOnTheBPentamer)
{
	std::string folder = notes_folder("rules_plots");
	e2e::Session s({"load=1tii.pdb", "add=notes.csv"}, {"1tii.pdb"}, folder);
	ASSERT_TRUE(s.waitForLine("Found file: 1tii.pdb"));
	openPentamerHub(s, "1tii");

	/* The B-factor plot from the hub's second page. */
	ASSERT_TRUE(s.press("second_page"));
	ASSERT_TRUE(s.press("b_factors"));
	ASSERT_TRUE(s.waitForTitle("B factor plot"));
	BFactors *plot = dynamic_cast<BFactors *>(s.scene());
	ASSERT_NE(plot, nullptr);
	EXPECT_EQ(plot->plot(), nullptr);
	ASSERT_TRUE(s.press("choose_header"));
	ASSERT_TRUE(s.waitForTitle("Choose header"));
	ASSERT_TRUE(s.press("temperature"));
	ASSERT_TRUE(s.waitForTitle("B factor plot"));
	EXPECT_TRUE(s.showsText("temperature"));
	ASSERT_TRUE(s.press("recalculate"));
	ASSERT_TRUE(s.waitForLine("Found 5 instances."));
	ASSERT_TRUE(s.waitUntil([&] { return plot->plot() != nullptr; }, 60000));
	// The models were read on the worker, under the window's bar.
	EXPECT_FALSE(s.linesWith("Header: 160").empty());

	PCA::Matrix m = plot->matrix();
	std::vector<BFactors::Label> labels = plot->labels();
	gemmi::Structure st = deposit();
	ASSERT_EQ(m.cols, 5);
	int residues = m.rows;
	// Columns in the order of the temperatures; each labelled cell is the
	// deposit's B factor of the residue's CA, over 120.
	std::vector<std::string> order;
	float last = -1;
	size_t compared = 0;
	for (int j = 0; j < m.cols; j++)
	{
		Instance *molecule = nullptr;
		for (int k = 0; k < residues; k++)
		{
			const BFactors::Label &label = labels[j * residues + k];
			double value = m.ptrs[k][j];
			if (label.first == nullptr)
			{
				EXPECT_TRUE(std::isnan(value));
				continue;
			}
			molecule = label.first;
			// "D-ILE25:CA": chain, then the number after the name.
			const std::string &desc = label.second;
			std::string chain = desc.substr(0, desc.find('-'));
			size_t colon = desc.find(':');
			size_t digits = desc.find_first_of("-0123456789", 5);
			int number = std::stoi(desc.substr(digits, colon - digits));
			const gemmi::Chain *c = st.models.at(0).find_chain(chain);
			ASSERT_NE(c, nullptr) << desc;
			bool found = false;
			for (const gemmi::Residue &r : c->residues)
			{
				if (r.seqid.num.value != number || r.find_atom("CA", '*') ==
				    nullptr)
				{
					continue;
				}
				found = true;
				EXPECT_NEAR(value * 120, r.find_atom("CA", '*')->b_iso, 1e-3)
				    << desc;
				compared++;
			}
			EXPECT_TRUE(found) << desc;
		}
		ASSERT_NE(molecule, nullptr);
		float t = temperature_of.at(molecule->id());
		EXPECT_GT(t, last);
		last = t;
		order.push_back(molecule->id());
	}
	EXPECT_EQ(order, (std::vector<std::string>{"1tii_D", "1tii_F", "1tii_E",
	                                           "1tii_H", "1tii_G"}));
	EXPECT_GT(compared, 5u * 90);
	PCA::freeMatrix(&m);

	// A click on a cell names its molecule and atom.
	MatrixPlot *grid = plot->plot();
	int row = 40, col = 3;
	glm::ivec2 at = cell_pixel(grid, row * 5 + col);
	s.clickAt(at.x, at.y);
	const BFactors::Label &cell = labels[col * residues + row];
	ASSERT_NE(cell.first, nullptr);
	EXPECT_EQ(s.banner(), cell.first->id() + ": " + cell.second);

	// The main thread only starts the reading: well within a frame.
	auto start = std::chrono::steady_clock::now();
	ASSERT_TRUE(plot->drawPlot());
	double ms = std::chrono::duration<double, std::milli>(
	                std::chrono::steady_clock::now() - start).count();
	std::cout << "B-factor plot: " << ms << " ms on the main thread"
	          << std::endl;
	EXPECT_LT(ms, frame_ms);
	EXPECT_TRUE(s.waitUntil([&] {
		return s.window()->progressBar() != nullptr || !plot->busy();
	}));
	ASSERT_TRUE(s.waitUntil([&] { return !plot->busy(); }, 60000));
	EXPECT_TRUE(s.waitUntil([&] {
		return s.window()->progressBar() == nullptr;
	}));
	s.runFor(100);
	EXPECT_EQ(plot->plot()->rows(), residues);
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Entity - toxin"));
	ASSERT_TRUE(s.press("first_page"));

	/* Rules in the positions space. */
	open_positions(s);
	ConfSpaceView *view = rules_space_of(s);
	ClusterView *cloud = view->shownView();
	ASSERT_EQ(cloud->pointCount(), 5u);

	ASSERT_TRUE(s.press("rules"));
	ASSERT_TRUE(s.waitForTitle("Rule list"));
	EXPECT_EQ(s.buttons("add").size(), 1u);
	EXPECT_TRUE(s.button("rule_0") == nullptr);

	// Vary colour on the temperatures.
	ASSERT_TRUE(s.press("add"));
	ASSERT_TRUE(s.waitForTitle("Add new rule"));
	ASSERT_TRUE(s.press("vary_colour"));
	choose_header(s, "temperature");
	ASSERT_TRUE(s.press("options"));
	ASSERT_TRUE(s.waitForTitle("Vary colour options"));
	VaryColourOptions *range = dynamic_cast<VaryColourOptions *>(s.scene());
	ASSERT_NE(range, nullptr);
	EXPECT_EQ(range->minEntry()->text(), "100.00");
	EXPECT_EQ(range->maxEntry()->text(), "180.00");
	retype(s, "min", "200");
	ASSERT_TRUE(s.waitForDialog("The minimum must lie below the maximum"));
	closeMessage(s);
	EXPECT_EQ(range->minEntry()->text(), "100.00");
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Add new rule"));
	ASSERT_TRUE(s.press("create"));
	ASSERT_TRUE(s.waitForTitle("Rule list"));
	ASSERT_NE(s.button("rule_0"), nullptr);
	EXPECT_TRUE(s.showsText("Vary colour on temperature from 100.0 to 180.0"));

	// Edited: a key without numbers keeps the range, then back again.
	ASSERT_TRUE(s.press("rule_0"));
	ASSERT_TRUE(s.waitForTitle("Edit rule"));
	choose_header(s, "ligand");
	EXPECT_EQ(rule_at(0).min, 100.f);
	EXPECT_EQ(rule_at(0).max, 180.f);
	choose_header(s, "temperature");
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Rule list"));

	// Two icon rules on the ligands: any value, then ATP.
	ASSERT_TRUE(s.press("add"));
	ASSERT_TRUE(s.press("change_icon"));
	choose_header(s, "ligand");
	ASSERT_TRUE(s.press("options"));
	ASSERT_TRUE(s.waitForTitle("Change icon options (ligand)"));
	ASSERT_TRUE(s.press("pt_3"));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.press("create"));
	ASSERT_TRUE(s.waitForTitle("Rule list"));
	ASSERT_TRUE(s.press("add"));
	ASSERT_TRUE(s.press("change_icon"));
	choose_header(s, "ligand");
	ASSERT_TRUE(s.press("options"));
	ASSERT_TRUE(s.press("header_value"));
	ASSERT_TRUE(s.waitForTitle("Choose header value"));
	ASSERT_TRUE(s.press("?ATP"));
	ASSERT_TRUE(s.waitForTitle("Change icon options (ligand)"));
	EXPECT_TRUE(s.showsText("ATP"));
	ASSERT_TRUE(s.press("pt_5"));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.press("create"));
	ASSERT_TRUE(s.waitForTitle("Rule list"));

	// A line series on the temperatures, labelled at both ends.
	ASSERT_TRUE(s.press("add"));
	ASSERT_TRUE(s.press("line_series"));
	choose_header(s, "temperature");
	ASSERT_TRUE(s.press("options"));
	ASSERT_TRUE(s.waitForTitle("Line series options"));
	ASSERT_TRUE(s.press("both"));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.press("create"));
	ASSERT_TRUE(s.waitForTitle("Rule list"));
	ASSERT_EQ(Metadata::master()->ruler().rules().size(), 4u);
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitUntil([&] { return rules_space_of(s) == view; }));
	s.runFor(100);

	// Colours through scheme 0 between 100 and 180; the legend's limits.
	ColourScheme scheme(BlueOrange, false);
	for (size_t i = 0; i < cloud->pointCount(); i++)
	{
		std::string id = cloud->molecule((int)i)->id();
		float t = temperature_of.at(id);
		EXPECT_EQ(cloud->point(i).color, scheme.colour((t - 100) / 80)) << id;
		bool atp = id == "1tii_D" || id == "1tii_G";
		EXPECT_EQ(cloud->icon(i), atp ? 5 : 3) << id;
	}
	std::vector<ColourLegend *> legends = temps_of<ColourLegend>(view);
	ASSERT_EQ(legends.size(), 1u);
	EXPECT_EQ(legends[0]->lowText()->text(), "100.00");
	EXPECT_EQ(legends[0]->highText()->text(), "180.00");
	// ATP molecules are listed under both icon rules.
	EXPECT_EQ(cloud->membersForRule(&rule_at(1)).size(), 5u);
	EXPECT_EQ(cloud->membersForRule(&rule_at(2)).size(), 2u);

	// The line joins the molecules in the order of the temperatures.
	std::vector<LineSeries *> lines = temps_of<LineSeries>(view);
	ASSERT_EQ(lines.size(), 1u);
	std::vector<std::string> joined;
	for (const LineSeries::OrderedIndex &o : lines[0]->order())
	{
		joined.push_back(view->current()->data()->objects()[o.molecule]->id());
	}
	EXPECT_EQ(joined, (std::vector<std::string>{"1tii_D", "1tii_F", "1tii_E",
	                                            "1tii_H", "1tii_G"}));
	EXPECT_EQ(lines[0]->indices().size(), 8u);
	ASSERT_EQ(lines[0]->labels().size(), 2u);
	EXPECT_EQ(lines[0]->labels()[0]->text(), "temperature/100");
	EXPECT_EQ(lines[0]->labels()[1]->text(), "temperature/180");

	// The icon legend: a row per icon rule and "other"; its menu groups.
	std::vector<IconLegend *> icons = temps_of<IconLegend>(view);
	ASSERT_EQ(icons.size(), 1u);
	EXPECT_EQ(icons[0]->rowTexts(), (std::vector<std::string>{
	                                    "ligand", "ligand = ATP", "other"}));
	KelvoSpaceItem *root = view->root();
	struct Choice
	{
		const char *tag;
		size_t members;
	};
	for (const Choice &c : std::vector<Choice>{{"choose_group", 2},
	                                           {"choose_inverse", 3}})
	{
		if (view->current() != root)
		{
			ASSERT_TRUE(s.press("select_" + root->tag()));
		}
		std::vector<Button *> titles = s.buttons("title");
		Button *atp = nullptr;
		for (Button *t : titles)
		{
			if (e2e::textOf(dynamic_cast<Renderable *>(t)) == "ligand = ATP")
			{
				atp = t;
			}
		}
		ASSERT_NE(atp, nullptr);
		ASSERT_TRUE(s.pressButton(atp));
		ASSERT_TRUE(s.waitForTag(c.tag));
		EXPECT_NE(s.button("separate_average"), nullptr);
		ASSERT_TRUE(s.press(c.tag));
		ASSERT_TRUE(s.waitUntil([&] { return view->current() != root; }));
		EXPECT_EQ(view->current()->data()->objects().size(), c.members)
		    << c.tag;
	}
	ASSERT_TRUE(s.press("select_" + root->tag()));
	for (Button *t : s.buttons("title"))
	{
		if (e2e::textOf(dynamic_cast<Renderable *>(t)) == "ligand = ATP")
		{
			ASSERT_TRUE(s.pressButton(t));
			break;
		}
	}
	ASSERT_TRUE(s.press("separate_average"));
	ASSERT_TRUE(s.waitUntil([&] {
		return view->current()->separateAverageCount() > 0;
	}));

	// Deleting the first icon rule leaves the second one of its key.
	ASSERT_TRUE(s.press("rules"));
	ASSERT_TRUE(s.waitForTitle("Rule list"));
	ASSERT_TRUE(s.press("rule_1"));
	ASSERT_TRUE(s.waitForTitle("Edit rule"));
	ASSERT_TRUE(s.press("delete"));
	ASSERT_TRUE(s.press("yes"));
	ASSERT_TRUE(s.waitForTitle("Rule list"));
	ASSERT_EQ(Metadata::master()->ruler().rules().size(), 3u);
	EXPECT_EQ(rule_at(1).type, Rule::ChangeIcon);
	EXPECT_EQ(rule_at(1).headervalue, "ATP");
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitUntil([&] { return rules_space_of(s) == view; }));
	s.runFor(100);
	for (size_t i = 0; i < cloud->pointCount(); i++)
	{
		std::string id = cloud->molecule((int)i)->id();
		bool atp = id == "1tii_D" || id == "1tii_G";
		EXPECT_EQ(cloud->icon(i), atp ? 5 : 0) << id;
	}
	EXPECT_EQ(temps_of<IconLegend>(view)[0]->rowTexts(),
	          (std::vector<std::string>{"ligand = ATP", "other"}));
	ASSERT_TRUE(s.press("back"));
	quitProgram(s);
}

TEST(RulesAndPlots, TheAtomToAtomExplorerPlotsDistanceChangesOfAMoleculesAtoms)
{
	e2e::Session s({"load=1tii.pdb"}, {"1tii.pdb"},
	               notes_folder("atom_to_atom"));
	ASSERT_TRUE(s.waitForLine("Found file: 1tii.pdb"));
	openPentamerHub(s, "1tii");
	open_positions(s);
	ConfSpaceView *view = rules_space_of(s);
	Instance *molecule = dynamic_cast<Instance *>(
	    view->current()->data()->objects()[0]);
	ASSERT_NE(molecule, nullptr);

	// The first axis of the positions space, from its arrow's menu; the
	// model is read on a worker, under the window's bar, and the main
	// thread's share is the matrix, again on each slider release.
	first_arrow_of(s, 0);
	ASSERT_TRUE(s.press("explore_axis"));
	ASSERT_TRUE(s.waitUntil([&] {
		return dynamic_cast<Atom2AtomExplorer *>(s.scene()) != nullptr;
	}));
	Atom2AtomExplorer *explorer = dynamic_cast<Atom2AtomExplorer *>(
	    s.scene());
	EXPECT_EQ(s.title(), view->shownAxes()->titleForAxis(-1));
	EXPECT_NE(s.title().find("Reference"), std::string::npos) << s.title();
	EXPECT_TRUE(s.waitUntil([&] {
		return s.window()->progressBar() != nullptr || explorer->ready();
	}));
	ASSERT_TRUE(s.waitUntil([&] { return explorer->ready(); }, 30000));
	EXPECT_TRUE(s.waitUntil([&] {
		return s.window()->progressBar() == nullptr;
	}));
	const RAMovement &movement = explorer->movement();
	ASSERT_EQ(molecule, view->shownAxes()->reference());
	auto start = std::chrono::steady_clock::now();
	explorer->update();
	double ms = std::chrono::duration<double, std::milli>(
	                std::chrono::steady_clock::now() - start).count();
	std::cout << "Atom-to-atom explorer: " << ms << " ms on the main thread"
	          << std::endl;
	EXPECT_LT(ms, frame_ms);
	std::vector<Atom *> atoms = explorer->atoms();
	size_t n = atoms.size();
	ASSERT_GT(n, 50u);
	for (Atom *a : atoms)
	{
		ASSERT_EQ(a->atomName(), "CA");
	}
	EXPECT_FLOAT_EQ(explorer->colourScale(), 1);
	EXPECT_EQ(explorer->legend()->lowText()->text(), "-1.50");
	PCA::Matrix m = explorer->matrix();
	ASSERT_EQ(m.rows, (int)n);
	ASSERT_EQ(m.cols, (int)n);

	// The clicked cell names its pair; its value is the change of their
	// distance from the deposit's coordinates, moving one unit.
	gemmi::Structure st = deposit();
	auto deposited = [&](const std::string &desc) {
		std::string chain = desc.substr(0, desc.find('-'));
		size_t colon = desc.find(':');
		size_t digits = desc.find_first_of("-0123456789", 5);
		int number = std::stoi(desc.substr(digits, colon - digits));
		for (const gemmi::Residue &r :
		     st.models.at(0).find_chain(chain)->residues)
		{
			const gemmi::Atom *ca = r.find_atom("CA", '*');
			if (r.seqid.num.value == number && ca != nullptr)
			{
				return glm::vec3(ca->pos.x, ca->pos.y, ca->pos.z);
			}
		}
		return glm::vec3(NAN);
	};
	auto motion = [&](Atom *atom) {
		std::vector<Atom3DPosition> headers = movement.headers_only();
		std::vector<Posular> motions = movement.storage_only();
		for (size_t h = 0; h < headers.size(); h++)
		{
			if (headers[h].fitsAtom(atom, molecule))
			{
				return glm::vec3(motions[h]);
			}
		}
		return glm::vec3(NAN);
	};
	for (std::pair<int, int> cell : {std::make_pair(10, 30),
	                                 std::make_pair(45, 2)})
	{
		int i = cell.first, j = cell.second;
		glm::ivec2 at = cell_pixel(explorer->plot(), i * (int)n + j);
		s.clickAt(at.x, at.y);
		ASSERT_EQ(s.banner(), atoms[i]->desc() + ", " + atoms[j]->desc());
		glm::vec3 pi = deposited(atoms[i]->desc());
		glm::vec3 pj = deposited(atoms[j]->desc());
		float expected = glm::length(pi - pj) -
		                 glm::length(pi + motion(atoms[i]) -
		                             pj - motion(atoms[j]));
		EXPECT_NEAR(m.ptrs[i][j] - 0.5, expected, 1e-4) << i << "," << j;
		EXPECT_GT(std::fabs(expected), 1e-3);
	}
	EXPECT_DOUBLE_EQ(m.ptrs[7][7], 0.5);
	PCA::freeMatrix(&m);

	// A click outside the plot leaves the line as it was.
	std::string line = s.banner();
	s.clickAt(5, Window::_height / 2);
	EXPECT_EQ(s.banner(), line);

	// The slider at its top: no colour scale, every cell white.
	explorer->finishedDragging("colour", 100, 0);
	EXPECT_FLOAT_EQ(explorer->colourScale(), 0);
	m = explorer->matrix();
	for (int k = 0; k < m.rows * m.cols; k++)
	{
		ASSERT_DOUBLE_EQ(m.vals[k], 0.5);
	}
	PCA::freeMatrix(&m);
	EXPECT_EQ(explorer->legend()->highText()->text(), "inf");
	s.runFor(50);
	EXPECT_EQ(explorer->plot()->vertexArray()[0].color, glm::vec4(1, 1, 1, 1));

	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitUntil([&] { return rules_space_of(s) == view; }));

	// No motion: no change anywhere, every cell white.
	Sequence *master = view->entity()->sequence();
	auto header = [&](size_t k, const char *name) {
		Atom3DPosition h(&master->residues()[k], name);
		h._entity = view->entity();
		return h;
	};
	RAMovement still;
	for (size_t k = 0; k < master->size(); k++)
	{
		still.addAtom3DPosition(header(k, "CA"), Posular(glm::vec3(0.f)));
	}
	explorer = new Atom2AtomExplorer(view, molecule, still);
	explorer->show();
	ASSERT_TRUE(s.waitUntil([&] { return explorer->ready(); }, 30000));
	m = explorer->matrix();
	ASSERT_EQ(m.rows, (int)n);
	for (int k = 0; k < m.rows * m.cols; k++)
	{
		ASSERT_DOUBLE_EQ(m.vals[k], 0.5);
	}
	PCA::freeMatrix(&m);
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitUntil([&] { return rules_space_of(s) == view; }));
	s.runFor(50);
	EXPECT_EQ(molecule->model()->loadCount(), 0);
	ASSERT_TRUE(s.press("back"));
	quitProgram(s);
}
