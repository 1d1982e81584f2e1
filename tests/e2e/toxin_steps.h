// Steps of the pentamer's Kelvo-space road shared by the end-to-end tests
// of both programs: 1tii with a table of temperatures, resolutions and
// ligands, its entity's hub, its positions space and the rule editor's
// header chooser; the refined torsion space, a reference molecule and an
// arrow's menu.
#ifndef KELVO_TESTS_E2E_TOXIN_STEPS_H
#define KELVO_TESTS_E2E_TOXIN_STEPS_H

#include <fstream>
#include <string>

#include <gemmi/mmread.hpp>
#include <gemmi/resinfo.hpp>
#include <gtest/gtest.h>

#include "app/DrovWindow.h"
#include "entity_steps.h"
#include "kelvo_session.h"
#include "frame_steps.h"
#include "kspace_steps.h"
#include "scenes/kspace/Axes.h"
#include "scenes/kspace/AxisExplorer.h"
#include "scenes/kspace/ClusterView.h"
#include "scenes/kspace/ConfSpaceView.h"
#include "toolkit/Window.h"
#include "toolkit/Button.h"
#include "toolkit/Renderable.h"

namespace toxin_steps
{
inline gemmi::Structure deposit()
{
	return gemmi::read_structure_file(std::string(KELVO_TEST_DATA_DIR) +
	                                  "/1tii.pdb");
}

inline std::string pentamer_letters()
{
	gemmi::Structure st = deposit();
	std::string letters;
	for (const gemmi::Residue &r : st.models.at(0).find_chain("D")->residues)
	{
		gemmi::ResidueInfo info = gemmi::find_tabulated_residue(r.name);
		if (info.is_amino_acid())
		{
			letters += (char)tolower(info.fasta_code());
		}
	}
	return letters;
}

inline ConfSpaceView *rules_space_of(e2e::Session &s)
{
	return dynamic_cast<ConfSpaceView *>(s.scene());
}

// In the rule editor: the key chosen through the header chooser.
inline void choose_header(e2e::Session &s, const std::string &key)
{
	ASSERT_TRUE(s.press("header"));
	ASSERT_TRUE(s.waitForTitle("Choose header"));
	ASSERT_TRUE(s.press(key));
	ASSERT_TRUE(s.waitUntil([&] {
		Button *b = s.button("header");
		return b && e2e::textOf(dynamic_cast<Renderable *>(b)) == key;
	}));
}

// The notes' folder, for a session that opens the pentamer's entity hub.
inline std::string notes_folder(const std::string &name)
{
	std::string folder = e2e::freshFolder(name);
	std::ofstream csv(folder + "/notes.csv");
	csv << "molecule,temperature,resolution,ligand\n"
	    << "1tii_D,100,1.8,ATP\n1tii_E,140,2.1,none\n"
	    << "1tii_F,120,1.9,GTP\n1tii_G,180,2.5,ATP\n"
	    << "1tii_H,160,2.0,none\n";
	return folder;
}

// From the main menu to the hub of the pentamer's entity "toxin".
inline void open_toxin_hub(e2e::Session &s)
{
	ASSERT_TRUE(s.waitForLine("Found file: 1tii.pdb"));
	ASSERT_TRUE(s.press("entities"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));
	makeEntity(s, pentamer_letters(), "toxin");
	ASSERT_TRUE(s.press("tools"));
	ASSERT_TRUE(s.press("automodel"));
	ASSERT_TRUE(s.waitForLine("Chain H in model 1tii becomes toxin", 60000));
	ASSERT_TRUE(s.waitUntil([&] {
		return s.window()->progressBar() == nullptr &&
		       s.showsText("1 models");
	}, 60000));
	ASSERT_TRUE(s.press("entity_toxin"));
	ASSERT_TRUE(s.waitForTitle("Entity - toxin"));
}

// From the hub: the positions space, its molecules left unrefined.
inline void open_positions(e2e::Session &s)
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

// A folder with 1tii, its B chains cut to their first residues when
// `residues` is above 0; the entity's letters come back in `letters`.
inline std::string pentamer_folder(const std::string &name, int residues,
                            std::string &letters)
{
	std::string folder = e2e::freshFolder(name);
	std::string path = std::string(KELVO_TEST_DATA_DIR) + "/1tii.pdb";
	std::ifstream in(path);
	std::ofstream out(folder + "/1tii.pdb");
	std::string line;
	while (std::getline(in, line))
	{
		bool atom = line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0;
		if (residues > 0 && atom &&
		    (std::string("DEFGH").find(line[21]) == std::string::npos ||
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

inline ConfSpaceView *space_of(e2e::Session &s)
{
	return dynamic_cast<ConfSpaceView *>(s.scene());
}

inline AxisExplorer *explorer_of(e2e::Session &s)
{
	return dynamic_cast<AxisExplorer *>(s.scene());
}

// The entity hub of the toxin, its model made from the folder's 1tii.
inline void open_hub(e2e::Session &s, const std::string &letters)
{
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
}

// From the hub: the torsion space after refining the five molecules.
inline void open_refined_space(e2e::Session &s)
{
	ASSERT_TRUE(s.press("conf_space"));
	ASSERT_TRUE(s.waitForDialog("Found 5 unrefined molecules"));
	ASSERT_TRUE(s.press("yes"));
	ASSERT_TRUE(s.waitForDialog("Choose number of threads"));
	ASSERT_TRUE(s.press("ok"));
	ASSERT_TRUE(s.waitForTitle("Refined 1 models.", 600000));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitUntil([&] {
		return space_of(s) && space_of(s)->shownView() &&
		       space_of(s)->shownView()->pointCount() == 5;
	}, 60000));
	s.runFor(200);
}

inline void open_kind(e2e::Session &s, const std::string &kind)
{
	ASSERT_TRUE(s.press("conf_space", false));
	ASSERT_TRUE(s.press(kind));
	ASSERT_TRUE(s.waitUntil([&] {
		return space_of(s) && space_of(s)->shownView() &&
		       space_of(s)->shownView()->pointCount() == 5;
	}, 60000));
	s.runFor(100);
}

inline glm::ivec2 window_point(Renderable *r, glm::vec3 p)
{
	glm::vec4 q = r->projection() * r->model() * glm::vec4(p, 1.f);
	q /= q.w;
	return glm::ivec2((q.x + 1) / 2 * Window::_width,
	                  (1 - q.y) / 2 * Window::_height);
}

// The molecule's menu on point i: "set_as_reference".
inline void make_reference(e2e::Session &s, int i)
{
	ConfSpaceView *view = space_of(s);
	ClusterView *cloud = view->shownView();
	draw_now(view);
	glm::ivec2 at = window_point(cloud, cloud->point(i).position);
	moveMouseTo(s, at);
	s.clickAt(at.x, at.y, false);
	ASSERT_TRUE(s.waitForTag("set_as_reference"));
	ASSERT_TRUE(s.press("set_as_reference"));
	ASSERT_NE(view->shownAxes(), nullptr);
	s.runFor(100);
}

// A click on arrow k, seven tenths along: its menu's tags.
inline std::vector<std::string> click_arrow(e2e::Session &s, int k)
{
	Axes *axes = space_of(s)->shownAxes();
	draw_now(space_of(s));
	const std::vector<Quarn::Vertex> &v = axes->vertexArray();
	glm::vec3 p = v[4 * k + 1].position * 0.7f + v[4 * k].position * 0.3f;
	glm::ivec2 at = window_point(axes, p);
	moveMouseTo(s, at);
	s.clickAt(at.x, at.y);
	EXPECT_TRUE(s.waitForTag("reflect")) << "arrow " << k;
	EXPECT_EQ(axes->currentAxis(), k);
	return s.tags();
}
}

#endif
