#include "structures.h"

#include "protons/Coordinated.h"
#include "protons/HideComplete.h"
#include "protons/Hydrogenate.h"
#include "protons/Probe.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using hnet::Bond;

namespace
{
NetworkOptions quiet()
{
	NetworkOptions options;
	options.quiet = true;
	return options;
}

std::map<std::string, Atom *> by_desc(AtomGroup *group)
{
	std::map<std::string, Atom *> all;
	for (Atom *atom : group->atomVector())
	{
		all[atom->desc()] = atom;
	}
	return all;
}

std::string water_in(const std::string &group)
{
	return write_structure("water_" + group.substr(0, 1) + ".pdb",
	                       cryst1(group, 4, 4, 30),
	                       pdb_line(1, "O", "HOH", 'A', 1,
	                                glm::vec3(0.4f, 0.4f, 7.5f), "O", true));
}
}

/* Placed hydrogens per residue kind over the whole of 1ubi: the table's
 * names for every carbon (valine's CB included), all 1.0 Å from their
 * carbon, aromatic ones in their ring's plane. */
TEST(NetworkMends, HydrogensFollowTheTablesOverAWholeStructure)
{
	Read r = read_structure(protons_data("1ubi.pdb"));
	Network net(&r.atoms(), r.group(), r.cell(), quiet());
	std::map<std::string, Atom *> atoms = by_desc(net._hydrogenated);

	int checked = 0;
	for (Atom *heavy : r.atoms().atomVector())
	{
		std::vector<std::string> names = hnet::inactiveHydrogenNames(heavy);
		if (heavy->elementSymbol() == "H" || names.empty())
		{
			continue;
		}
		std::string prefix = heavy->chain().empty() ? "" : heavy->chain() + "-";
		prefix += heavy->code() + std::to_string(heavy->residueId().num) + ":";
		for (std::string const &name : names)
		{
			SCOPED_TRACE(prefix + name);
			auto it = atoms.find(prefix + name);
			ASSERT_NE(it, atoms.end());
			glm::vec3 h = it->second->initialPosition();
			EXPECT_NEAR(glm::length(h - heavy->initialPosition()), 1.0, 1e-4);
			int code = 0;
			std::ostringstream out;
			std::vector<Atom *> refs = hnet::inactiveHydrogens(heavy, code, out);
			if (code == 3)
			{
				glm::vec3 c = heavy->initialPosition();
				glm::vec3 n = glm::normalize(glm::cross(
				refs[0]->initialPosition() - c, refs[1]->initialPosition() - c));
				EXPECT_NEAR(glm::dot(n, h - c), 0, 0.01) << "out of the ring";
			}
			checked++;
		}
	}
	EXPECT_GT(checked, 450);
	EXPECT_EQ(atoms.count("A-VAL5:HB"), 1u) << "valine CB";
	EXPECT_EQ(atoms.count("A-GLY10:HA1") + atoms.count("A-GLY10:HA2"), 2u);
}

/* Deposited hydrogens are neither moved nor given hydrogens, and the
 * model's atoms keep their numbers. */
TEST(NetworkMends, TheModelsAtomsStayAsTheyWere)
{
	Read r = read_structure(protons_data("1ejg.pdb"));
	std::vector<std::pair<int, glm::vec3>> before;
	for (Atom *atom : r.atoms().atomVector())
	{
		before.push_back({atom->atomNum(), atom->initialPosition()});
	}
	size_t count = r.atoms().size();
	{
		Network net(&r.atoms(), r.group(), r.cell(), quiet());
	}
	ASSERT_EQ(r.atoms().size(), count);
	for (size_t i = 0; i < count; i++)
	{
		EXPECT_EQ(r.atoms()[i]->atomNum(), before[i].first);
		EXPECT_EQ(r.atoms()[i]->initialPosition(), before[i].second);
	}
}

/* A water in C 2 meets its images only through the centring translation,
 * and through each lattice shift of it: four copies; in P 2 none. */
TEST(NetworkMends, CentringAndEveryShiftFindContacts)
{
	struct Case
	{
		const char *group;
		size_t mates;
	} cases[] = {{"C 1 2 1", 4}, {"P 1 2 1", 0}};
	for (Case const &cs : cases)
	{
		SCOPED_TRACE(cs.group);
		Read r = read_structure(water_in(cs.group));
		Network net(&r.atoms(), r.group(), r.cell(), quiet());
		EXPECT_EQ(net._polarMates->size(), cs.mates);
		EXPECT_EQ(net._hydrogenProbes.size(), cs.mates);
	}
}

/* Three chains: B repeats A's residue numbers, C starts at 11. Every chain
 * gets its hydrogens, and each chain's first nitrogen may be charged. */
TEST(NetworkMends, LaterChainsAndTheirTermini)
{
	int serial = 1;
	std::string atoms = tripeptide_atoms('A', 1, glm::vec3(0.f), serial, true) +
	                    tripeptide_atoms('B', 1, glm::vec3(0, 0, 20), serial, true) +
	                    tripeptide_atoms('C', 11, glm::vec3(0, 20, 0), serial, true);
	// a water on each chain's first nitrogen gives it a partner
	for (glm::vec3 shift : {glm::vec3(0.f), glm::vec3(0, 0, 20), glm::vec3(0, 20, 0)})
	{
		char chain = shift.z > 0 ? 'B' : (shift.y > 0 ? 'C' : 'A');
		atoms += pdb_line(serial++, "O", "HOH", chain, 300, shift +
		                  glm::vec3(-1.5f, -0.5f, -2.4f), "O", true);
	}
	Read r = read_structure(write_structure("chains.pdb", cryst1("P 1", 90, 90, 90),
	                                        atoms));
	Network net(&r.atoms(), r.group(), r.cell(), quiet());
	std::map<std::string, Atom *> all = by_desc(net._hydrogenated);
	for (std::string chain : {"A-", "B-"})
	{
		EXPECT_EQ(all.count(chain + "SER1:HB2"), 1u) << chain;
		EXPECT_EQ(all.count(chain + "LYS3:HE3"), 1u) << chain;
	}
	EXPECT_EQ(all.count("C-SER11:HB2"), 1u);

	for (std::string n : {"A-SER1:N", "B-SER1:N", "C-SER11:N"})
	{
		hnet::Coordinated *c = net.coordinated(all[n]);
		ASSERT_TRUE(c && c->_neutralHydrogens) << n;
		EXPECT_EQ(c->_neutralHydrogens->value(), hnet::count_values_from({2}))
		<< n;
	}
	hnet::Coordinated *inner = net.coordinated(all["C-ASP12:N"]);
	if (inner && inner->_neutralHydrogens)
	{
		EXPECT_EQ(inner->_neutralHydrogens->value(), hnet::count_values_from({1}));
	}
}

/* Proline's nitrogen carries no hydrogen: with a water beside it, none of
 * its bonds can be the covalent (Strong) side of a hydrogen bond. */
TEST(NetworkMends, ProlineNitrogenGetsNoHydrogen)
{
	Read r = read_structure(protons_data("1ubi.pdb"));
	std::map<std::string, Atom *> deposit = by_desc(&r.atoms());
	std::vector<std::unique_ptr<Atom>> waters;
	for (std::string n : {"A-PRO19:N", "A-PRO37:N", "A-PRO38:N"})
	{
		Atom *atom = deposit.at(n);
		glm::vec3 away = atom->initialPosition() -
		                 (atom->connectedAtom(0)->initialPosition() +
		                  atom->connectedAtom(1)->initialPosition()) * 0.5f;
		waters.emplace_back(new Atom());
		Atom *w = waters.back().get();
		w->setCode("HOH");
		w->setAtomName("O");
		w->setElementSymbol("O");
		w->setChain("A");
		w->setHetatm(true);
		w->setResidueId(ResidueId(900 + atom->residueId().num));
		w->setInitialPosition(atom->initialPosition() +
		                      2.9f * glm::normalize(away));
		r.atoms().add(w);
	}
	Network net(&r.atoms(), r.group(), r.cell(), quiet());
	int prolines = 0;
	for (std::string n : {"A-PRO19:N", "A-PRO37:N", "A-PRO38:N"})
	{
		hnet::Coordinated *c = net.coordinated(deposit.at(n));
		ASSERT_TRUE(c->_strongCount) << n;
		EXPECT_EQ(c->_strongCount->value(), hnet::count_values_from({0})) << n;
		for (auto *bond : c->bonds_only())
		{
			EXPECT_FALSE(bond->value() & Bond::Strong) << n;
		}
		prolines++;
	}
	EXPECT_EQ(prolines, 3);
}

/* The debug file is written only when asked for, never over a file that
 * is there already. */
TEST(NetworkMends, DebugFileOnlyWhenAskedAndNeverOverAnother)
{
	Read r = read_structure(water_in("C 1 2 1"));
	std::string path = protons_scratch("debug.pdb");
	std::filesystem::remove(path);

	NetworkOptions options = quiet();
	Network silent(&r.atoms(), r.group(), r.cell(), options);
	EXPECT_FALSE(std::filesystem::exists(path));
	EXPECT_FALSE(std::filesystem::exists("tmp.pdb"));

	options.debugFile = path;
	Network asked(&r.atoms(), r.group(), r.cell(), options);
	ASSERT_TRUE(std::filesystem::exists(path));
	EXPECT_GT(std::filesystem::file_size(path), 0u);

	{
		std::ofstream mine(path);
		mine << "user's own file\n";
	}
	Network again(&r.atoms(), r.group(), r.cell(), options);
	std::ifstream in(path);
	std::string line;
	std::getline(in, line);
	EXPECT_EQ(line, "user's own file");
}

/* A group whose only open question is a contradiction stays shown; a
 * settled one is hidden. */
TEST(NetworkMends, ContradictionIsShownNotHidden)
{
	Network net;
	auto *a = net.newConnector<hnet::Atom::Values>();
	auto *b = net.newConnector<hnet::Atom::Values>();
	auto *h = net.newConnector<hnet::Hydrogen::Values>();
	auto *ab = net.newConnector<Bond::Values>();
	auto *hb = net.newConnector<Bond::Values>();
	Atom donor, acceptor;
	AtomProbe *pa = net.add_probe(new AtomProbe(*a, &donor, ""));
	AtomProbe *pb = net.add_probe(new AtomProbe(*b, &acceptor, ""));
	HydrogenProbe *ph = net.add_probe(new HydrogenProbe(*h, *pa, *pb));
	BondProbe *b1 = net.add_probe(new BondProbe(*ab, *pa, *ph));
	BondProbe *b2 = net.add_probe(new BondProbe(*hb, *ph, *pb));

	a->assign_value(hnet::Atom::O, &net, &net);
	b->assign_value(hnet::Atom::N, &net, &net);
	h->assign_value(hnet::Hydrogen::Absent, &net, &net);
	ab->assign_value(Bond::Absent, &net, &net);
	hb->assign_value(Bond::Absent, &net, &net);
	hb->assign_value(Bond::Strong, &b2, &b2);    // contradiction
	HideComplete{net}(true);
	for (Probe *p : std::vector<Probe *>{pa, pb, ph, b1, b2})
	{
		EXPECT_EQ(p->_alpha, 0);
	}

	hb->forget(&b2);
	HideComplete{net}(true);
	for (Probe *p : std::vector<Probe *>{pa, pb, ph, b1, b2})
	{
		EXPECT_EQ(p->_alpha, -1);
	}
}
