#include "structures.h"

#include "protons/Coordinated.h"
#include "protons/Hydrogenate.h"
#include "protons/Probe.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using hnet::Bond;

namespace
{
std::string hand_made(const std::string &group, float a, float b, float c)
{
	int serial = 1;
	return write_structure("hand_" + std::to_string(::getpid()) + group.substr(0, 1) +
	                       std::to_string(int(a)) + ".pdb",
	                       cryst1(group, a, b, c),
	                       tripeptide_atoms('A', 1, glm::vec3(0.f), serial, true));
}

Atom *find(Network &net, const std::string &desc)
{
	for (Atom *atom : net._hydrogenated->atomVector())
	{
		if (atom->desc() == desc)
		{
			return atom;
		}
	}
	return nullptr;
}

std::string build_lines(Read &r, std::unique_ptr<Network> &net)
{
	std::ostringstream out;
	NetworkOptions options;
	options.out = &out;
	net.reset(new Network(&r.atoms(), r.group(), r.cell(), options));
	return out.str();
}
}

/* The hand-made SER-ASP-LYS with two waters: counts of original and
 * symmetry atoms, hydrogens on SER CB and the lysine, and the carboxylate's
 * two oxygens sharing one charge between -1 and 0. */
TEST(NetworkBuild, HandMadeTripeptideInTwoSpaceGroups)
{
	struct Case
	{
		std::string group;
		float a, b, c;
		bool mates;
	} cases[] = {{"P 1", 80, 80, 80, false}, {"P 21 21 21", 12, 14, 16, true}};

	for (Case const &cs : cases)
	{
		SCOPED_TRACE(cs.group);
		Read r = read_structure(hand_made(cs.group, cs.a, cs.b, cs.c));
		std::unique_ptr<Network> net;
		std::string lines = build_lines(r, net);

		// 3 N, 3 O, SER OG, ASP OD1/OD2, LYS NZ and two waters
		EXPECT_NE(lines.find("12 original atoms.\n"), std::string::npos);
		size_t mates = net->_polarMates->size();
		EXPECT_NE(lines.find(std::to_string(mates) + " symmetry atoms.\n"),
		          std::string::npos);
		EXPECT_NE(lines.find(std::to_string(12 + mates) +
		                     " original+symmetry atoms.\n"), std::string::npos);
		EXPECT_EQ(mates > 0, cs.mates);
		EXPECT_NE(lines.find("Out of " + std::to_string(12 + mates) +
		                     " coordinated atoms, "), std::string::npos);

		for (std::string h : {"SER1:HB2", "SER1:HB3", "SER1:HA", "LYS3:HE2",
		                      "LYS3:HE3", "LYS3:HD2", "LYS3:HG3", "LYS3:HB2",
		                      "ASP2:HB2"})
		{
			EXPECT_NE(find(*net, "A-" + h), nullptr) << h;
		}

		hnet::Coordinated *od1 = net->coordinated(find(*net, "A-ASP2:OD1"));
		hnet::Coordinated *od2 = net->coordinated(find(*net, "A-ASP2:OD2"));
		ASSERT_TRUE(od1 && od2 && od1->_charge && od2->_charge);
		EXPECT_EQ(od1->_charge->value(), hnet::count_values_from({-1, 0}));
		EXPECT_EQ(od2->_charge->value(), hnet::count_values_from({-1, 0}));
		hnet::Coordinated *nz = net->coordinated(find(*net, "A-LYS3:NZ"));
		// a lone polar atom gets no counts; with partners lysine is charged
		if (nz->_bonds.empty())
		{
			EXPECT_EQ(nz->_charge, nullptr);
		}
		else
		{
			EXPECT_EQ(nz->_charge->value(), hnet::count_values_from({1}));
		}
	}
}

/* A decree that one bond is Strong makes the bond across its hydrogen
 * Weak, the probes show it, and forgetting the decree restores the whole
 * network exactly. */
TEST(NetworkBuild, DecreeNarrowsAndForgettingRestores)
{
	Read r = read_structure(hand_made("P 1", 80, 80, 80));
	NetworkOptions quiet;
	quiet.quiet = true;
	Network net(&r.atoms(), r.group(), r.cell(), quiet);
	std::vector<std::string> before = network_state(net);

	bool tried = false;
	for (auto &probe : net._bondProbes)
	{
		HydrogenProbe *h = dynamic_cast<HydrogenProbe *>(probe->_second);
		if (!h || probe->_connector.value() == Bond::Strong ||
		    !(probe->_connector.value() & Bond::Strong))
		{
			continue;
		}
		BondProbe *partner = nullptr;
		for (auto &other : net._bondProbes)
		{
			partner = (other->_first == h) ? other.get() : partner;
		}
		ASSERT_NE(partner, nullptr);

		Decree *decree = net.newDecree("Declare bond");
		bool ok = probe->_connector.assign_value(Bond::Strong, decree, decree);
		if (ok)
		{
			tried = true;
			EXPECT_EQ(probe->_connector.value(), Bond::Strong);
			EXPECT_EQ(partner->_connector.value(), Bond::Weak);
			EXPECT_EQ(probe->display(), "strong_bond");
			EXPECT_EQ(partner->display(), "weak_bond");
			EXPECT_EQ(h->display(), "H");
		}
		probe->_connector.forget(decree);
		EXPECT_EQ(network_state(net), before);
		if (tried)
		{
			break;
		}
	}
	EXPECT_TRUE(tried) << "no bond could be declared strong";
}

/* Real deposits build, say how many coordinated atoms failed, and give the
 * same network on every run. */
TEST(NetworkBuild, RealStructuresBuildTheSameEveryRun)
{
	for (const char *name : {"1ubi.pdb", "1ejg.pdb"})
	{
		SCOPED_TRACE(name);
		std::vector<std::string> first;
		for (int run = 0; run < 2; run++)
		{
			Read r = read_structure(protons_data(name));
			std::unique_ptr<Network> net;
			std::string lines = build_lines(r, net);
			std::string tail = "Out of " +
			                   std::to_string(net->_coordinated.size()) +
			                   " coordinated atoms, " +
			                   std::to_string(net->failedCount()) +
			                   " failed some logical check.\n\n";
			EXPECT_NE(lines.find(tail), std::string::npos);
			EXPECT_GT(net->_polar->size(), 100u);
			EXPECT_GT(net->_hydrogenProbes.size(), 40u);
			std::vector<std::string> state = network_state(*net);
			if (run == 0)
			{
				first = state;
			}
			else
			{
				EXPECT_EQ(state, first);
			}
		}
	}
}

/* 1ejg was deposited with its hydrogens: ours sit on theirs, by name,
 * except methyls, whose rotation is free. */
TEST(NetworkBuild, PlacedHydrogensMatchADepositWithHydrogens)
{
	Read r = read_structure(protons_data("1ejg.pdb"));
	std::map<std::string, glm::vec3> deposited;
	std::set<std::string> alternates;
	for (Atom *atom : r.atoms().atomVector())
	{
		if (atom->conformerList().size() > 1)
		{
			alternates.insert(atom->chain() + atom->residueId().as_string());
		}
		if (atom->elementSymbol() == "H")
		{
			deposited[atom->desc()] = atom->initialPosition();
		}
	}
	NetworkOptions quiet;
	quiet.quiet = true;
	Network net(&r.atoms(), r.group(), r.cell(), quiet);

	int compared = 0;
	for (Atom *atom : net._hydrogenated->atomVector())
	{
		if (atom->elementSymbol() != "H" || atom->atomName() == "H!")
		{
			continue;
		}
		std::string name = atom->atomName();
		bool methyl = (name.size() == 4 && name[0] == 'H') ||
		              (atom->code() == "ALA" && name.substr(0, 2) == "HB") ||
		              (atom->code() == "MET" && name.substr(0, 2) == "HE");
		auto it = deposited.find(atom->desc());
		// glycine's HA1 and HA2 are named HA2 and HA3 in deposits
		/* residues of several conformers name the hydrogens of a conformer
		 * other than the one the heavy atoms stand in */
		bool several = alternates.count(atom->chain() +
		                                atom->residueId().as_string());
		if (methyl || several || it == deposited.end() ||
		    atom->code() == "GLY")
		{
			continue;
		}
		EXPECT_LT(glm::length(it->second - atom->initialPosition()), 0.15f)
		<< atom->desc();
		compared++;
	}
	EXPECT_GT(compared, 70);
}
