// The proton network view of ubiquitin, reached from a molecule's menu in
// the Kelvo space, for the deposit read as PDB and as mmCIF: a label or
// picture per probe, the atom's description on hovering its label, bond
// pictures that follow their values, value menus on a right click whose
// choices declare the value to the network, leaving the view while it
// still sets up, a network without probes and a file that cannot be read.
#include <fstream>
#include <iomanip>
#include <string>

#include <gemmi/model.hpp>
#include <gemmi/pdb.hpp>
#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include "app/DrovWindow.h"
#include "core/atoms/Atom.h"
#include "entity_steps.h"
#include "frame_steps.h"
#include "kelvo_session.h"
#include "kspace_steps.h"
#include "protons/Network.h"
#include "protons/Probe.h"
#include "scenes/protons/ProbeAtom.h"
#include "scenes/protons/ProbeBond.h"
#include "scenes/protons/ProtonNetworkView.h"
#include "toolkit/Menu.h"

namespace
{
// The deposit's first model as a bare mmCIF file: cell, space group and
// the atom sites.
void write_as_mmcif(const std::string &from, const std::string &to)
{
	gemmi::Structure st = gemmi::read_pdb_file(from);
	std::ofstream out(to);
	out << "data_UBIQ\n"
	    << "_cell.length_a " << st.cell.a << "\n_cell.length_b " << st.cell.b
	    << "\n_cell.length_c " << st.cell.c << "\n_cell.angle_alpha "
	    << st.cell.alpha << "\n_cell.angle_beta " << st.cell.beta
	    << "\n_cell.angle_gamma " << st.cell.gamma << "\n"
	    << "_symmetry.space_group_name_H-M '" << st.spacegroup_hm << "'\n"
	    << "loop_\n";
	for (const char *tag : {"group_PDB", "id", "type_symbol", "label_atom_id",
	                        "label_alt_id", "label_comp_id", "label_asym_id",
	                        "label_entity_id", "label_seq_id", "Cartn_x",
	                        "Cartn_y", "Cartn_z", "occupancy", "B_iso_or_equiv",
	                        "auth_seq_id", "auth_asym_id", "pdbx_PDB_model_num"})
	{
		out << "_atom_site." << tag << "\n";
	}
	int serial = 1;
	out << std::fixed << std::setprecision(3);
	for (const gemmi::Chain &ch : st.models.at(0).chains)
	{
		for (const gemmi::Residue &r : ch.residues)
		{
			bool het = r.het_flag == 'H';
			for (const gemmi::Atom &a : r.atoms)
			{
				out << (het ? "HETATM " : "ATOM ") << serial++ << " "
				    << a.element.name() << " " << a.name << " "
				    << (a.altloc ? std::string(1, a.altloc) : ".") << " "
				    << r.name << " " << ch.name << (het ? "W" : "") << " "
				    << (het ? 2 : 1) << " "
				    << (het ? std::string(".") : std::to_string(r.seqid.num.value))
				    << " " << a.pos.x << " " << a.pos.y << " " << a.pos.z << " "
				    << a.occ << " " << a.b_iso << " " << r.seqid.num.value << " "
				    << ch.name << " 1\n";
			}
		}
	}
}

ProtonNetworkView *proton_view(e2e::Session &s)
{
	return dynamic_cast<ProtonNetworkView *>(s.scene());
}

// Draws the view and moves the mouse over the label or picture, which the
// index target must then hold.
glm::ivec2 hover_over_probe(e2e::Session &s, Renderable *r, glm::vec3 at)
{
	ProtonNetworkView *view = proton_view(s);
	draw_now(view);
	glm::ivec2 px = pixelOfPoint(r, at);
	moveMouseTo(s, px);
	return px;
}

// Opens the view of the molecule drawn as that point and waits until its
// network is shown.
ProtonNetworkView *open_proton_view(e2e::Session &s, int point)
{
	openMoleculeMenu(s, point, "proton");
	EXPECT_TRUE(s.press("proton"));
	EXPECT_TRUE(s.waitUntil([&] {
		return proton_view(s) && !proton_view(s)->settingUp() &&
		       proton_view(s)->network() != nullptr;
	}, 60000));
	EXPECT_EQ(s.title(), "Proton network");
	return proton_view(s);
}

// The atom label of a visible probe that the index target finds under
// its own anchor, or null.
ProbeAtom *pickable_label(e2e::Session &s, bool hydrogen,
                          std::function<bool(Probe *)> wanted)
{
	ProtonNetworkView *view = proton_view(s);
	draw_now(view);
	for (auto &entry : view->atomLabels())
	{
		Probe *p = entry.first;
		bool isHydrogen = dynamic_cast<HydrogenProbe *>(p) != nullptr;
		if (isHydrogen != hydrogen || p->_alpha < -0.5f || !wanted(p))
		{
			continue;
		}
		glm::ivec2 px = pixelOfPoint(entry.second, p->position());
		double x = 2.0 * px.x / Window::_width - 1;
		double y = 1 - 2.0 * px.y / Window::_height;
		int index = view->checkIndex(x, y);
		if (index >= 0 && index == entry.second->picker()->indexOffset())
		{
			return entry.second;
		}
	}
	return nullptr;
}

glm::vec3 midpoint(BondProbe *b)
{
	return 0.5f * (b->_first->position() + b->_second->position());
}

// The picture of a visible bond that may be weak or strong, which the
// index target finds under its midpoint (not under a label or a nearer
// bond), or null.
ProbeBond *pickable_bond(e2e::Session &s)
{
	ProtonNetworkView *view = proton_view(s);
	draw_now(view);
	for (auto &entry : view->bondImages())
	{
		BondProbe *b = static_cast<BondProbe *>(entry.first);
		if (b->_connector.value() != hnet::Bond::Present || b->_alpha < -0.5f)
		{
			continue;
		}
		glm::ivec2 px = pixelOfPoint(entry.second, midpoint(b));
		double x = 2.0 * px.x / Window::_width - 1;
		double y = 1 - 2.0 * px.y / Window::_height;
		int index = view->checkIndex(x, y);
		if (index >= 0 && index == entry.second->picker()->indexOffset())
		{
			return entry.second;
		}
	}
	return nullptr;
}
}

TEST(ProtonNetwork, UbiquitinAsPdbAndMmcifProbedAndDeclared)
{
	std::string folder = e2e::freshFolder("proton_network");
	const std::string deposit = std::string(KELVO_TEST_DATA_DIR) + "/1ubi.pdb";
	write_as_mmcif(deposit, folder + "/ubiq.cif");
	e2e::Session s({"load=1ubi.pdb,ubiq.cif"}, {"1ubi.pdb"}, folder);
	ASSERT_TRUE(s.waitForLine("Found file: ubiq.cif"));
	openModelledHub(s, chainLetters("1ubi.pdb", "A"), "ubiquitin",
	                "becomes ubiquitin", "2 models");

	// The torsions as deposited are enough for a space to pick from.
	ASSERT_TRUE(s.press("conf_space"));
	ASSERT_TRUE(s.waitForDialog("Found 2 unrefined molecules"));
	ASSERT_TRUE(s.press("no"));
	ASSERT_TRUE(s.waitForDialog("Use torsion angles without refinement?"));
	ASSERT_TRUE(s.press("yes"));
	ASSERT_TRUE(s.waitForDialog("Choose number of threads"));
	ASSERT_TRUE(s.press("ok"));
	ASSERT_TRUE(s.waitForTitle("Refined 2 models.", 120000)) << s.title();
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitUntil([&] {
		ConfSpaceView *v = dynamic_cast<ConfSpaceView *>(s.scene());
		return v && v->shownView() && v->shownView()->pointCount() == 2;
	}, 30000));
	s.runFor(200);
	Scene *space = s.scene();

	std::map<std::string, std::array<size_t, 3>> counts;
	for (int point = 0; point < 2; point++)
	{
		ProtonNetworkView *view = open_proton_view(s, point);
		ASSERT_NE(view, nullptr);
		Network &net = *view->network();
		ASSERT_FALSE(s.linesWith(" ms to set up").empty());

		// One label per atom and hydrogen probe, one picture per bond.
		EXPECT_EQ(view->atomLabels().size(),
		          net._atomProbes.size() + net._hydrogenProbes.size());
		EXPECT_EQ(view->bondImages().size(), net._bondProbes.size());
		EXPECT_GT(net._atomProbes.size(), 100u);
		EXPECT_GT(net._bondProbes.size(), 100u);
		std::string kind = view->modelFile().find(".cif") != std::string::npos
		                   ? "mmcif" : "pdb";
		counts[kind] = {net._atomProbes.size(), net._hydrogenProbes.size(),
		                net._bondProbes.size()};

		// Every bond shows the picture of its value.
		const std::map<int, std::string> pictures = {
			{1, "transparency"}, {8, "transparency"}, {9, "transparency"},
			{2, "weak_bond"}, {4, "strong_bond"}, {6, "present_bond"}};
		std::map<std::string, int> shown;
		for (auto &entry : view->bondImages())
		{
			BondProbe *b = static_cast<BondProbe *>(entry.first);
			auto it = pictures.find(b->_connector.value());
			std::string want = it == pictures.end() ? "unassigned_bond" : it->second;
			EXPECT_EQ(entry.second->imageFile(), "assets/images/" + want + ".png");
			shown[want]++;
		}
		EXPECT_GT(shown["weak_bond"] + shown["strong_bond"] + shown["present_bond"], 0)
		    << ::testing::PrintToString(shown);

		// Hovering an atom's label names the atom; moving off forgets it.
		ProbeAtom *atom = pickable_label(s, false, [](Probe *p) {
			return p->_atom != nullptr;
		});
		ASSERT_NE(atom, nullptr);
		hover_over_probe(s, atom, atom->probe()->position());
		EXPECT_EQ(s.banner(), atom->probe()->_atom->desc());
		EXPECT_EQ(view->highlighted(), atom);
		EXPECT_TRUE(atom->isHighlighted());
		moveMouseTo(s, glm::ivec2(5, Window::_height / 2));
		EXPECT_EQ(s.banner(), "");
		EXPECT_EQ(view->highlighted(), nullptr);
		EXPECT_FALSE(atom->isHighlighted());

		// A right click on an open hydrogen offers both values; "Absent"
		// declares it under a decree that says so.
		ProbeAtom *h = pickable_label(s, true, [](Probe *p) {
			return static_cast<HydrogenProbe *>(p)->_connector.value() ==
			       hnet::Hydrogen::Unassigned;
		});
		ASSERT_NE(h, nullptr);
		glm::ivec2 at = hover_over_probe(s, h, h->probe()->position());
		EXPECT_EQ(s.banner(), "");
		s.clickAt(at.x, at.y, false);
		ASSERT_TRUE(s.waitForTag("setH_Absent"));
		ASSERT_NE(s.button("setH_Present"), nullptr);
		size_t decrees = net._decrees.size();
		ASSERT_TRUE(s.press("setH_Absent"));
		ASSERT_EQ(net._decrees.size(), decrees + 1);
		EXPECT_EQ(net._decrees.back()->name, "Declare hydrogen absent");
		EXPECT_EQ(h->text(), " ");
		// the probe's alpha reaches its label
		h->probe()->setAlpha(-1);
		EXPECT_EQ(h->vertexArray()[0].color.a, -1.f);

		// A right click on a bond that may be weak or strong offers those
		// two; "Strong" changes its picture.
		ProbeBond *bond = pickable_bond(s);
		ASSERT_NE(bond, nullptr);
		{
			BondProbe *b = bond->probe();
			at = hover_over_probe(s, bond, midpoint(b));
			s.clickAt(at.x, at.y, false);
			ASSERT_TRUE(s.waitForTag("setB_Strong"))
			    << "no bond menu over a present bond";
			EXPECT_NE(s.button("setB_Weak"), nullptr);
			EXPECT_EQ(s.button("setB_Absent"), nullptr);
			ASSERT_TRUE(s.press("setB_Strong"));
			EXPECT_EQ(net._decrees.back()->name, "Declare bond");
			EXPECT_EQ(bond->imageFile(), "assets/images/strong_bond.png");
		}

		ASSERT_TRUE(s.press("back"));
		ASSERT_TRUE(s.waitUntil([&] { return s.scene() == space; }));
		s.runFor(100);
	}
	EXPECT_EQ(counts["pdb"], counts["mmcif"]);

	// Leaving at once stops the set-up and joins its thread.
	int stopped = 0;
	for (int i = 0; i < 3; i++)
	{
		openMoleculeMenu(s, i % 2, "proton");
		ASSERT_TRUE(s.press("proton"));
		ASSERT_TRUE(s.waitUntil([&] { return proton_view(s) != nullptr; }));
		stopped += proton_view(s)->settingUp();
		ASSERT_TRUE(s.press("back"));
		ASSERT_TRUE(s.waitUntil([&] { return s.scene() == space; }));
		s.runFor(50);
	}
	EXPECT_GT(stopped, 0);
	EXPECT_EQ(s.linesWith(" ms to set up").size(), 2u + (3 - stopped));

	// A network without probes shows its title alone.
	FileNetwork empty;
	empty.network.reset(new Network());
	(new ProtonNetworkView(space, std::move(empty)))->show();
	ASSERT_TRUE(s.waitForTitle("Proton network"));
	ProtonNetworkView *bare = proton_view(s);
	ASSERT_NE(bare, nullptr);
	EXPECT_TRUE(bare->atomLabels().empty());
	EXPECT_TRUE(bare->bondImages().empty());
	EXPECT_TRUE(bare->indexResponders().empty());
	EXPECT_EQ(s.texts(), std::vector<std::string>({"Back", "Proton network"}))
	    << ::testing::PrintToString(s.texts());
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitUntil([&] { return s.scene() == space; }));

	// A file that cannot be read is said so, naming it.
	(new ProtonNetworkView(space, s.folder() + "/gone.pdb"))->show();
	ASSERT_TRUE(s.waitForDialog("gone.pdb")) << s.dialogText();
	EXPECT_EQ(proton_view(s)->network(), nullptr);
	closeMessage(s);
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitUntil([&] { return s.scene() == space; }));
	quitProgram(s);
}
