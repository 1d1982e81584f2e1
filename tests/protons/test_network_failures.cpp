// The lines a network's construction prints, atoms whose checks fail, and
// hydrogenation of small hand-made pieces.
#include "structures.h"

#include "protons/Coordinated.h"
#include "protons/HideComplete.h"
#include "protons/Probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

namespace
{
std::vector<std::string> lines_of(const std::string &text)
{
	std::vector<std::string> lines;
	std::istringstream in(text);
	std::string line;
	while (std::getline(in, line)) lines.push_back(line);
	return lines;
}

// True when the lines hold the block as consecutive lines.
bool holds(const std::vector<std::string> &lines, const std::vector<std::string> &block)
{
	return std::search(lines.begin(), lines.end(), block.begin(), block.end()) != lines.end();
}

std::string scratch_pdb(const std::string &what, const std::string &atoms)
{
	return write_structure(what + "_" + std::to_string(::getpid()) + ".pdb",
	                       cryst1("P 1", 80, 80, 80), atoms);
}

std::string tripeptide()
{
	int serial = 1;
	return tripeptide_atoms('A', 1, glm::vec3(0.f), serial, true);
}

struct Built
{
	Read read;
	std::unique_ptr<Network> net;
	std::vector<std::string> lines;
};

Built build(const std::string &path)
{
	Built b;
	b.read = read_structure(path);
	std::ostringstream out;
	NetworkOptions options;
	options.out = &out;
	b.net.reset(new Network(&b.read.atoms(), b.read.group(), b.read.cell(), options));
	b.lines = lines_of(out.str());
	return b;
}
}

/* The count lines, and the four lines of an atom whose strong adder is
 * violated at once: a water whose only partner is the serine's OG cannot
 * give both its hydrogens. The report ends the output, then a blank line. */
TEST(NetworkLines, CountsAndEachFailureArePrintedExactly)
{
	struct Case
	{
		const char *what;
		std::string atoms;
		std::vector<std::vector<std::string>> blocks;
	};
	const Case cases[] = {
		{"no polar atom", pdb_line(1, "C1", "LIG", 'A', 1, glm::vec3(1, 2, 3), "C", true),
		 {{"0 original atoms.", "0 symmetry atoms.", "0 original+symmetry atoms."}}},
		{"tripeptide with waters", tripeptide(),
		 {{"12 original atoms.", "0 symmetry atoms.", "12 original+symmetry atoms."},
		  {"Adding strong adder problem: 0b00000000000000000000000000000100 for 1 bonds.",
		   "\tThey are: A-SER1:OG (1)",
		   "Could not initialise adder constraints on A-HOH101:O as they are immediately violated",
		   "\t -> New addition of BondAdder (Strong) immediately failed validation check"}}},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		Built b = build(scratch_pdb("lines", c.atoms));
		for (const auto &block : c.blocks)
		{
			EXPECT_TRUE(holds(b.lines, block)) << block.front();
		}
		ASSERT_GE(b.lines.size(), 2u);
		const std::string report = "Out of " + std::to_string(b.net->_coordinated.size()) +
		                           " coordinated atoms, " + std::to_string(b.net->failedCount()) +
		                           " failed some logical check.";
		EXPECT_EQ(b.lines[b.lines.size() - 2], report);
		EXPECT_EQ(b.lines.back(), "");
	}
	Built none = build(scratch_pdb("none", cases[0].atoms));
	EXPECT_EQ(none.lines[none.lines.size() - 2], "Out of 0 coordinated atoms, 0 failed some logical check.");
	Built tri = build(scratch_pdb("tri", tripeptide()));
	EXPECT_EQ(tri.lines[tri.lines.size() - 2], "Out of 12 coordinated atoms, 1 failed some logical check.");
}

/* The water whose adders fail is marked, drawn in green and counted; every
 * other atom keeps the counts and adders of its residue. */
TEST(NetworkFailures, AnAtomWhoseAddersFailIsMarkedAndTheRestStillBuilds)
{
	Built b = build(scratch_pdb("marked", tripeptide()));
	Network &net = *b.net;
	int others = 0;
	for (Atom *atom : net._polar->atomVector())
	{
		hnet::Coordinated *c = net.coordinated(atom);
		ASSERT_NE(c, nullptr) << atom->desc();
		if (atom->desc() == "A-HOH101:O")
		{
			EXPECT_TRUE(c->failed());
			EXPECT_EQ(c->probe()->_colour, glm::vec3(0.f, 0.6f, 0.f));
			continue;
		}
		EXPECT_FALSE(c->failed()) << atom->desc();
		EXPECT_NE(c->probe()->_colour, glm::vec3(0.f, 0.6f, 0.f)) << atom->desc();
		others++;
	}
	EXPECT_EQ(others, 11);
	EXPECT_EQ(net.failedCount(), 1u);

	// Later atoms were still set up: the carboxylate shares its charge and
	// the lysine is charged.
	std::map<std::string, hnet::Coordinated *> by;
	for (Atom *atom : net._polar->atomVector()) by[atom->desc()] = net.coordinated(atom);
	ASSERT_TRUE(by["A-ASP2:OD1"]->_charge && by["A-ASP2:OD2"]->_charge);
	EXPECT_EQ(by["A-ASP2:OD2"]->_charge->value(), hnet::count_values_from({-1, 0}));
	ASSERT_TRUE(by["A-SER1:OG"]->_strongCount);
	EXPECT_EQ(by["A-SER1:OG"]->_strongCount->value(), hnet::count_values_from({1}));
}

/* Hydrogenation of small pieces: what each carbon gets when its
 * neighbours are all there, when one is missing, and for an ion that
 * merely shares the alpha carbon's name. */
TEST(Hydrogenation, HandMadePiecesGetTheirTableHydrogensOrNone)
{
	glm::vec3 n(0, 0, 0), ca(1.458f, 0, 0);
	glm::vec3 c = place(glm::vec3(0, 1, 0), n, ca, 1.525f, 111, 180);
	glm::vec3 o = place(n, ca, c, 1.231f, 120.5f, 0);
	glm::vec3 cb = place(c, n, ca, 1.53f, 110.5f, -122.5f);
	auto residue = [&](const std::string &code, bool withN, bool withCB)
	{
		int serial = 1;
		std::string s;
		if (withN) s += pdb_line(serial++, "N", code, 'A', 1, n, "N");
		s += pdb_line(serial++, "CA", code, 'A', 1, ca, "C");
		s += pdb_line(serial++, "C", code, 'A', 1, c, "C");
		s += pdb_line(serial++, "O", code, 'A', 1, o, "O");
		if (withCB) s += pdb_line(serial++, "CB", code, 'A', 1, cb, "C");
		return s;
	};
	const std::string calcium = pdb_line(1, "CA", "CA", 'A', 1, glm::vec3(5, 5, 5), "CA", true);

	struct Case
	{
		const char *what;
		std::string atoms;
		std::set<std::string> allowed; // placed names must be among these
		std::set<std::string> needed;  // and include these
		bool warning;
	};
	const Case cases[] = {
		{"alanine", residue("ALA", true, true), {"HA", "HB1", "HB2", "HB3"},
		 {"HA", "HB1", "HB2", "HB3"}, false},
		// CB finds only CA: one reference cannot orient the methyl group;
		// CA finds C and CB but lists one name for two free slots
		{"alanine without N", residue("ALA", false, true), {"HA"}, {}, true},
		{"glycine", residue("GLY", true, false), {"HA1", "HA2"}, {"HA1", "HA2"}, false},
		{"calcium ion named CA", calcium, {}, {}, false},
		{"calcium beside an alanine", residue("ALA", true, true) +
		 pdb_line(9, "CA", "CA", 'B', 2, o + glm::vec3(0, 0, 2.4f), "CA", true),
		 {"HA", "HB1", "HB2", "HB3"}, {"HA", "HB1", "HB2", "HB3"}, false},
	};
	for (const Case &cs : cases)
	{
		SCOPED_TRACE(cs.what);
		Built b = build(scratch_pdb("piece", cs.atoms));
		std::multiset<std::string> placed;
		for (Atom *atom : b.net->_hydrogenated->atomVector())
		{
			if (atom->elementSymbol() != "H") continue;
			placed.insert(atom->atomName());
			EXPECT_NE(atom->code(), "CA") << "hydrogen on the ion";
			EXPECT_EQ(atom->code(), cs.atoms.substr(17, 3));
		}
		for (const std::string &name : placed)
		{
			EXPECT_EQ(cs.allowed.count(name), 1u) << name;
			EXPECT_EQ(placed.count(name), 1u) << name;
		}
		for (const std::string &name : cs.needed)
		{
			EXPECT_EQ(placed.count(name), 1u) << name;
		}
		EXPECT_EQ(holds(b.lines, {"Warning: name numbers don't match!"}), cs.warning);
	}
}

/* Hiding settled groups on small hand-wired networks: a donor D and an
 * acceptor A joined through hydrogen H by bonds DH and HA, and a third
 * atom E joined to A through a second, settled hydrogen G. */
TEST(HideSettled, HidesOnlyGroupsWhoseEveryProbeIsSettled)
{
	struct Case
	{
		const char *what;
		bool settleH;       // H's value single
		bool contradictHA;  // a second assertion empties HA's value
		bool withE;
		bool hide;          // the argument of the call
		bool hidden;        // D, A, H, DH, HA (and E, G) end hidden
		bool judgeE = true; // E and G: hidden with the rest
	};
	const Case cases[] = {
		{"pair settled", true, false, false, true, true},
		{"pair settled, asked not to hide", true, false, false, false, false},
		{"hydrogen open", false, false, false, true, false},
		// E and G form a settled group of their own when the walk meets
		// the open H before G, and are then hidden: the walk's order decides
		{"hydrogen open, third atom joined", false, false, true, true, false, false},
		{"third atom joined, all settled", true, false, true, true, true},
		{"a contradiction is shown", true, true, false, true, false},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		Network net;
		Atom d, a, e;
		auto *dc = net.newConnector<hnet::Atom::Values>();
		auto *ac = net.newConnector<hnet::Atom::Values>();
		auto *hc = net.newConnector<hnet::Hydrogen::Values>();
		auto *dh = net.newConnector<hnet::Bond::Values>();
		auto *ha = net.newConnector<hnet::Bond::Values>();
		AtomProbe *pd = net.add_probe(new AtomProbe(*dc, &d, ""));
		AtomProbe *pa = net.add_probe(new AtomProbe(*ac, &a, ""));
		HydrogenProbe *ph = net.add_probe(new HydrogenProbe(*hc, *pd, *pa));
		BondProbe *bdh = net.add_probe(new BondProbe(*dh, *pd, *ph));
		BondProbe *bha = net.add_probe(new BondProbe(*ha, *ph, *pa));
		std::vector<Probe *> probes{pd, pa, ph, bdh, bha};

		dc->assign_value(hnet::Atom::O, &net, &net);
		ac->assign_value(hnet::Atom::N, &net, &net);
		if (c.settleH) hc->assign_value(hnet::Hydrogen::Present, &net, &net);
		dh->assign_value(hnet::Bond::Strong, &net, &net);
		ha->assign_value(hnet::Bond::Weak, &net, &net);
		if (c.contradictHA) ha->assign_value(hnet::Bond::Absent, &pa, &pa);
		if (c.withE)
		{
			auto *ec = net.newConnector<hnet::Atom::Values>();
			auto *gc = net.newConnector<hnet::Hydrogen::Values>();
			AtomProbe *pe = net.add_probe(new AtomProbe(*ec, &e, ""));
			HydrogenProbe *pg = net.add_probe(new HydrogenProbe(*gc, *pa, *pe));
			ec->assign_value(hnet::Atom::O, &net, &net);
			gc->assign_value(hnet::Hydrogen::Absent, &net, &net);
			probes.push_back(pe);
			probes.push_back(pg);
		}
		HideComplete{net}(c.hide);
		for (size_t i = 0; i < (c.judgeE ? probes.size() : 5); i++)
		{
			EXPECT_EQ(probes[i]->_alpha, c.hidden ? -1 : 0) << "probe " << i;
		}
	}

	// Without atom probes nothing happens; a lone settled atom is hidden
	// and a lone open one is not.
	Network empty;
	HideComplete{empty}(true);
	Network lone;
	Atom x, y;
	auto *xc = lone.newConnector<hnet::Atom::Values>();
	auto *yc = lone.newConnector<hnet::Atom::Values>();
	AtomProbe *px = lone.add_probe(new AtomProbe(*xc, &x, ""));
	AtomProbe *py = lone.add_probe(new AtomProbe(*yc, &y, ""));
	xc->assign_value(hnet::Atom::S, &lone, &lone);
	HideComplete{lone}(true);
	EXPECT_EQ(px->_alpha, -1);
	EXPECT_EQ(py->_alpha, 0);
}

namespace
{
/* The tripeptide with one water near ASP2's N: where is set by `place`
 * from the N's position, the CA and the previous C. */
std::string water_by_amide(const std::string &tag,
                           std::function<glm::vec3(glm::vec3, glm::vec3, glm::vec3)> where,
                           bool crowd = false)
{
	int serial = 1;
	std::string atoms = tripeptide_atoms('A', 1, glm::vec3(0.f), serial, false);
	Read plain = read_structure(scratch_pdb("plain", atoms));
	glm::vec3 n, ca, c;
	for (Atom *a : plain.atoms().atomVector())
	{
		if (a->residueId().num == 2 && a->atomName() == "N") n = a->initialPosition();
		if (a->residueId().num == 2 && a->atomName() == "CA") ca = a->initialPosition();
		if (a->residueId().num == 1 && a->atomName() == "C") c = a->initialPosition();
	}
	glm::vec3 out = glm::normalize(glm::normalize(n - ca) + glm::normalize(n - c));
	if (crowd) atoms += pdb_line(serial++, "C", "GLY", 'A', 50, n + 1.33f * out, "C");
	atoms += pdb_line(serial++, "O", "HOH", 'A', 150, where(n, ca, c), "O", true);
	return scratch_pdb("amide_" + tag, atoms);
}
}

/* Seeds and exclusions around ASP2's backbone N (bonded to CA and the
 * previous C, three positions) with one water: in the direction its H
 * would take, above the plane of its bonds, or with a third covalent
 * neighbour crowding the H's place. */
TEST(Exclusions, AmideNitrogenSeedsFromItsBondsAndBreaksWhatFitsNoPosition)
{
	auto inPlane = [](glm::vec3 n, glm::vec3 ca, glm::vec3 c)
	{ return n + 2.9f * glm::normalize(glm::normalize(n - ca) + glm::normalize(n - c)); };
	auto above = [](glm::vec3 n, glm::vec3 ca, glm::vec3 c)
	{ return n + 2.9f * glm::normalize(glm::cross(ca - n, c - n)); };
	struct Case
	{
		const char *what;
		std::string path;
		int seeds;
		bool abandoned;
		int fakes;
		int eitherOrs;
		bool waterBroken;
	};
	const Case cases[] = {
		{"water where the H points", water_by_amide("a", inPlane), 1, false, 0, 0, false},
		{"water above the plane", water_by_amide("b", above), 1, false, 1, 4, true},
		{"three covalent neighbours", water_by_amide("c", above, true), 0, true, 0, 0, false},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		Built b = build(c.path);
		std::vector<std::string> block;
		bool on = false;
		for (const std::string &l : b.lines)
		{
			if (l.find("Atom: ") == 0) on = (l == "Atom: A-ASP2:N");
			if (on) block.push_back(l);
		}
		ASSERT_FALSE(block.empty());
		EXPECT_TRUE(holds(block, {"Total seeds: " + std::to_string(c.seeds)}));
		EXPECT_EQ(holds(block, {"Abandoning ship for A-ASP2:N"}), c.abandoned);
		int eitherOrs = 0;
		for (const std::string &l : block)
		{
			eitherOrs += l.find("Wanting to add either/or constraint between ") == 0;
		}
		EXPECT_EQ(eitherOrs, c.eitherOrs);

		Atom *n = nullptr;
		for (Atom *a : b.net->_polar->atomVector())
		{
			if (a->desc() == "A-ASP2:N") n = a;
		}
		hnet::Coordinated *coord = b.net->coordinated(n);
		ASSERT_TRUE(coord && coord->_notBrokenCount);
		int fakes = 0;
		hnet::Connector<hnet::Bond::Values> *water = nullptr;
		for (const hnet::BondPair &p : coord->_bonds)
		{
			fakes += p.first->atomName() == "H!";
			if (p.first->desc() == "A-HOH150:O") water = p.second;
		}
		EXPECT_EQ(fakes, c.fakes);
		ASSERT_NE(water, nullptr);
		EXPECT_EQ(water->value() == hnet::Bond::Broken, c.waterBroken);
		if (!c.abandoned)
		{
			// three positions less the two bonded carbons
			EXPECT_TRUE(holds(block, {"Count constraint: " + hnet::to_string(hnet::count_values_from({1}))}));
			EXPECT_EQ(coord->_notBrokenCount->value(), hnet::count_values_from({1}));
		}
		else
		{
			EXPECT_FALSE(holds(block, {"Count constraint: " + hnet::to_string(hnet::count_values_from({1}))}));
		}
	}
}

/* The counts of a failing adder go where the network's lines go: into the
 * chosen stream, and nowhere when the network is quiet; never straight to
 * standard output. */
TEST(NetworkLines, AdderCountsFollowTheNetworksOutput)
{
	std::string path = scratch_pdb("adder_out", tripeptide());
	testing::internal::CaptureStdout();
	Built b = build(path);
	Read quietRead = read_structure(path);
	NetworkOptions quiet;
	quiet.quiet = true;
	Network silent(&quietRead.atoms(), quietRead.group(), quietRead.cell(), quiet);
	const std::string printed = testing::internal::GetCapturedStdout();
	EXPECT_TRUE(holds(b.lines, {"1 bonds for adder."}));
	EXPECT_EQ(printed.find("bonds for adder"), std::string::npos) << printed;
	EXPECT_EQ(silent.failedCount(), 1u);
}
