/*
 * Exercises tables of text cells under typed columns, from filling and sorting to hiding,
 * printing, CSV export and joining, and then a set type with arithmetic operators. Most tests
 * build a table with one helper, apply an operation and compare the cells as strings, because
 * number columns hand back text too. Some operations print to standard output; each of those is
 * wrapped in a capture that has to be collected before the next one starts.
 */
#include "core/data/OpSet.h"
#include "core/data/TabulatedData.h"
#include "python_csv.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
typedef std::vector<std::string> Texts;

// Each cell is paired with the column name at its own index. A row may be shorter than the column
// list but never longer, because columns[i] is read without a bounds check.
TabulatedData table_of(const TabulatedData::HeaderTypes &columns,
                       const std::vector<Texts> &rows)
{
	TabulatedData t(columns);
	for (const Texts &r : rows)
	{
		TabulatedData::StringPairs pairs;
		for (size_t i = 0; i < r.size(); i++)
		{
			pairs.push_back({columns[i].first, r[i]});
		}
		t.addEntry(pairs);
	}
	return t;
}

// Only runtime_error is turned into text; another exception type passes through and fails the
// test. The fixed sentence makes a missing throw show up as an ordinary mismatch.
std::string error_of(const std::function<void()> &f)
{
	try
	{
		f();
	}
	catch (const std::runtime_error &e)
	{
		return e.what();
	}
	return "(nothing thrown)";
}

const TabulatedData::DataType Num = TabulatedData::Number;
const TabulatedData::DataType Txt = TabulatedData::Text;
}

TEST(TabulatedData, PlacesPairsByColumnNameAndWarnsOfTheRest)
{
	TabulatedData t({{"Residue number", Num}, {"Ball-and-stick", Txt}});

	testing::internal::CaptureStdout();
	// The pairs come in another order than the columns, and the name decides where each goes. The
	// second residue number finds its column already filled, so 12 stays and 13 is reported like
	// an unknown header.
	t.addEntry({{"Ball-and-stick", "Yes"}, {"Residue number", "12"},
	            {"Colour", "red"}, {"Residue number", "13"}});
	t.addEntry({{"Residue number", "14"}});
	std::string printed = testing::internal::GetCapturedStdout();

	ASSERT_EQ(t.rowCount(), 2u);
	EXPECT_EQ(t.entry(0), (Texts{"12", "Yes"}));
	// A column that gets no pair is filled with an empty cell, so each row keeps the full width.
	EXPECT_EQ(t.entry(1), (Texts{"14", ""}));
	EXPECT_EQ(printed,
	          "Warning: did not add Colour entry red to table, unknown header.\n"
	          "Warning: did not add Residue number entry 13 to table, "
	          "unknown header.\n");
}

TEST(TabulatedData, OrdersNumberAndTextColumns)
{
	// The column's type decides the order, not the look of its cells: as numbers 9 comes before
	// 10, but as text "10" and "100" come before "9", since characters are compared from the left.
	struct Case
	{
		TabulatedData::DataType type;
		Texts keys;
		bool ascending;
		Texts expected;
	} cases[] = {
	    {Num, {"10", "9", "100"}, true, {"9", "10", "100"}},
	    {Num, {"10", "9", "100"}, false, {"100", "10", "9"}},
	    {Txt, {"10", "9", "100"}, true, {"10", "100", "9"}},
	    {Txt, {"b", "a", "ab"}, false, {"b", "ab", "a"}},
	    // A text that is no number sorts as 0.
	    {Num, {"x", "-1", "1"}, true, {"-1", "x", "1"}},
	    // Not-a-number keys come last whichever way the rows go.
	    {Num, {"nan", "2", "1"}, true, {"1", "2", "nan"}},
	    {Num, {"2", "nan", "1"}, false, {"2", "1", "nan"}},
	};

	for (const Case &c : cases)
	{
		std::vector<Texts> rows;
		for (const std::string &k : c.keys)
		{
			rows.push_back({k});
		}
		TabulatedData t = table_of({{"k", c.type}}, rows);
		t.order_by("k", c.ascending);
		EXPECT_EQ(t.column("k"), c.expected)
		<< (c.type == Num ? "number" : "text") << " column, "
		<< (c.ascending ? "ascending" : "descending");
	}
}

TEST(TabulatedData, SortKeepsTheOrderOfEqualKeys)
{
	for (TabulatedData::DataType type : {Num, Txt})
	{
		for (bool ascending : {true, false})
		{
			// Enough rows that an unstable sort reorders equal keys.
			std::vector<Texts> rows;
			for (int i = 0; i < 200; i++)
			{
				// The key repeats 0, 1, 2 while the second cell records the order of insertion, so
				// among equal keys that number must keep rising. This holds for descending order
				// as well, where simply reversing an ascending result would turn equal rows round.
				rows.push_back({std::to_string(i % 3), std::to_string(i)});
			}
			TabulatedData t = table_of({{"key", type}, {"added", Num}}, rows);
			t.order_by("key", ascending);

			Texts keys = t.column("key");
			Texts added = t.column("added");
			for (size_t r = 1; r < keys.size(); r++)
			{
				if (keys[r] == keys[r - 1])
				{
					// The insertion numbers are compared as integers, since as text "10" would
					// come before "9".
					ASSERT_LT(std::stoi(added[r - 1]), std::stoi(added[r]))
					<< "rows of key " << keys[r] << " swapped";
				}
			}
			// Unsorted rows have no equal neighbours and would pass the loop above; a leading "2"
			// in the descending case shows that the rows really moved.
			EXPECT_EQ(keys.front(), ascending ? "0" : "2");
		}
	}
}

TEST(TabulatedData, RefusesOrderingItCannotDo)
{
	TabulatedData t = table_of({{"a", Txt}}, {{"x"}, {"y"}});
	EXPECT_EQ(error_of([&] { t.order_by("b", true); }),
	          "The table has no column \"b\" to order its rows by");

	std::vector<Texts> rows = {{"x"}, {"y"}};
	// One key for two rows is refused before anything is moved, so the rows keep their order.
	EXPECT_EQ(error_of([&] { sort_by(rows, std::vector<float>{1}, true); }),
	          "Some unexpected size comparison in table ordering occurred.");
	EXPECT_EQ(rows, (std::vector<Texts>{{"x"}, {"y"}}));
}

TEST(TabulatedData, HidesColumnsAndMeasuresThem)
{
	// Two columns share the name "id", to show which calls take the first match and which act on
	// both.
	TabulatedData t = table_of({{"id", Txt}, {"p", Txt}, {"id", Num}},
	                           {{"1", "longer text", "7"}, {"22", "z", "8"}});
	EXPECT_FALSE(t.hasHidden());
	EXPECT_EQ(t.indexForHeader("id"), 0);
	EXPECT_EQ(t.indexForHeader("none"), -1);
	EXPECT_EQ(t.longestEntryLength("p"), 11u);
	EXPECT_EQ(t.longestEntryLength("none"), 0u);

	std::vector<size_t> widths;
	// A column is as wide as its longest cell or header: 2 for "22", 11 for "longer text", and 2
	// for the last column, where the header is longer than its cells. A limit of 0 means no limit,
	// while 4 below cuts only the 11.
	EXPECT_EQ(t.totalWidth(widths, 0), 2u + 11 + 2 + 9);
	EXPECT_EQ(widths, (std::vector<size_t>{2, 11, 2}));
	EXPECT_EQ(t.totalWidth(widths, 4), 2u + 4 + 2 + 9);

	// Hiding goes by name, so both "id" columns disappear, from the headers as well as from the
	// rows that entry returns.
	t.hide("id");
	EXPECT_TRUE(t.hasHidden());
	EXPECT_EQ(t.headers(false), (Texts{"p"}));
	EXPECT_EQ(t.headers(true), (Texts{"id", "p", "id"}));
	EXPECT_EQ(t.all_headers(), (Texts{"id", "p", "id"}));
	EXPECT_EQ(t.entry(1), (Texts{"z"}));

	// An unknown name and a negative count both leave the visible columns as they were.
	t.hide("none");
	t.hideAfterEntry(-1);
	EXPECT_EQ(t.headers(false), (Texts{"p"}));
	// The count replaces earlier hiding instead of adding to it: the first "id" comes back and "p"
	// goes.
	t.hideAfterEntry(1);
	EXPECT_EQ(t.headers(false), (Texts{"id"}));
	EXPECT_EQ(t.asCSV(), "id\n1\n22\n");
	t.hideAfterEntry(3);
	EXPECT_FALSE(t.hasHidden());
	// With no column left visible the CSV is wholly empty, without even line breaks for the two
	// rows.
	t.hideAfterEntry(0);
	EXPECT_EQ(t.asCSV(), "");
}

TEST(TabulatedData, PrintsItsVisibleColumnsAsAGrid)
{
	TabulatedData t = table_of({{"id", Txt}, {"p", Txt}, {"q", Txt}},
	                           {{"1", "x", "yy"}, {"22", "z", "w"}});
	t.hide("p");

	std::ostringstream out;
	out << t;
	// Cells are aligned to the right within their column, so "q" is padded to the width of "yy".
	// The hidden column leaves no gap, and the rulers are as long as the visible part.
	EXPECT_EQ(out.str(), "  ===========\n"
	                     "  | id |  q | \n"
	                     "  -----------\n"
	                     "  |  1 | yy | \n"
	                     "  | 22 |  w | \n"
	                     "  ===========\n");
}

TEST(TabulatedData, WritesCsvThatPythonReadsBackCellForCell)
{
	// The set-up installs it: a missing reader is a failure, not a skip.
	ASSERT_TRUE(python_csv_available()) << KELVO_PYTHON " cannot run";

	// The cells cover what can break a CSV line: commas, quotes, both kinds of line break, spaces
	// at either end, an empty cell and a lone quote.
	std::vector<Texts> rows = {
	    {"a, b", "say \"hi\"", "two\nlines"},
	    {" lead", "trail ", ""},
	    {"plain", "\"", "x,\"y\"\r\nz"},
	};
	TabulatedData t = table_of({{"first, name", Txt}, {"q\"", Txt},
	                            {"n", Txt}}, rows);

	// The header line is read back as the first record, and its names need the same quoting as the
	// cells.
	CsvCells expected = {{"first, name", "q\"", "n"}};
	expected.insert(expected.end(), rows.begin(), rows.end());
	EXPECT_EQ(python_csv_cells(t.asCSV()), expected) << t.asCSV();

	TabulatedData simple = table_of({{"a", Txt}, {"b", Txt}}, {{"x", "y"}});
	EXPECT_EQ(simple.asCSV(), "a,b\nx,y\n");

	t.hide("q\"");
	CsvCells narrowed = {{"first, name", "n"}};
	for (const Texts &r : rows)
	{
		narrowed.push_back({r[0], r[2]});
	}
	EXPECT_EQ(python_csv_cells(t.asCSV()), narrowed);
}

TEST(TabulatedData, JoinsAnotherTableOnAKeyColumn)
{
	TabulatedData mine = table_of({{"id", Txt}, {"p", Num}},
	                              {{"1", "10"}, {"2", "20"}, {"3", "30"}});
	TabulatedData theirs = table_of({{"q", Txt}, {"id", Txt}},
	                                {{"b", "2"}, {"a", "1"}, {"c", "2"},
	                                 {"unused", "9"}});

	testing::internal::CaptureStdout();
	TabulatedData joined = mine + std::make_pair(&theirs, std::string("id"));
	std::string printed = testing::internal::GetCapturedStdout();

	// The two indices are the key's column in the left table and in the right one; -1 further down
	// means the right table lacks it.
	EXPECT_EQ(printed, "Entry count: 3\nIndices: 0 1\n");
	EXPECT_EQ(joined.columns(),
	          (TabulatedData::HeaderTypes{{"id", Txt}, {"p", Num},
	                                      {"q", Txt}}));
	ASSERT_EQ(joined.rowCount(), 3u);
	// Key "2" occurs twice on the right and the first match, "b", wins. Key "3" has no partner and
	// gets an empty cell, and the right-hand row "9" is dropped, so the left table alone sets the
	// row count.
	EXPECT_EQ(joined.entry(0), (Texts{"1", "10", "a"}));
	EXPECT_EQ(joined.entry(1), (Texts{"2", "20", "b"}));
	EXPECT_EQ(joined.entry(2), (Texts{"3", "30", ""}));
	EXPECT_EQ(mine.rowCount(), 3u);
	EXPECT_EQ(mine.all_headers(), (Texts{"id", "p"}));

	// A key the other table lacks leaves its own columns empty.
	testing::internal::CaptureStdout();
	TabulatedData unkeyed = mine + std::make_pair(&theirs, std::string("p"));
	printed = testing::internal::GetCapturedStdout();
	EXPECT_EQ(printed, "Entry count: 3\nIndices: 1 -1\n");
	EXPECT_EQ(unkeyed.entry(0), (Texts{"1", "10", ""}));

	// One name of two types gives two columns.
	TabulatedData typed = table_of({{"p", Txt}, {"id", Txt}}, {{"t", "1"}});
	testing::internal::CaptureStdout();
	TabulatedData both = mine + std::make_pair(&typed, std::string("id"));
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(both.columns(),
	          (TabulatedData::HeaderTypes{{"id", Txt}, {"p", Txt},
	                                      {"p", Num}}));
	EXPECT_EQ(both.entry(0), (Texts{"1", "10", "10"}));

	const TabulatedData *none = nullptr;
	testing::internal::CaptureStdout();
	EXPECT_EQ(error_of([&] { mine + std::make_pair(none, std::string("id")); }),
	          "Other tabulated data table is null");
	testing::internal::GetCapturedStdout();
}

TEST(OpSet, DoesSetArithmetic)
{
	OpSet<int> a(std::set<int>{1, 2, 3});
	OpSet<int> b(std::set<int>{2});
	EXPECT_EQ((a - b).toVector(), (std::vector<int>{1, 3}));
	EXPECT_EQ((b - a).toVector(), (std::vector<int>{}));
	EXPECT_EQ((b + OpSet<int>(std::set<int>{5})).toVector(),
	          (std::vector<int>{2, 5}));

	OpSet<int> c = a;
	// Values already present and repeats within the list are added once, so only 7 is new.
	c += std::vector<int>{7, 1, 7};
	EXPECT_EQ(c.toVector(), (std::vector<int>{1, 2, 3, 7}));
	// Taking away 99, which the set does not hold, has no effect.
	c -= std::vector<int>{2, 99};
	EXPECT_EQ(c.toVector(), (std::vector<int>{1, 3, 7}));
	// The predicate tells which elements to keep, not which to drop.
	c.filter([](const int &i) { return i > 2; });
	EXPECT_EQ(c.toVector(), (std::vector<int>{3, 7}));
	c.filter([](const int &) { return false; });
	EXPECT_TRUE(c.empty());

	// Operand and target are the same set here, so removal must not be upset by the set shrinking
	// while it is read.
	a -= a;
	EXPECT_TRUE(a.empty());

	OpSet<std::pair<std::string, int>> pairs;
	pairs += std::vector<std::pair<std::string, int>>{{"b", 0}, {"a", 1},
	                                                  {"a", 0}};
	// Pairs come out ordered by text first and number second, whatever order they were added in.
	EXPECT_EQ(pairs.toVector(),
	          (std::vector<std::pair<std::string, int>>{{"a", 0}, {"a", 1},
	                                                    {"b", 0}}));
}
