/*
 * Checks how rules describe themselves, take a value range, select and scale objects, and how a
 * ruler stores and removes them. Metadata rows reach the rules through molecules placed in a
 * one-column set, while the ruler test counts the calls that arrive at a responder. Each test
 * builds its own objects, so none depends on another having run.
 */
#include "core/data/ObjectTypedData.h"
#include "core/data/DataFloat.h"
#include "core/data/Rule.h"
#include "core/data/Ruler.h"
#include "core/data/RulerResponder.h"
#include "Column.h"
#include "molecules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
struct Set : public ObjectTypedData<DataFloat, Column>
{
	// The single column only gives each object a row; the rules under test look at metadata, not
	// at this number.
	Set() : ObjectTypedData<DataFloat, Column>(1) { addHeaders({"v"}); }
	std::string csvFirstLine() override { return "id,v"; }
};

// With assigned left true a rule asks only whether the header is present; false makes the value
// count too, as in "ligand = ATP".
Rule rule_of(Rule::Type type, std::string header, bool assigned = true,
             std::string value = "")
{
	Rule r(type);
	r.header = std::move(header);
	r.assigned = assigned;
	r.headervalue = std::move(value);
	return r;
}

struct CountingResponder : public RulerResponder
{
	void objectsChanged() override { calls++; }
	int calls = 0;
};
}

TEST(Rule, DescribesItself)
{
	// A line series leaves its value out even when unassigned, and type 7, which has no wording of
	// its own, yields just the condition.
	struct Case
	{
		Rule rule;
		std::string desc;
	} cases[] = {
	    {rule_of(Rule::VaryColour, "res"), "Vary colour on res from 4.0 to 6.8"},
	    {rule_of(Rule::ChangeIcon, "ligand"), "Change icon if ligand"},
	    {rule_of(Rule::ChangeIcon, "ligand", false, "ATP"),
	     "Change icon if ligand = ATP"},
	    {rule_of(Rule::LineSeries, "temperature"), "Line series on temperature"},
	    {rule_of(Rule::LineSeries, "t", false, "x"), "Line series on t"},
	    {rule_of(Rule::Type(7), "odd", false, "v"), "odd = v"},
	};

	for (const Case &c : cases)
	{
		EXPECT_EQ(c.rule.desc(), c.desc);
	}

	Rule fresh(Rule::VaryColour);
	EXPECT_EQ(fresh.scheme, 0);
	EXPECT_EQ(fresh.label, 0);
	EXPECT_FLOAT_EQ(fresh.min, 4.0f);
	EXPECT_FLOAT_EQ(fresh.max, 6.8f);
	EXPECT_TRUE(fresh.assigned);
	EXPECT_EQ(fresh.point_type, 1);
	EXPECT_EQ(fresh.metadata, nullptr);
}

TEST(Rule, SetsItsRangeFromTheFiniteValues)
{
	Rule r(Rule::VaryColour);
	// NaN is skipped for the range but stays in the list: four values are kept, and the range runs
	// from 3 to 7.
	r.setVals({3, NAN, 7, 5});
	EXPECT_FLOAT_EQ(r.min, 3);
	EXPECT_FLOAT_EQ(r.max, 7);
	EXPECT_EQ(r.vals.size(), 4u);

	r.vals = {-2, 9};
	// The rule gets its own list back, so the values must survive source and destination being the
	// same.
	r.setVals(r.vals);
	EXPECT_FLOAT_EQ(r.min, -2);
	EXPECT_FLOAT_EQ(r.max, 9);
	EXPECT_EQ(r.vals, (std::vector<float>{-2, 9}));

	// Without values the range ends up inverted, with min above max.
	r.setVals({});
	EXPECT_EQ(r.min, std::numeric_limits<float>::max());
	EXPECT_EQ(r.max, -std::numeric_limits<float>::max());
}

TEST(Rule, AppliesToObjectsAndScalesTheirValues)
{
	Metadata master;
	master.addKeyValues(molecule_row("a", "res", "5.4"), true);
	master.addKeyValues(molecule_row("b", "res", "high"), true);
	master.addKeyValues(molecule_row("c", "ligand", "ATP"), true);
	master.addKeyValues(molecule_row("d", "res", "4.0"), true);
	master.addKeyValues(molecule_row("e", "ligand", "GTP"), true);
	Molecule a("a", &master), b("b", &master), c("c", &master),
	         d("d", &master), e("e", &master);

	Set set;
	for (Molecule *m : {&a, &b, &c, &d, &e})
	{
		set.addMetadataArray(m, {DataFloat(1)});
	}

	Rule colour = rule_of(Rule::VaryColour, "res");
	// The default range is 4.0 to 6.8, so 5.4 becomes 1.4 / 2.8 = 0.5 and 4.0 becomes 0.
	std::vector<float> v = colour.valuesForObjects(set);
	ASSERT_EQ(v.size(), 5u);
	EXPECT_NEAR(v[0], 0.5f, 1e-6);
	EXPECT_TRUE(std::isnan(v[1])) << "a text value has no place on a scale";
	EXPECT_TRUE(std::isnan(v[2])) << "the key is missing";
	EXPECT_NEAR(v[3], 0.f, 1e-6);

	// One value for the whole range: every number in the middle.
	colour.min = colour.max = 5.4f;
	// Dividing by max - min would now divide by zero; even 4.0, which lies outside the range, gets
	// 0.5.
	v = colour.valuesForObjects(set);
	EXPECT_FLOAT_EQ(v[0], 0.5f);
	EXPECT_TRUE(std::isnan(v[1]));
	EXPECT_TRUE(std::isnan(v[2]));
	EXPECT_FLOAT_EQ(v[3], 0.5f);

	Rule any = rule_of(Rule::ChangeIcon, "ligand");
	Rule atp = rule_of(Rule::ChangeIcon, "ligand", false, "ATP");
	EXPECT_EQ(set.subsetFromRule(any),
	          (std::vector<HasMetadata *>{&c, &e}));
	EXPECT_EQ(set.subsetFromRule(atp), (std::vector<HasMetadata *>{&c}));
	EXPECT_FALSE(atp.appliesToObject(&a));

	// A rule with a table of its own reads that one, not the default.
	Metadata other;
	other.addKeyValues(molecule_row("a", "ligand", "ATP"), true);
	atp.metadata = &other;
	EXPECT_EQ(set.subsetFromRule(atp), (std::vector<HasMetadata *>{&a}));
}

TEST(Ruler, RemovesTheRuleEqualOnEveryMember)
{
	Ruler ruler;
	CountingResponder view;
	ruler.setResponder(&view);

	Rule onA = rule_of(Rule::ChangeIcon, "h", false, "A");
	Rule onB = rule_of(Rule::ChangeIcon, "h", false, "B");
	Rule colour = rule_of(Rule::VaryColour, "h");
	ruler.addRule(onA);
	ruler.addRule(onB);
	ruler.addRule(colour);
	ruler.addRule(colour);
	EXPECT_EQ(ruler.rules().size(), 4u);
	EXPECT_EQ(view.calls, 4);

	// Same type and header as the first rule, but it is the second.
	ruler.removeLike(onB);
	ASSERT_EQ(ruler.rules().size(), 3u);
	EXPECT_EQ(ruler.rules()[0], onA);
	EXPECT_EQ(ruler.rules()[1], colour);
	EXPECT_EQ(view.calls, 5);

	Rule unlisted = onA;
	unlisted.point_type = 4;
	ruler.removeLike(unlisted);
	EXPECT_EQ(ruler.rules().size(), 3u);
	EXPECT_EQ(view.calls, 6) << "told even when nothing matched";

	// Values kept from setVals take part, NaN matching NaN.
	Rule ranged = colour;
	ranged.setVals({1, NAN, 2});
	ruler.addRule(ranged);
	// NaN differs from itself under plain float comparison, which would leave this rule listed and
	// the size at 4.
	Rule again = ranged;
	ruler.removeLike(again);
	EXPECT_EQ(ruler.rules().size(), 3u);

	// Two equal colour rules are listed here and only one of them goes.
	ruler.removeLike(ruler.rules()[1]);
	EXPECT_EQ(ruler.rules().size(), 2u);

	ruler.setResponder(nullptr);
	ruler.addRule(onB);
	// Adding and removing the ranged rule and removing one colour rule took the count from 6 to 9;
	// the last addition has no responder to tell.
	EXPECT_EQ(view.calls, 9);
}
