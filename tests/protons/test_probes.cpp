/*
 * Checks what probes derive from connectors and atoms (text, colour, position, certainty), then
 * how many points align returns and how far they lie from the centre. The probes are built once
 * and connector values change afterwards, so the expectations hold only if a probe reads its
 * connector at the time of asking.
 */
#include "protons/Network.h"
#include "protons/Probe.h"
#include "protons/align.h"

#include "core/atoms/Atom.h"

#include <gtest/gtest.h>

using hnet::Bond;

/* What each probe shows for each value of its connector. */
TEST(Probes, DisplayTable)
{
	Network net;
	auto *ac = net.newConnector<hnet::Atom::Values>();
	auto *hc = net.newConnector<hnet::Hydrogen::Values>();
	auto *bc = net.newConnector<Bond::Values>();
	auto *cc = net.newConnector<hnet::Count::Values>();
	Atom water, other;
	water.setCode("HOH");
	other.setCode("SER");
	AtomProbe a(*ac, &water, ""), b(*ac, &other, ""), named(*ac, nullptr, "Ser45");
	HydrogenProbe h(*hc, a, b);
	BondProbe bond(*bc, h, b);
	CountProbe count(*cc, &other);

	EXPECT_EQ(a._colour, glm::vec3(0.f));
	EXPECT_EQ(b._colour, glm::vec3(-0.3f));
	EXPECT_EQ(bond.position(), h.position());

	struct { int v; const char *atom, *hydrogen, *bond; } rows[] = {
		{0, "!", "!", "unassigned_bond"}, {1, "O", " ", "transparency"},
		{2, "N", "H", "weak_bond"}, {3, "?", "?", "unassigned_bond"},
		{4, "S", "?", "strong_bond"}, {6, "?", "?", "present_bond"},
		{8, "?", "?", "transparency"}, {9, "?", "?", "transparency"},
	};
	void *src = &net;
	// Each pass must replace the last value filed under src, not narrow it: going from 1 to 2 has
	// to show "N", while their intersection, 0, would show "!".
	for (auto const &row : rows)
	{
		SCOPED_TRACE(row.v);
		ac->assign_value_without_checking((hnet::Atom::Values)row.v, src, src);
		hc->assign_value_without_checking((hnet::Hydrogen::Values)row.v, src, src);
		bc->assign_value_without_checking((Bond::Values)row.v, src, src);
		if (row.v < 8) EXPECT_EQ(a.display(), row.atom);
		if (row.v < 4) EXPECT_EQ(h.display(), row.hydrogen);
		EXPECT_EQ(bond.display(), row.bond);
		EXPECT_EQ(named.display(), "Ser45");
		EXPECT_EQ(bond.is_certain(), hnet::certain(row.v));
	}

	cc->assign_value_without_checking(hnet::count_values_from({0, 1, -1}), src, src);
	EXPECT_EQ(count.display(), "0/1/-1");
	cc->assign_value_without_checking(hnet::Count::Contradiction, src, src);
	EXPECT_EQ(count.display(), "");

	// an atom probe is only as settled as what hangs on it
	ac->assign_value_without_checking(hnet::Atom::O, src, src);
	// The atom now has one value, but the hydrogen set has two, and the bond still holds 9 from
	// the last row.
	hc->assign_value_without_checking(hnet::Hydrogen::Unassigned, src, src);
	EXPECT_FALSE(a.is_certain());
	a.setAlpha(-1);
	EXPECT_EQ(h._alpha, -1);
	EXPECT_EQ(bond._alpha, -1);
}

TEST(Probes, AlignTemplates)
{
	// The centre is off the origin, so unit vectors not moved to c would lie at least 2.7 from it
	// and miss the distance check.
	glm::vec3 c(1, 2, 3);
	std::vector<glm::vec3> n = {c + glm::vec3(1, 0, 0)};
	EXPECT_EQ(hnet::align(14, c, n, 1).size(), 5u);
	EXPECT_EQ(hnet::align(4, c, n, 1).size(), 4u);
	EXPECT_TRUE(hnet::align(5, c, n, 1).empty());
	for (glm::vec3 p : hnet::align(3, c, n, 1.0))
	{
		EXPECT_NEAR(glm::length(p - c), 1.0, 1e-5);
	}
}
