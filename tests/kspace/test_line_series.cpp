// Line series and the icon legend over the pentamer's torsion space, with
// the rules reading the test's own table rather than the master one.
#include "kspace_fixtures.h"
#include "core/data/ObjectData.h"
#include "core/data/Rule.h"
#include "scenes/kspace/ClusterView.h"
#include "scenes/kspace/IconLegend.h"
#include "scenes/kspace/LineSeries.h"
#include "toolkit/FloatingText.h"

#include <gtest/gtest.h>

namespace
{
// Turns the drawing order into ids, so a test can compare it with named chains. Each molecule
// field is an index into the objects of data, so data must belong to the space whose view the line
// was built on.
std::vector<std::string> joined_ids(const LineSeries &line,
                                    ObjectData *data)
{
	std::vector<std::string> ids;
	for (const LineSeries::OrderedIndex &o : line.order())
	{
		ids.push_back(data->objects()[o.molecule]->id());
	}
	return ids;
}
}

TEST(LineSeries, JoinsNumberedMoleculesInOrderFromTheRulesOwnTable)
{
	// Sorted as numbers, "temp" runs E 100, H 150, F 175.5, D 250, which differs from the order of
	// entry; G's "warm" is no number and stays out of the line.
	PentamerSpace p;
	p.note("D", "temp", "250");
	p.note("E", "temp", "100");
	p.note("F", "temp", "175.5");
	p.note("G", "temp", "warm");
	p.note("H", "temp", "150");
	p.note("D", "same", "7");
	p.note("E", "same", "7");
	p.note("F", "same", "7");
	p.note("G", "once", "1");
	p.note("H", "once", "cold");
	KelvoSpaceItem *root = p.space(kelvo::Torsions);
	ClusterView *cloud = root->view();
	ASSERT_EQ(cloud->pointCount(), 5u);
	ObjectData *data = root->data();

	Rule rule(Rule::LineSeries);
	rule.header = "temp";
	rule.metadata = &p.table;
	// With 3, both ends of the line get a label, here the lowest value and the highest; the cases
	// below show 2 giving one label and 0 giving none.
	rule.label = 3;
	LineSeries line(cloud, rule);
	// G still has a vertex although no segment uses it: vertices cover all five points, and only
	// the indices leave a molecule out. Four joined molecules give three segments of two indices,
	// hence 6.
	EXPECT_EQ(line.vertices().size(), 5u);
	EXPECT_EQ(joined_ids(line, data),
	          (std::vector<std::string>{p.polymer("E")->id(),
	                                    p.polymer("H")->id(),
	                                    p.polymer("F")->id(),
	                                    p.polymer("D")->id()}));
	ASSERT_EQ(line.indices().size(), 6u);
	// Segments join the molecules' own points.
	for (size_t k = 0; k < 3; k++)
	{
		int from = line.order()[k].molecule, to = line.order()[k + 1].molecule;
		EXPECT_EQ(line.vertices()[line.indices()[2 * k]].position,
		          cloud->point(from).position);
		EXPECT_EQ(line.vertices()[line.indices()[2 * k + 1]].position,
		          cloud->point(to).position);
	}
	for (const Quarn::Vertex &v : line.vertices())
	{
		EXPECT_EQ(v.color, glm::vec4(0, 0, 0, 1));
	}
	ASSERT_EQ(line.labels().size(), 2u);
	EXPECT_EQ(line.labels()[0]->text(), "temp/100");
	EXPECT_EQ(line.labels()[1]->text(), "temp/250");

	struct Case
	{
		const char *header;
		int label;
		size_t indices, labels;
	};
	// Equal values are still joined: three molecules at 7 give two segments, so 4 indices. "once"
	// has a single numeric value, and one point makes neither a segment nor a label.
	for (const Case &c : std::vector<Case>{{"temp", 0, 6, 0},
	                                       {"temp", 2, 6, 1},
	                                       {"same", 3, 4, 2},
	                                       {"once", 3, 0, 0},
	                                       {"absent", 3, 0, 0}})
	{
		rule.header = c.header;
		rule.label = c.label;
		LineSeries other(cloud, rule);
		EXPECT_EQ(other.indices().size(), c.indices) << c.header;
		EXPECT_EQ(other.labels().size(), c.labels) << c.header;
	}

	// The master table holds none of these values.
	rule.header = "temp";
	rule.metadata = nullptr;
	Metadata master;
	Metadata *before = Metadata::master();
	// The master table is shared by the whole process and this one is a local, so the earlier
	// table must go back before the test returns, or later tests would read a destroyed object.
	Metadata::setMaster(&master);
	LineSeries fromMaster(cloud, rule);
	EXPECT_TRUE(fromMaster.indices().empty());
	Metadata::setMaster(before);
}

TEST(IconLegend, ARowPerIconRuleThenOtherAndNothingWithoutIconRules)
{
	Rule line(Rule::LineSeries);
	line.header = "temp";
	Rule colour(Rule::VaryColour);
	colour.header = "temp";
	Rule icon(Rule::ChangeIcon);
	icon.header = "ligand";
	icon.point_type = 4;
	Rule atp(Rule::ChangeIcon);
	atp.header = "ligand";
	atp.headervalue = "ATP";
	// With assigned off the rule is about one value, so its row names it, "ligand = ATP"; the rule
	// before it keeps the default and shows the header alone.
	atp.assigned = false;
	atp.point_type = 6;

	// Without an icon rule not even the "other" row appears.
	IconLegend none(nullptr);
	none.addRule(&line);
	none.addRule(&colour);
	none.makePoints();
	EXPECT_TRUE(none.isDisabled());
	EXPECT_EQ(none.pointCount(), 0u);
	EXPECT_TRUE(none.rowTexts().empty());

	IconLegend legend(nullptr);
	// The line and colour rules sit between the icon rules to show that they take no row and leave
	// the order of the others alone.
	for (const Rule *r : {&icon, &line, &atp, &colour})
	{
		legend.addRule(r);
	}
	legend.makePoints();
	EXPECT_FALSE(legend.isDisabled());
	EXPECT_EQ(legend.rowTexts(), (std::vector<std::string>{
	                                 "ligand", "ligand = ATP", "other"}));
	ASSERT_EQ(legend.pointCount(), 3u);
	EXPECT_EQ(legend.icon(0), 4);
	EXPECT_EQ(legend.icon(1), 6);
	EXPECT_EQ(legend.icon(2), 0);
	EXPECT_NEAR(legend.point(1).position.y - legend.point(0).position.y,
	            -0.1, 1e-6);
	EXPECT_NEAR(legend.point(2).position.y - legend.point(0).position.y,
	            -0.2, 1e-6);
	// Made again, it shows the same rows.
	legend.makePoints();
	// Rows appended to the old ones would make six here.
	EXPECT_EQ(legend.rowTexts().size(), 3u);
}
