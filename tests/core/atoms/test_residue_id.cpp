/*
 * Checks how a ResidueId is read from text, printed, compared and ordered. Two kinds of sameness
 * are in play: == takes a blank insertion code for an empty one, while < keeps them apart, so a
 * std::map holds both as keys. The free comparison functions must give the same answers as these
 * operators.
 */
#include "core/atoms/ResidueId.h"
#include "core/atoms/residue_compare.h"

#include <gtest/gtest.h>
#include <map>
#include <vector>

TEST(ResidueId, ParsesNumberAndInsertionCode)
{
	struct Case
	{
		const char *text;
		int num;
		const char *insert;
		const char *shown;
	};

	// The leading number is read first and the rest becomes the insertion code; without digits the
	// number is 0. A blank code is kept but not printed, so "12 " shows as 12.
	Case cases[] = {
		{"", 0, "", "0"},
		{"12A", 12, "A", "12A"},
		{"A", 0, "A", "0A"},
		{" 7", 7, "", "7"},
		{"-3", -3, "", "-3"},
		{"12 ", 12, " ", "12"},
		{"-2B", -2, "B", "-2B"},
	};

	for (const Case &c : cases)
	{
		ResidueId id{std::string(c.text)};
		EXPECT_EQ(id.num, c.num) << c.text;
		EXPECT_EQ(id.insert, c.insert) << c.text;
		EXPECT_EQ(id.as_string(), c.shown) << c.text;
	}

	EXPECT_EQ(ResidueId().as_string(), "1");
}

TEST(ResidueId, BlankCodeEqualsEmptyButStaysADistinctKey)
{
	ResidueId blank(5, " ");
	ResidueId empty(5, "");
	ResidueId upper(5, "A");
	ResidueId lower(5, "a");

	EXPECT_TRUE(blank == empty);
	EXPECT_FALSE(upper == lower);
	EXPECT_TRUE(ResidueId(std::string("12 ")) == ResidueId(12));

	std::map<ResidueId, int> keys{{blank, 1}, {empty, 2}, {upper, 3}};
	ASSERT_EQ(keys.size(), 3u);
	auto it = keys.begin();
	EXPECT_EQ(it->second, 2); /* empty first */
	EXPECT_EQ((++it)->second, 1);
	EXPECT_EQ((++it)->second, 3);

	EXPECT_TRUE(ResidueId(-4) < ResidueId(3));
	EXPECT_TRUE(ResidueId(10, "") < ResidueId(10, "A"));
	EXPECT_TRUE(ResidueId(10, "A") < ResidueId(11, ""));
}

TEST(ResidueId, QuickComparesAgreeWithTheOperators)
{
	/* every pair, including bytes above 127, which order unsigned */
	const std::vector<ResidueId> ids{
	{7, ""},   {7, " "},  {7, "A"},  {7, "a"}, {7, "AB"}, {7, "A "},
	{7, "\xe9"}, {7, "\x01"}, {8, " "}, {-2, "A"}};
	for (const ResidueId &a : ids)
	{
		for (const ResidueId &b : ids)
		{
			const std::string pair = a.as_string() + " / " + b.as_string();
			EXPECT_EQ(same_residue(a, b), a == b) << pair;
			EXPECT_EQ(residue_before(a, b), a < b) << pair;
			// For 7 with an empty code and 7 with a blank one, same_residue is true but
			// same_residue_key is false.
			EXPECT_EQ(same_residue_key(a, b), !(a < b) && !(b < a)) << pair;
			EXPECT_EQ(same_text(a.insert, b.insert), a.insert == b.insert)
			<< pair;
		}
	}
}
