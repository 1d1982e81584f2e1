// The earlier edition's axes on its own clusters of 1tii's pentamer: the
// arrow menu by cluster kind and target, and the torsion and atom-motion
// vectors an arrow stands for.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "earlier_fixtures.h"
#include "earlier/Axes.h"

namespace
{
	std::vector<std::string> tagsOf(const earlier::Axes &axes)
	{
		std::vector<std::string> tags;
		for (const auto &entry : axes.menuEntries())
		{
			tags.push_back(entry.second);
		}
		return tags;
	}

	std::vector<float> anglesOf(const RTAngles &angles)
	{
		std::vector<float> out;
		for (const Angular &a : angles.storage_only())
		{
			out.push_back(a.value);
		}
		return out;
	}
}

TEST(EarlierAxes, OfferTheirMenuByClusterAndTarget)
{
	KeptEntityManager kept;
	PentamerSpace p("", "axes_menu");
	earlier::TorsionCluster torsions(
	    earlier::MetadataGroup(p.entity->makeTorsionDataGroup(false)));
	earlier::PositionalCluster positions(
	    earlier::PositionalGroup(p.entity->makePositionalDataGroup()));
	torsions.cluster();
	positions.cluster();
	Instance *d = p.polymer("D");
	Instance *e = p.polymer("E");

	earlier::Axes byTorsion(&torsions, d);
	earlier::Axes byPosition(&positions, d);
	earlier::Axes general(static_cast<earlier::KelvoCluster *>(&torsions), d);
	earlier::Axes noReference(&torsions, nullptr);
	earlier::Axes withTarget(&torsions, d);
	withTarget.setTarget(1, e);
	withTarget.setCurrentAxis(1);
	earlier::Axes coloured(&positions, d);
	coloured.setColourRule(true);

	struct Case
	{
		const char *name;
		earlier::Axes *axes;
		std::vector<std::string> tags;
		std::string explorer;
	};
	const std::vector<std::string> plain = {"explore_axis", "reorient", "reflect"};
	const Case cases[] = {
		{"torsions", &byTorsion, plain, "axis"},
		{"positions", &byPosition, plain, "atom2atom"},
		// Nothing could be explored: the entry is not offered.
		{"general", &general, {"reorient", "reflect"}, ""},
		{"no reference", &noReference, {}, "axis"},
		{"target", &withTarget,
		 {"explore_axis", "reorient", "reflect", "reset", "route"}, "axis"},
		{"colour rule", &coloured,
		 {"explore_axis", "reorient", "reflect", "match_colour"}, "atom2atom"},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(tagsOf(*c.axes), c.tags) << c.name;
		EXPECT_EQ(c.axes->explorerFor(0), c.explorer) << c.name;
	}
	// The target is the current axis's only.
	withTarget.setCurrentAxis(0);
	EXPECT_EQ(tagsOf(withTarget), plain);
}

TEST(EarlierAxes, TurnAnArrowIntoTorsionsAndMotions)
{
	KeptEntityManager kept;
	PentamerSpace p("", "axes_vectors");
	earlier::TorsionCluster torsions(
	    earlier::MetadataGroup(p.entity->makeTorsionDataGroup(false)));
	earlier::PositionalCluster positions(
	    earlier::PositionalGroup(p.entity->makePositionalDataGroup()));
	torsions.cluster();
	positions.cluster();
	Instance *d = p.polymer("D");
	Instance *f = p.polymer("F");
	earlier::Axes axes(&torsions, d);
	earlier::MetadataGroup &group = torsions.objectGroup();

	// Along its default direction an arrow is its decomposition axis.
	RTAngles first = axes.getTorsionVector(0);
	ASSERT_EQ(first.size(), group.length());
	EXPECT_EQ(first.headers_only(), group.headers);
	std::vector<Angular> raw = torsions.rawVector((int)torsions.axis(0));
	double moved = 0;
	for (size_t i = 0; i < raw.size(); i++)
	{
		EXPECT_FLOAT_EQ(first.storage_only()[i].value, raw[i].value) << i;
		moved += std::fabs(raw[i].value);
	}
	EXPECT_GT(moved, 1);

	// A mixed direction mixes the axes.
	axes.setDirection(2, glm::vec3(0.5f, 0.5f, 0.f));
	std::vector<float> half = anglesOf(axes.getTorsionVector(2));
	std::vector<Angular> second = torsions.rawVector((int)torsions.axis(1));
	for (size_t i = 0; i < half.size(); i += 17)
	{
		EXPECT_NEAR(half[i], 0.5 * raw[i].value + 0.5 * second[i].value, 1e-3) << i;
	}

	// Without a target the direct vector is the arrow's; with one, the
	// target's angles minus the reference's.
	EXPECT_EQ(anglesOf(axes.directTorsionVector(0)), anglesOf(first));
	axes.setTarget(0, f);
	std::vector<float> direct = anglesOf(axes.directTorsionVector(0));
	int from = group.indexOfObject(d), to = group.indexOfObject(f);
	ASSERT_GE(from, 0);
	ASSERT_GE(to, 0);
	for (size_t i = 0; i < direct.size(); i += 13)
	{
		float want = group.values(to)[i].value - group.values(from)[i].value;
		if (std::isfinite(want))
		{
			EXPECT_FLOAT_EQ(direct[i], want) << i;
		}
	}

	// Positional axes give atom motions; torsion axes none, and back.
	earlier::Axes motions(&positions, d);
	std::vector<Posular> shift = motions.getPositionalVector(0);
	EXPECT_EQ(shift.size(), positions.objectGroup().length());
	EXPECT_TRUE(axes.getPositionalVector(0).empty());
	EXPECT_EQ(motions.getTorsionVector(0).size(), 0u);
}
