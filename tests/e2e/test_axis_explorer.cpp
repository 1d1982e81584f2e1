// The axes of the torsion space of 1tii's refined B pentamer, end to end:
// an arrow's "explore axis" opens the axis explorer, whose slider moves the
// molecule along the axis (back at t = 0 where it started), with its
// deviation legend, main-chain table, PDB export and range questions; the
// axes menu lists, ticks and exports the axes; positional, B-factor and
// route requests answer as their kinds do; leaving the explorer while a job
// runs waits for it.
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <gemmi/mmread.hpp>
#include <gemmi/resinfo.hpp>
#include <gtest/gtest.h>

#include "app/DrovWindow.h"
#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/data/ObjectData.h"
#include "core/data/TabulatedData.h"
#include "core/entities/Entity.h"
#include "core/entities/Instance.h"
#include "core/entities/Model.h"
#include "core/utils/ClusterSVD.h"
#include "display/ColourLegend.h"
#include "display/DisplayUnit.h"
#include "display/GuiDensity.h"
#include "motion/PlausibleRoute.h"
#include "entity_steps.h"
#include "pentamer_steps.h"
#include "frame_steps.h"
#include "kelvo_session.h"
#include "kspace_steps.h"
#include "toxin_steps.h"
#include "scenes/TableView.h"
#include "scenes/kspace/Atom2AtomExplorer.h"
#include "scenes/kspace/Axes.h"
#include "scenes/kspace/AxesMenu.h"
#include "scenes/kspace/AxisExplorer.h"
#include "scenes/kspace/ClusterView.h"
#include "scenes/kspace/ConfSpaceView.h"
#include "scenes/kspace/KelvoSpaceItem.h"
#include "scenes/paths/RouteExplorer.h"
#include "toolkit/DraggableImage.h"
#include "toolkit/ImageButton.h"
#include "toolkit/Slider.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"
#include "toolkit/TickBoxes.h"
#include "toolkit/Window.h"

namespace
{
using toxin_steps::click_arrow;
using toxin_steps::explorer_of;
using toxin_steps::make_reference;
using toxin_steps::open_kind;
using toxin_steps::pentamer_folder;
using toxin_steps::space_of;
using toxin_steps::window_point;

std::vector<glm::vec3> positions_of(AtomGroup *group)
{
	std::vector<glm::vec3> p;
	for (Atom *a : group->atomVector())
	{
		p.push_back(a->derivedPosition());
	}
	return p;
}

float largest_shift(const std::vector<glm::vec3> &a,
                    const std::vector<glm::vec3> &b)
{
	float most = 0;
	for (size_t i = 0; i < a.size() && i < b.size(); i++)
	{
		most = std::max(most, glm::length(a[i] - b[i]));
	}
	return most;
}

// Drags the slider's dot a share of its track's half width to the right
// (negative: left) and waits for the job.
void slide(e2e::Session &s, AxisExplorer *explorer, float share)
{
	Slider *slider = explorer->slider();
	int x0 = 0, y0 = 0;
	ASSERT_TRUE(s.centreOf(slider->dot(), &x0, &y0));
	glm::vec3 lo, hi;
	slider->boundaries(&lo, &hi);
	float ax = lo.x, bx = hi.x, ay = 0, by = 0;
	s.scene()->convertToPixels(&ax, &ay);
	s.scene()->convertToPixels(&bx, &by);
	int x1 = x0 + (int)(share * (bx - ax) / 2);
	int shown = explorer->jobsShown();
	s.drag(x0, y0, x1, y0);
	ASSERT_TRUE(s.waitUntil([&] { return explorer->jobsShown() > shown; }));
	s.runFor(100);
}

// Window pixels over the middle of the screen, every 8th in each way.
std::vector<int> middle_pixels(e2e::Session &s)
{
	draw_now(s.scene());
	std::vector<unsigned char> px(4 * Window::_width * Window::_height);
	glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
	glReadBuffer(GL_BACK);
	glReadPixels(0, 0, Window::_width, Window::_height, GL_RGBA,
	             GL_UNSIGNED_BYTE, px.data());
	std::vector<int> sample;
	for (int y = Window::_height / 5; y < Window::_height * 7 / 10; y += 8)
	{
		for (int x = Window::_width / 5; x < Window::_width * 4 / 5; x += 8)
		{
			size_t i = 4 * ((size_t)y * Window::_width + x);
			sample.push_back(px[i] + px[i + 1] + px[i + 2]);
		}
	}
	return sample;
}

// Pixels of the frame drawn now in the lit surface colour of positive
// density: any brightness of (0.5, 0.5, 0.8).
int density_pixels(e2e::Session &s)
{
	draw_now(s.scene());
	std::vector<unsigned char> px(4 * Window::_width * Window::_height);
	glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
	glReadBuffer(GL_BACK);
	glReadPixels(0, 0, Window::_width, Window::_height, GL_RGBA,
	             GL_UNSIGNED_BYTE, px.data());
	int n = 0;
	for (size_t i = 0; i + 3 < px.size(); i += 4)
	{
		int r = px[i], g = px[i + 1], b = px[i + 2];
		n += (r >= 50 && std::abs(r - g) <= 6 && std::abs(b - 1.6 * r) <= 10);
	}
	return n;
}

size_t differing(const std::vector<int> &a, const std::vector<int> &b)
{
	size_t n = 0;
	for (size_t i = 0; i < a.size() && i < b.size(); i++)
	{
		n += std::abs(a[i] - b[i]) > 30 ? 1 : 0;
	}
	return n;
}

// Answers the open text question with the text and Return.
void answer_text(e2e::Session &s, const std::string &prompt,
                 const std::string &text)
{
	ASSERT_TRUE(s.waitForDialog(prompt)) << s.dialogText();
	s.typeText(text);
	s.key(SDLK_RETURN);
}

std::vector<std::string> lines_of(const std::string &path)
{
	std::ifstream in(path);
	std::vector<std::string> lines;
	std::string line;
	while (std::getline(in, line))
	{
		lines.push_back(line);
	}
	return lines;
}

TickBoxes *tick_for_axis(e2e::Session &s, int axis)
{
	for (Renderable *r : e2e::allObjects(s.scene()->objects()))
	{
		TickBoxes *t = dynamic_cast<TickBoxes *>(r);
		if (t && !t->options().empty() &&
		    t->options()[0].label->text() == "axis " + std::to_string(axis))
		{
			return t;
		}
	}
	return nullptr;
}
}

TEST(AxisExplorer, TheRefinedPentamersTorsionAxisMovesTheMoleculeAndTheAxesExport)
{
	std::string letters;
	std::string folder = pentamer_folder("axis_explorer", 0, letters);
	e2e::Session s({"load=1tii.pdb"}, {}, folder);
	ASSERT_TRUE(s.waitForLine("Found file: 1tii.pdb"));
	openPentamerHub(s, "1tii", 1, letters);
	openRefinedSpace(s, 5, 1);
	ConfSpaceView *view = space_of(s);
	KelvoSpaceItem *root = view->root();
	ObjectData *data = root->data();
	ClusterSVD *cluster = root->cluster();

	make_reference(s, 0);
	Axes *axes = view->shownAxes();
	Instance *molecule = dynamic_cast<Instance *>(axes->reference());
	ASSERT_NE(molecule, nullptr);
	std::vector<std::string> tags = click_arrow(s, 0);
	EXPECT_TRUE(has(tags, "explore_axis"));
	// No target, no route.
	EXPECT_FALSE(has(tags, "route"));
	ASSERT_TRUE(s.press("explore_axis"));
	ASSERT_TRUE(s.waitUntil([&] { return explorer_of(s) != nullptr; }, 60000));
	AxisExplorer *explorer = explorer_of(s);
	EXPECT_EQ(s.title(), "Reference " + molecule->id() + " PCA axis 0");

	// The atom-motion question; "no" shows the caution.
	ASSERT_TRUE(s.waitForDialog("Would you like to see the atom motions"));
	ASSERT_TRUE(s.press("no"));
	ASSERT_TRUE(s.waitForDialog("Note that this slider linearly interpolates"));
	closeMessage(s);

	EXPECT_TRUE(s.showsText("Extent of motion"));
	EXPECT_NEAR(explorer->slider()->value(), 0, 1e-3);
	ASSERT_NE(explorer->legend(), nullptr);
	EXPECT_EQ(explorer->legend()->titleButton()->text(),
	          "Torsion deviation (deg)");
	EXPECT_TRUE(s.showsText("Torsion deviation (deg)"));
	EXPECT_GT(explorer->colourMaximum(), 0);
	EXPECT_TRUE(std::isfinite(explorer->colourMaximum()));

	// Dragging the knob moves the atoms; what is drawn changes with them.
	AtomGroup *group = explorer->atoms();
	std::vector<glm::vec3> start = positions_of(group);
	std::vector<int> before = middle_pixels(s);
	slide(s, explorer, 0.8f);
	EXPECT_GT(explorer->shownT(), 0.5f);
	std::vector<glm::vec3> moved = positions_of(group);
	EXPECT_GT(largest_shift(start, moved), 1.f);
	std::vector<int> after = middle_pixels(s);
	EXPECT_GT(differing(before, after), 20u);
	// The calculated density of the rebuilt atoms is drawn as a surface,
	// and it follows them.
	ASSERT_EQ(explorer->units().size(), 1u);
	GuiDensity *density = explorer->units()[0]->guiDensity;
	ASSERT_NE(density, nullptr);
	const size_t vertices = density->vertexCount();
	EXPECT_GT(vertices, 10000u);
	EXPECT_GT(density_pixels(s), 20000);
	slide(s, explorer, -1.6f);
	EXPECT_NE(density->vertexCount(), vertices);
	EXPECT_LT(explorer->shownT(), -0.5f);
	EXPECT_GT(differing(after, middle_pixels(s)), 20u);

	// A range of 0 to 2 runs a job at t = 0: the atoms are where they were.
	ASSERT_TRUE(s.press("menu"));
	ASSERT_TRUE(s.press("alter_min"));
	answer_text(s, "Enter new minimum range (default -1):", "0");
	answer_text(s, "Enter new maximum range (default 1):", "2");
	s.runFor(100);
	EXPECT_EQ(explorer->minimum(), 0);
	EXPECT_EQ(explorer->maximum(), 2);
	EXPECT_EQ(explorer->shownT(), 0);
	EXPECT_LT(largest_shift(start, positions_of(group)), 1e-3f);
	EXPECT_NEAR(explorer->slider()->value(), 1, 1e-3);

	// The main-chain table.
	ASSERT_TRUE(s.press("menu"));
	ASSERT_TRUE(s.press("main_chain"));
	ASSERT_TRUE(s.waitForTitle("Main chain torsion variation"));
	TableView *table = dynamic_cast<TableView *>(s.scene());
	ASSERT_NE(table, nullptr);
	EXPECT_NE(s.button("header_Residue number"), nullptr);
	EXPECT_NE(s.button("header_Angle variation (deg)"), nullptr);
	EXPECT_GT(table->table()->rowCount(), 50u);
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitUntil([&] { return explorer_of(s) == explorer; }));

	// The state as PDB; a folder name with a full stop is refused.
	ASSERT_TRUE(s.press("menu"));
	ASSERT_TRUE(s.press("save_state"));
	answer_text(s, "PDB file name to save to:", "out/moved.pdb");
	s.runFor(100);
	gemmi::Structure st = gemmi::read_structure_file(folder + "/out/moved.pdb");
	size_t atoms = 0;
	bool finite = true;
	for (gemmi::Chain &c : st.models.at(0).chains)
	{
		for (gemmi::Residue &r : c.residues)
		{
			for (gemmi::Atom &a : r.atoms)
			{
				atoms++;
				finite = finite && std::isfinite(a.pos.x) &&
				         std::isfinite(a.pos.y) && std::isfinite(a.pos.z);
			}
		}
	}
	EXPECT_EQ(atoms, group->size());
	EXPECT_TRUE(finite);
	ASSERT_TRUE(s.press("menu"));
	ASSERT_TRUE(s.press("save_state"));
	answer_text(s, "PDB file name to save to:", "bad.dir/moved.pdb");
	ASSERT_TRUE(s.waitForDialog("please don't \nuse full stops"))
	    << s.dialogText();
	closeMessage(s);
	EXPECT_FALSE(std::ifstream(folder + "/bad.dir/moved.pdb").good());

	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitUntil([&] { return space_of(s) == view; }));

	// The axes menu: one line per axis with its weight, axes 0 to 2 ticked.
	ASSERT_TRUE(s.press("axes"));
	ASSERT_TRUE(s.waitForTitle("SVD axes"));
	ASSERT_EQ(cluster->rows(), 5u);
	for (int i = 0; i < 5; i++)
	{
		TickBoxes *tick = tick_for_axis(s, i);
		ASSERT_NE(tick, nullptr) << i;
		EXPECT_EQ(tick->options()[0].ticked, i < 3) << i;
		char weight[32];
		snprintf(weight, sizeof(weight), "%.2f", cluster->weight(i));
		EXPECT_TRUE(s.showsText(weight)) << weight;
		EXPECT_NE(s.button("export_" + std::to_string(i)), nullptr);
	}
	EXPECT_EQ(tick_for_axis(s, 5), nullptr);
	ASSERT_TRUE(s.pressButton(tick_for_axis(s, 4)->options()[0].box));
	EXPECT_EQ(cluster->axis(0), 1u);
	EXPECT_EQ(cluster->axis(1), 2u);
	EXPECT_EQ(cluster->axis(2), 4u);
	EXPECT_TRUE(tick_for_axis(s, 4)->options()[0].ticked);
	EXPECT_FALSE(tick_for_axis(s, 0)->options()[0].ticked);
	// Ticking a displayed axis changes nothing.
	ASSERT_TRUE(s.pressButton(tick_for_axis(s, 2)->options()[0].box));
	EXPECT_EQ(cluster->axis(2), 4u);

	ASSERT_TRUE(s.press("export"));
	answer_text(s, "File name to save to:", "coords.csv");
	ASSERT_TRUE(s.waitForDialog("Exported file"));
	closeMessage(s);
	std::vector<std::string> coords = lines_of(folder + "/coords.csv");
	ASSERT_EQ(coords.size(), 5u);
	std::regex number("-?[0-9]+\\.[0-9]{6}");
	for (size_t i = 0; i < coords.size(); i++)
	{
		std::stringstream fields(coords[i]);
		std::string field;
		std::getline(fields, field, ',');
		EXPECT_EQ(field, data->objects()[i]->id());
		int n = 0;
		while (std::getline(fields, field, ','))
		{
			EXPECT_TRUE(std::regex_match(field, number)) << field;
			n++;
		}
		EXPECT_EQ(n, 5);
	}

	ASSERT_TRUE(s.press("export_3"));
	answer_text(s, "File name to save to:", "axis3.csv");
	ASSERT_TRUE(s.waitForDialog("Exported file"));
	closeMessage(s);
	std::vector<std::string> axis3 = lines_of(folder + "/axis3.csv");
	ASSERT_FALSE(axis3.empty());
	EXPECT_EQ(axis3[0], "torsion_id,torsion(degrees)");
	std::ostringstream expected;
	data->rawVectorToCSV(cluster, 3, expected);
	std::string vector = expected.str();
	EXPECT_EQ(axis3.size(),
	          1 + (size_t)std::count(vector.begin(), vector.end(), '\n'));
	EXPECT_GT(axis3.size(), 100u);
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitUntil([&] { return space_of(s) == view; }));

	// A route needs a target: asked without one, it is refused.
	axes->setCurrentAxis(1);
	axes->buttonPressed("route", nullptr);
	ASSERT_TRUE(s.waitForDialog("A route needs an axis turned towards a "
	                            "target"));
	closeMessage(s);

	// The other kinds: positions explore atom pairs, B factors nothing.
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Entity - toxin"));
	open_kind(s, "atom_positions");
	make_reference(s, 0);
	tags = click_arrow(s, 0);
	EXPECT_TRUE(has(tags, "explore_axis"));
	EXPECT_FALSE(has(tags, "route"));
	ASSERT_TRUE(s.press("explore_axis"));
	ASSERT_TRUE(s.waitUntil([&] {
		return dynamic_cast<Atom2AtomExplorer *>(s.scene()) != nullptr;
	}));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitUntil([&] { return space_of(s) != nullptr; }));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Entity - toxin"));
	open_kind(s, "b_factor_space");
	make_reference(s, 0);
	tags = click_arrow(s, 0);
	EXPECT_FALSE(has(tags, "explore_axis"));
	EXPECT_FALSE(has(tags, "route"));
	EXPECT_TRUE(has(tags, "reorient"));
	ASSERT_TRUE(s.press("reflect"));
	quitProgram(s);
}

// Its short chains keep the run short under ThreadSanitizer too.
TEST(AxisExplorer, LeavingWhileAJobRunsWaitsForItAndGivesTheModelBack)
{
	std::string letters;
	std::string folder = pentamer_folder("axis_explorer_leaving", 20, letters);
	e2e::Session s({"load=1tii.pdb"}, {}, folder);
	ASSERT_TRUE(s.waitForLine("Found file: 1tii.pdb"));
	openPentamerHub(s, "1tii", 1, letters);
	openRefinedSpace(s, 5, 1);
	ConfSpaceView *view = space_of(s);
	make_reference(s, 1);

	// Turned towards another molecule, the arrow also offers a route.
	Axes *axes = view->shownAxes();
	axes->setCurrentAxis(0);
	axes->reorient(0, view->root()->data()->objects()[3]);
	std::vector<std::string> tags = click_arrow(s, 0);
	EXPECT_TRUE(has(tags, "route"));
	Model *model = view->entity()->models().at(0);
	int held = model->loadCount();

	// The route opens on the two molecules; leaving it, at once, gives
	// the route and its load back.
	RouteExplorer::_threads = -1;
	ASSERT_TRUE(s.press("route"));
	ASSERT_TRUE(s.waitForDialog("Choose number of threads"));
	EXPECT_TRUE(ConfSpaceView::_madePaths);
	ASSERT_TRUE(s.press("ok"));
	ASSERT_TRUE(s.waitForLine("Route validator says: ", 120000));
	RouteExplorer *route = dynamic_cast<RouteExplorer *>(s.scene());
	ASSERT_NE(route, nullptr);
	EXPECT_EQ(route->route()->startInstance(), view->root()->data()->objects()[1]);
	EXPECT_EQ(route->route()->endInstance(), view->root()->data()->objects()[3]);
	ASSERT_TRUE(s.press(s.dialog() != nullptr ? "no" : "back"));
	ASSERT_TRUE(s.waitUntil([&] { return space_of(s) == view; }));
	s.runFor(100);
	EXPECT_EQ(model->loadCount(), held);
	ConfSpaceView::_madePaths = false;
	for (int round = 0; round < 3; round++)
	{
		click_arrow(s, 0);
		ASSERT_TRUE(s.press("explore_axis"));
		ASSERT_TRUE(s.waitUntil([&] { return explorer_of(s) != nullptr; },
		                        60000));
		AxisExplorer *explorer = explorer_of(s);
		EXPECT_EQ(model->loadCount(), held + 1);
		ASSERT_TRUE(s.waitForDialog("Would you like to see"))
		    << s.dialogText() << "|" << s.title() << "|"
		    << ::testing::PrintToString(s.tags());
		if (round > 0)
		{
			ASSERT_TRUE(s.press("no"));
			closeMessage(s);
			slide(s, explorer, 0.5f);
		}
		else
		{
			// Atom motions: at t = 0 the atoms stay where they were when
			// the answer came, and the slider moves them linearly.
			std::vector<glm::vec3> answered = positions_of(explorer->atoms());
			ASSERT_TRUE(s.press("yes"));
			s.runFor(100);
			EXPECT_EQ(s.dialog(), nullptr) << s.dialogText();
			EXPECT_GT(explorer->motions().size(), 100u);
			slide(s, explorer, 0.5f);
			std::vector<glm::vec3> half = positions_of(explorer->atoms());
			EXPECT_GT(largest_shift(answered, half), 0.05f);
			explorer->submitJobAndRetrieve(0);
			EXPECT_LT(largest_shift(answered, positions_of(explorer->atoms())),
			          1e-3f);
		}
		// Jobs in flight as the scene goes.
		explorer->submitJob(0.25f);
		explorer->submitJob(-0.25f);
		ASSERT_TRUE(s.press("back"));
		ASSERT_TRUE(s.waitUntil([&] { return space_of(s) == view; }));
		s.runFor(100);
		EXPECT_EQ(model->loadCount(), held) << "round " << round;
	}
	quitProgram(s);
}
