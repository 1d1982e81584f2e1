// The Kelvo space of 1tii's B pentamer opened from the entity hub: the
// fold-in question, serial refinement and the torsion space it then shows
// (its CSV and one drawn point per molecule), box selection, a group of the
// hand-selected molecules, a molecule's model form, reference axes turned
// from their menu and a direction search against a metadata key, the
// positions and B-factor spaces, reopening, and opening and closing 50
// times.
#include <fstream>
#include <set>
#include <sstream>

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "app/DrovWindow.h"
#include "core/data/Metadata.h"
#include "core/data/ObjectData.h"
#include "core/data/Rule.h"
#include "core/entities/Entity.h"
#include "core/entities/Model.h"
#include "core/entities/ModelManager.h"
#include "core/files/Environment.h"
#include "entity_steps.h"
#include "pentamer_steps.h"
#include "frame_steps.h"
#include "kelvo_session.h"
#include "kspace_steps.h"
#include "scenes/AddModel.h"
#include "scenes/MetadataView.h"
#include "scenes/kspace/Axes.h"
#include "scenes/kspace/ClusterView.h"
#include "scenes/kspace/ConfSpaceView.h"
#include "scenes/kspace/KelvoSpaceItem.h"
#include "scenes/kspace/SavedSpace.h"
#include "toolkit/Menu.h"
#include "toolkit/TextButton.h"
#include "toolkit/Window.h"

namespace
{
size_t csv_lines(const std::string &path)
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

ConfSpaceView *kspace(e2e::Session &s)
{
	return dynamic_cast<ConfSpaceView *>(s.scene());
}

// Where a point of the shown cloud is drawn, in window pixels.
glm::ivec2 pixel_of(ConfSpaceView *view, int point)
{
	ClusterView *cloud = view->shownView();
	glm::vec4 p = cloud->projection() * cloud->model() *
	              glm::vec4(cloud->point(point).position, 1.f);
	p /= p.w;
	return glm::ivec2((p.x + 1) / 2 * Window::_width,
	                  (1 - p.y) / 2 * Window::_height);
}

// The point the index target holds at a window pixel, -1 for none.
int point_at(ConfSpaceView *view, glm::ivec2 at)
{
	draw_now(view);
	double x = 2.0 * at.x / Window::_width - 1;
	double y = 1 - 2.0 * at.y / Window::_height;
	int index = view->checkIndex(x, y);
	ClusterView *cloud = view->shownView();
	int offset = cloud->indexOffset();
	if (index < offset || index >= offset + (int)cloud->pointCount())
	{
		return -1;
	}
	return index - offset;
}

void push_key(SDL_EventType type, SDL_Keycode sym)
{
	SDL_Event e{};
	e.type = type;
	e.key.keysym.sym = sym;
	SDL_PushEvent(&e);
}

// A box drag over the points with a modifier held.
void box_with(e2e::Session &s, SDL_Keycode modifier, glm::ivec2 a, glm::ivec2 b)
{
	push_key(SDL_KEYDOWN, modifier);
	s.tick();
	s.drag(std::min(a.x, b.x) - 12, std::min(a.y, b.y) - 12,
	       std::max(a.x, b.x) + 12, std::max(a.y, b.y) + 12);
	push_key(SDL_KEYUP, modifier);
	s.tick();
}

// Two points whose box (with its margin) holds no third one.
std::pair<int, int> lone_pair(ConfSpaceView *view)
{
	int n = (int)view->shownView()->pointCount();
	for (int i = 0; i < n; i++)
	{
		for (int j = i + 1; j < n; j++)
		{
			glm::ivec2 a = pixel_of(view, i), b = pixel_of(view, j);
			bool alone = true;
			for (int k = 0; k < n && alone; k++)
			{
				glm::ivec2 c = pixel_of(view, k);
				alone = k == i || k == j ||
				        c.x < std::min(a.x, b.x) - 30 ||
				        c.x > std::max(a.x, b.x) + 30 ||
				        c.y < std::min(a.y, b.y) - 30 ||
				        c.y > std::max(a.y, b.y) + 30;
			}
			if (alone)
			{
				return {i, j};
			}
		}
	}
	return {-1, -1};
}

// The colour the window shows at a pixel.
glm::ivec3 colour_at(glm::ivec2 at)
{
	draw_now(Window::_current);
	unsigned char px[4] = {0, 0, 0, 0};
	glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
	glReadBuffer(GL_BACK);
	glReadPixels(at.x, Window::_height - 1 - at.y, 1, 1, GL_RGBA,
	             GL_UNSIGNED_BYTE, px);
	return glm::ivec3(px[0], px[1], px[2]);
}

void open_space(e2e::Session &s, const std::string &kind = "")
{
	if (kind.empty())
	{
		ASSERT_TRUE(s.press("conf_space"));
	}
	else
	{
		ASSERT_TRUE(s.press("conf_space", false));
		ASSERT_TRUE(s.press(kind));
	}
	ASSERT_TRUE(s.waitUntil([&] { return kspace(s) != nullptr; }));
	s.runFor(100);
}

int loads_held(e2e::Session &s)
{
	int n = 0;
	Entity *e = kspace(s) ? kspace(s)->entity() : nullptr;
	for (Model *m : e ? e->models() : std::vector<Model *>())
	{
		n += m->loadCount();
	}
	return n;
}
}

TEST(KelvoSpace, TheBPentamerFromFoldingInToGroupsAxesAndOtherKinds)
{
#ifdef KELVO_SANITIZED
	// It passes instrumented (164 s under AddressSanitizer), which keeps
	// the sanitized runs over their time: the plain build only.
	GTEST_SKIP() << "five refined molecules in the plain build only";
#endif
	std::string folder = e2e::freshFolder("kelvo_space");
	{
		std::ofstream csv(folder + "/notes.csv");
		csv << "instance,temperature\n1tii_D,100\n1tii_E,120\n"
		    << "1tii_F,140\n1tii_G,160\n1tii_H,180\n";
	}
	e2e::Session s({"load=1tii.pdb", "add=notes.csv"}, {"1tii.pdb"}, folder);
	ASSERT_TRUE(s.waitForLine("Found file: 1tii.pdb"));
	openPentamerHub(s, "1tii");

	// Unrefined molecules: the question first; No and No still open it.
	ASSERT_TRUE(s.press("conf_space"));
	ASSERT_TRUE(s.waitForDialog("Found 5 unrefined molecules.\nRefine torsion "
	                            "angles to atom positions\nnow?"))
	    << s.dialogText() << "|" << s.title() << "|"
	    << ::testing::PrintToString(s.tags());
	EXPECT_TRUE(s.waitForLine("Entity toxin: 5"));
	ASSERT_TRUE(s.press("no"));
	ASSERT_TRUE(s.waitForDialog("Use torsion angles without refinement?"));
	ASSERT_TRUE(s.press("no"));
	// Five molecules' torsions are read first: slow under a sanitizer.
	ASSERT_TRUE(s.waitUntil([&] {
		return kspace(s) && kspace(s)->shownView() != nullptr;
	}, 60000));
	EXPECT_TRUE(s.showsText("toxin"));
	EXPECT_EQ(kspace(s)->shownView()->pointCount(), 0u);
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Entity - toxin"));

	// Yes: the serial refiner refines them, and back there the space shows.
	openRefinedSpace(s, 5, 1);
	EXPECT_EQ(csv_lines(folder + "/toxin_torsions.csv"), 6u);

	// One point sprite per molecule, drawn dark where it lies.
	ConfSpaceView *view = kspace(s);
	for (int i = 0; i < 5; i++)
	{
		glm::ivec2 at = pixel_of(view, i);
		EXPECT_EQ(point_at(view, at), i) << "point " << i;
		glm::ivec3 c = colour_at(at);
		EXPECT_LT(c.x + c.y + c.z, 200) << "point " << i;
	}
	s.runFor(50);

	// A Shift box over two points selects them; Alt over one unselects it.
	std::pair<int, int> pair = lone_pair(view);
	ASSERT_GE(pair.first, 0);
	glm::ivec2 a = pixel_of(view, pair.first), b = pixel_of(view, pair.second);
	box_with(s, SDLK_LSHIFT, a, b);
	EXPECT_EQ(view->current()->selectedCount(), 2u);
	s.runFor(50);
	glm::ivec3 yellow = colour_at(a);
	EXPECT_GT(yellow.x, 200);
	EXPECT_GT(yellow.y, 200);
	EXPECT_LT(yellow.z, 100);
	box_with(s, SDLK_LALT, a, a);
	EXPECT_EQ(view->current()->selectedCount(), 1u);
	box_with(s, SDLK_LSHIFT, a, b);
	EXPECT_EQ(view->current()->selectedCount(), 2u);

	// The empty-space menu makes a group of them, listed in the tree.
	KelvoSpaceItem *root = view->root();
	s.clickAt(40, Window::_height - 40, false);
	ASSERT_NE(s.button("selection_group"), nullptr);
	EXPECT_NE(s.button("show_origin"), nullptr);
	ASSERT_TRUE(s.press("selection_group"));
	ASSERT_TRUE(s.waitForText("hand selected (2)"));
	EXPECT_EQ(view->current()->data()->objects().size(), 2u);
	EXPECT_EQ(csv_lines(folder + "/toxin_torsions.csv"), 6u);

	// The group's menu sets a value for its molecules, shown as a table.
	ASSERT_EQ(root->childCount(), 1u);
	ASSERT_TRUE(s.press("select_" + root->child(0)->tag(), false));
	ASSERT_TRUE(s.press("set_metadata"));
	s.typeText("state");
	s.key(SDLK_RETURN);
	ASSERT_TRUE(s.waitForDialog("Metadata value to enter:"));
	s.typeText("open");
	s.key(SDLK_RETURN);
	ASSERT_TRUE(s.waitUntil([&] {
		return s.title().rfind("Metadata summary - ", 0) == 0;
	}));
	MetadataView *table = dynamic_cast<MetadataView *>(s.scene());
	ASSERT_NE(table, nullptr);
	EXPECT_EQ(table->table()->rows().size(), 2u);
	EXPECT_TRUE(table->table()->keys().count("state"));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitUntil([&] { return s.scene() == view; }));

	ASSERT_TRUE(s.press("select_" + root->tag()));
	EXPECT_EQ(view->current(), root);

	// The molecule's menu sets it as reference: axes from its point.
	moveMouseTo(s, a);
	s.clickAt(a.x, a.y, false);
	ASSERT_TRUE(s.waitForTag("set_as_reference"));
	for (const char *tag : {"view_object", "proton", "mutate",
	                        "refinement_setup"})
	{
		EXPECT_NE(s.button(tag), nullptr) << tag;
	}
	// "view details": the molecule's model in its form, which neither
	// deletes it nor changes its file or name.
	ASSERT_TRUE(s.press("view_object"));
	ASSERT_TRUE(s.waitForTitle("Model menu - edit model"));
	AddModel *form = dynamic_cast<AddModel *>(s.scene());
	ASSERT_NE(form, nullptr);
	EXPECT_TRUE(form->existing());
	EXPECT_EQ(form->object(), view->entity()->models().front());
	EXPECT_EQ(s.buttons("delete").size(), 0u);
	EXPECT_TRUE(s.showsText("1tii.pdb"));
	for (const char *inert : {"choose_initial_file", "enter_name"})
	{
		EXPECT_EQ(s.buttons(inert).size(), 1u) << inert;
		EXPECT_EQ(s.button(inert), nullptr) << inert;
	}
	EXPECT_NE(s.button("chain_assignment"), nullptr);
	EXPECT_NE(s.button("metadata"), nullptr);
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitUntil([&] { return s.scene() == view; }));
	ASSERT_NE(Environment::environment().modelManager()->model("1tii"), nullptr);
	EXPECT_EQ(view->shownView()->pointCount(), 5u);
	moveMouseTo(s, a);
	s.clickAt(a.x, a.y, false);
	ASSERT_TRUE(s.waitForTag("set_as_reference"));
	ASSERT_TRUE(s.press("set_as_reference"));
	Axes *axes = view->shownAxes();
	ASSERT_NE(axes, nullptr);
	EXPECT_EQ(axes->reference(), root->data()->objects()[pair.first]);

	// A click on an arrow makes it current and offers its menu.
	s.runFor(100);
	// The second arrow, seven tenths along.
	auto arrow_at = [&]() {
		draw_now(view);
		glm::vec4 tip = axes->projection() * axes->model() *
		                glm::vec4(axes->vertexArray()[5].position * 0.7f +
		                          axes->vertexArray()[4].position * 0.3f, 1.f);
		tip /= tip.w;
		return glm::ivec2((tip.x + 1) / 2 * Window::_width,
		                  (1 - tip.y) / 2 * Window::_height);
	};
	glm::ivec2 arrow = arrow_at();
	moveMouseTo(s, arrow);
	s.clickAt(arrow.x, arrow.y);
	ASSERT_TRUE(s.waitForTag("reflect")) << ::testing::PrintToString(s.tags());
	EXPECT_EQ(axes->currentAxis(), 1);
	EXPECT_NE(s.button("reorient"), nullptr);
	EXPECT_EQ(s.button("reset"), nullptr);
	ASSERT_TRUE(s.press("reflect"));
	EXPECT_EQ(axes->direction(1), glm::vec3(0, -1, 0));

	// Reorient towards the other selected molecule.
	arrow = arrow_at();
	moveMouseTo(s, arrow);
	s.clickAt(arrow.x, arrow.y);
	ASSERT_TRUE(s.press("reorient"));
	EXPECT_EQ(s.banner(), "choose molecule to reorient axis direction...");
	moveMouseTo(s, b);
	s.clickAt(b.x, b.y);
	EXPECT_EQ(s.banner(), "");
	EXPECT_EQ(axes->target(1), root->data()->objects()[pair.second]);
	EXPECT_TRUE(axes->changed(1));

	// A colour rule on the table's key: match colour searches a direction.
	Rule colour(Rule::VaryColour);
	colour.header = "temperature";
	colour.setVals(root->data()->numbersForKey("temperature"));
	Metadata::master()->ruler().addRule(colour);
	view->applyRules();
	ASSERT_NE(view->colourRule(), nullptr);
	arrow = arrow_at();
	moveMouseTo(s, arrow);
	s.clickAt(arrow.x, arrow.y);
	ASSERT_TRUE(s.press("match_colour"));
	ASSERT_TRUE(s.waitForLine("Prioritising direction against temperature"));
	ASSERT_TRUE(s.waitUntil([&] {
		return s.banner().rfind("Correlation with colour: ", 0) == 0;
	}));
	Metadata::master()->ruler().removeLike(colour);

	// Reopening finds the same tree and axes.
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Entity - toxin"));
	open_space(s);
	EXPECT_EQ(kspace(s)->root(), root);
	EXPECT_EQ(kspace(s)->shownAxes(), axes);
	EXPECT_TRUE(s.showsText("hand selected (2)"));
	ASSERT_TRUE(s.press("back"));

	// The other kinds open their own spaces and write their tables.
	open_space(s, "atom_positions");
	EXPECT_NE(kspace(s)->root(), root);
	EXPECT_EQ(kspace(s)->shownView()->pointCount(), 5u);
	EXPECT_EQ(csv_lines(folder + "/toxin_positions.csv"), 6u);
	ASSERT_TRUE(s.press("back"));
	open_space(s, "b_factor_space");
	EXPECT_EQ(kspace(s)->shownView()->pointCount(), 5u);
	EXPECT_EQ(csv_lines(folder + "/toxin_bfactors.csv"), 6u);
	EXPECT_EQ(SavedSpace::_defaultSpace.spaceCount(), 3u);
	ASSERT_TRUE(s.press("back"));

	// Fifty openings and closings give back every model load.
	for (int i = 0; i < 50; i++)
	{
		open_space(s, i % 2 ? "atom_positions" : "");
		ASSERT_EQ(loads_held(s), 0) << "opening " << i;
		ASSERT_TRUE(s.press("back"));
		ASSERT_TRUE(s.waitForTitle("Entity - toxin"));
	}
	EXPECT_EQ(SavedSpace::_defaultSpace.spaceCount(), 3u);

	// Deleting the entity frees its spaces with it.
	ASSERT_TRUE(s.press("delete"));
	ASSERT_TRUE(s.press("yes"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));
	EXPECT_EQ(SavedSpace::_defaultSpace.spaceCount(), 0u);
	quitProgram(s);
}

// Ubiquitin: 1ubi and the three NMR models of 2k39_truncated, one file
// each, refined through the fold-in; each kind of space shows one point
// per molecule and writes a row for each. The NMR models' B factors are
// all zero: their rows of the B-factor table hold no number, and that
// space tells the molecules apart by nothing (where its points lie is not
// checked).
TEST(KelvoSpace, TheUbiquitinSetInEveryKind)
{
#ifdef KELVO_SANITIZED
	GTEST_SKIP() << "four refined molecules in the plain build only";
#endif
	std::string folder = e2e::freshFolder("kelvo_space_ubiquitin");
	writeUbiquitinModels(folder);
	e2e::Session s({ubiquitinLoad}, {"1ubi.pdb"}, folder);
	openUbiquitinHub(s);
	openRefinedSpace(s, 4, 4);
	EXPECT_EQ(csv_lines(folder + "/ubiquitin_torsions.csv"), 5u);

	struct Kind
	{
		const char *tag;
		const char *csv;
		bool apart;
	};
	const Kind kinds[] = {
		{"", "ubiquitin_torsions.csv", true},
		{"atom_positions", "ubiquitin_positions.csv", true},
		{"b_factor_space", "ubiquitin_bfactors.csv", false},
	};
	for (const Kind &kind : kinds)
	{
		SCOPED_TRACE(kind.csv);
		if (*kind.tag != '\0')
		{
			ASSERT_TRUE(s.press("back"));
			ASSERT_TRUE(s.waitForTitle("Entity - ubiquitin"));
			open_space(s, kind.tag);
		}
		ConfSpaceView *view = kspace(s);
		ASSERT_NE(view, nullptr);
		ASSERT_EQ(view->shownView()->pointCount(), 4u);
		EXPECT_EQ(csv_lines(folder + "/" + kind.csv), 5u);
		s.runFor(100);
		s.screenshot(folder + "/" + kind.csv + ".png");
		// Every molecule's point sprite is drawn, dark, where it lies.
		std::set<int> found;
		for (int i = 0; i < 4; i++)
		{
			glm::ivec2 at = pixel_of(view, i);
			found.insert(point_at(view, at));
			glm::ivec3 c = colour_at(at);
			EXPECT_LT(c.x + c.y + c.z, 200) << "point " << i;
		}
		if (kind.apart)
		{
			EXPECT_EQ(found, (std::set<int>{0, 1, 2, 3}));
			continue;
		}
		std::ifstream csv(folder + "/" + kind.csv);
		std::string line;
		size_t nmr = 0;
		while (std::getline(csv, line))
		{
			if (line.rfind("ubq_", 0) != 0)
			{
				continue;
			}
			nmr++;
			// NMR models carry no B factors: their atoms stand at 0, those
			// they lack are absent.
			std::istringstream cells(line.substr(line.find(',') + 1));
			std::string cell;
			size_t zeros = 0;
			while (std::getline(cells, cell, ','))
			{
				ASSERT_TRUE(cell == "0" || cell == "nan" || cell == "-nan")
				<< line.substr(0, 7) << ": " << cell;
				zeros += (cell == "0");
			}
			EXPECT_GT(zeros, 0u) << line.substr(0, 7);
		}
		EXPECT_EQ(nmr, 3u);
	}
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Entity - ubiquitin"));
	quitProgram(s);
}
