// The user's declarations on a network, their value menus and the network
// of a coordinate file read whole.
#include "protons/Network.h"
#include "protons/Probe.h"
#include "protons/declare.h"
#include "protons/network_from_file.h"

#include "core/atoms/Atom.h"
#include "core/files/File.h"
#include "structures.h"

#include <gtest/gtest.h>

#include <atomic>

using hnet::Bond;
using hnet::Declared;
using hnet::Hydrogen;

/* A connector with two checks that count their runs; the first fails
 * when told to. */
struct Watched
{
	Network net;
	hnet::Connector<Bond::Values> *bond = net.newConnector<Bond::Values>();
	int first = 0, second = 0, callbacks = 0;
	bool firstFails = false;
	void *context = nullptr;

	Watched()
	{
		bond->_checks.push_back([this](void *c)
		{
			first++;
			context = c;
			return !firstFails;
		});
		bond->_checks.push_back([this](void *) { second++; return true; });
		bond->_changeCallback = [this]() { callbacks++; };
	}
};

TEST(Declarations, WhatRunsForEachOutcome)
{
	struct Case
	{
		const char *name;
		int before; // asserted by someone else first, 15 for nothing
		Bond::Values declared;
		bool firstFails;
		Declared outcome;
		int callbacks, first, second;
	} cases[] = {
		{"narrowing", 15, Bond::Strong, false, Declared::Accepted, 1, 1, 1},
		{"already so", Bond::Strong, Bond::Strong, false, Declared::Unchanged, 0, 0, 0},
		{"contradiction", Bond::Weak, Bond::Strong, false, Declared::Contradiction, 1, 0, 0},
		{"failing check", 15, Bond::Weak, true, Declared::Refused, 1, 1, 0},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		Watched w;
		w.firstFails = c.firstFails;
		int other = 0;
		w.bond->assign_value_without_checking((Bond::Values)c.before, &other, &other);
		EXPECT_EQ(hnet::declare_value(w.net, *w.bond, c.declared), c.outcome);
		EXPECT_EQ(w.callbacks, c.callbacks);
		EXPECT_EQ(w.first, c.first);
		EXPECT_EQ(w.second, c.second);
		EXPECT_EQ(w.bond->value(), c.before & c.declared);
		// every declaration leaves its decree, the checks' context
		ASSERT_EQ(w.net._decrees.size(), 1u);
		EXPECT_EQ(w.net._decrees[0]->name, "Declare bond");
		if (c.first > 0)
		{
			EXPECT_EQ(w.context, w.net._decrees[0].get());
		}
	}
}

TEST(Declarations, MenusOfferWhatIsLeftLowestFirst)
{
	Network net;
	auto *h = net.newConnector<Hydrogen::Values>();
	auto *b = net.newConnector<Bond::Values>();
	auto texts = [](const std::vector<hnet::ValueOption> &options)
	{
		std::string all;
		for (const auto &o : options) all += o.tag + "=" + o.text + ";";
		return all;
	};
	EXPECT_EQ(texts(hnet::value_options(*h, "setH_")),
	          "setH_Absent=Absent;setH_Present=Present;");
	EXPECT_EQ(texts(hnet::value_options(*b, "setB_")),
	          "setB_Absent=Absent;setB_Weak=Weak;setB_Strong=Strong;"
	          "setB_Broken=Broken;");
	b->assign_value_without_checking(Bond::Present, &net, &net);
	EXPECT_EQ(texts(hnet::value_options(*b, "setB_")),
	          "setB_Weak=Weak;setB_Strong=Strong;");
	b->assign_value_without_checking(Bond::Contradiction, &net, &net);
	EXPECT_TRUE(hnet::value_options(*b, "setB_").empty());
}

/* On ubiquitin's network: a hydrogen still open is declared absent, under
 * a decree that says so, and its constraints narrow other variables. */
TEST(Declarations, AHydrogenOfUbiquitinDeclaredAbsent)
{
	FileNetwork made = network_from_file(protons_data("1ubi.pdb"));
	Network &net = *made.network;
	HydrogenProbe *open = nullptr;
	for (auto &p : net._hydrogenProbes)
	{
		if (p->_connector.value() == Hydrogen::Unassigned &&
		    !p->_connector._checks.empty())
		{
			open = p.get();
			break;
		}
	}
	ASSERT_NE(open, nullptr);
	std::vector<std::string> before = network_state(net);
	size_t decrees = net._decrees.size();

	Declared d = hnet::declare_value(net, open->_connector, Hydrogen::Absent);
	EXPECT_NE(d, Declared::Unchanged);
	EXPECT_EQ(open->display(), " ");
	ASSERT_EQ(net._decrees.size(), decrees + 1);
	EXPECT_EQ(net._decrees.back()->name, "Declare hydrogen absent");
	std::vector<std::string> after = network_state(net);
	int changed = 0;
	for (size_t i = 0; i < before.size(); i++)
	{
		changed += before[i] != after[i];
	}
	// the hydrogen's own value and text, and more beside
	EXPECT_GT(changed, 2);

	EXPECT_EQ(hnet::decree_name(Hydrogen::Present), "Declare hydrogen present");
	EXPECT_EQ(hnet::declare_value(net, open->_connector, Hydrogen::Absent),
	          Declared::Unchanged);
}

/* The same deposit as PDB and as mmCIF gives the same network; a set stop
 * flag gives up the building; an unknown file kind is refused. */
TEST(Declarations, NetworksFromPdbAndMmcifAndStopping)
{
	FileNetwork pdb = network_from_file(protons_data("1a8o.pdb"));
	FileNetwork cif = network_from_file(protons_data("1a8o.cif"));
	ASSERT_GT(pdb.network->_atomProbes.size(), 10u);
	EXPECT_EQ(pdb.network->_atomProbes.size(), cif.network->_atomProbes.size());
	EXPECT_EQ(pdb.network->_hydrogenProbes.size(), cif.network->_hydrogenProbes.size());
	EXPECT_EQ(pdb.network->_bondProbes.size(), cif.network->_bondProbes.size());
	for (size_t i = 0; i < pdb.network->_atomProbes.size(); i++)
	{
		AtomProbe *p = pdb.network->_atomProbes[i].get();
		AtomProbe *q = cif.network->_atomProbes[i].get();
		ASSERT_EQ(p->_atom->desc(), q->_atom->desc());
		EXPECT_EQ(p->display(), q->display()) << p->_atom->desc();
	}
	EXPECT_GT(pdb.milliseconds, 0);

	std::atomic<bool> stop{true};
	EXPECT_THROW(network_from_file(protons_data("1a8o.pdb"), &stop),
	             std::runtime_error);
	std::string odd = write_structure("odd.xyz", "", "");
	EXPECT_THROW(network_from_file(odd), std::runtime_error);
}

/* A stop asked for while the building runs, here when the network first
 * writes about it: the constructor gives up and frees what it made (the
 * sanitized build tells a leak). */
TEST(Declarations, StoppedWhileBuilding)
{
	struct StopOnWrite : std::streambuf
	{
		std::atomic<bool> stop{false};
		int overflow(int c) override { stop = true; return c; }
	} buf;
	std::ostream out(&buf);
	Read r = read_structure(protons_data("1ubi.pdb"));
	NetworkOptions options;
	options.out = &out;
	options.stop = &buf.stop;
	EXPECT_THROW(Network(&r.atoms(), r.group(), r.cell(), options),
	             std::runtime_error);
	EXPECT_TRUE(buf.stop);
}
