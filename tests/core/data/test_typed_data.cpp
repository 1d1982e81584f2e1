/*
 * Checks numeric tables whose cells are plain numbers, angles or positions: how rows turn into
 * differences from their group's average, how these are scaled into comparable components, and how
 * it all is written as text. Rows are added first, then findDifferences or weightedDifferences
 * fills the averages, differences, normals and comparables that the tests read straight from the
 * table. Groups and the normalising switch are set before that call. Expected numbers are small
 * enough to work out by hand, and files go to temporary paths.
 */
#include "Column.h"
#include "core/data/Angular.h"
#include "core/data/DataFloat.h"
#include "core/data/Posular.h"
#include "core/data/TypedData.h"
#include "core/utils/ClusterSVD.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{

// Stands for an unknown value in the tables below.
const float NaN = std::numeric_limits<float>::quiet_NaN();

// V has to be named by the caller, since it cannot be deduced from nested braces. Rows are named
// from 1, so index 0 is "m1_A" and index 2 is "m3_A".
template <class V>
TypedData<V, Column> table_of(std::vector<Column> headers,
                              std::vector<std::vector<V>> rows)
{
	TypedData<V, Column> t(headers.size());
	t.addHeaders(headers);
	for (size_t i = 0; i < rows.size(); i++)
	{
		t.addArray("m" + std::to_string(i + 1) + "_A", rows[i]);
	}
	return t;
}

std::string temp_path(const std::string &name)
{
	// The process number keeps test processes running side by side from overwriting each other's
	// files.
	return ::testing::TempDir() + "/" + std::to_string(getpid()) + "_" + name;
}

std::string contents(const std::string &path)
{
	std::ifstream f(path);
	std::stringstream ss;
	ss << f.rdbuf();
	return ss.str();
}

template <class V>
std::string written(TypedData<V, Column> &t, const std::string &name)
{
	std::string path = temp_path(name);
	t.write(path);
	std::string text = contents(path);
	std::remove(path.c_str());
	return text;
}

// Fields of one CSV line, honouring quotes.
std::vector<std::string> split_fields(const std::string &line)
{
	// Starting with one empty field means a line with n separating commas gives n + 1 fields, so a
	// trailing comma counts as a last, empty one.
	std::vector<std::string> fields(1);
	bool quoted = false;
	for (size_t i = 0; i < line.size(); i++)
	{
		char c = line[i];
		// This has to be tested before the single quote: otherwise a doubled quote would close and
		// reopen the field and its character would be lost.
		if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"')
		{
			fields.back() += '"';
			i++;
		}
		else if (c == '"')
		{
			quoted = !quoted;
		}
		else if (c == ',' && !quoted)
		{
			fields.push_back("");
		}
		else
		{
			fields.back() += c;
		}
	}
	return fields;
}

// Hands back the text of a runtime_error for comparison; other exception types are left to fail
// the test.
std::string message_of(const std::function<void()> &f)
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

} // namespace

TEST(TypedData, RefusesBadHeadersRowsAndWeightsWithTheirSentences)
{
	TypedData<DataFloat, Column> t(7);
	t.addHeaders({"a", "b", "c"});
	// Headers may arrive in batches, 3 and then 4, as long as the total stays within the 7
	// columns.
	t.addHeaders({"d", "e", "f", "g"});
	EXPECT_EQ(t.headerCount(), 7u);

	// All cases act on the same table, so a refused call that still changed it would show in the
	// counts after the loop.
	struct Case
	{
		const char *what;
		std::function<void()> act;
		std::string message;
	} cases[] = {
	    {"one header too many", [&] { t.addHeaders({"h"}); },
	     "Too many headers for TypedData"},
	    {"five values for seven columns",
	     [&] { t.addArray("x", std::vector<DataFloat>(5, 1.f)); },
	     "5 length does not match required length 7!"},
	    {"eight values for seven columns",
	     [&] { t.addArray("x", std::vector<DataFloat>(8, 1.f)); },
	     "8 length does not match required length 7!"},
	    {"weights for a table without rows",
	     [&] { t.weightedDifferences({1.f}); },
	     "Weights for data group do not match number of data points"},
	};

	for (const Case &c : cases)
	{
		EXPECT_EQ(message_of(c.act), c.message) << c.what;
	}
	EXPECT_EQ(t.headerCount(), 7u);
	EXPECT_EQ(t.vectorCount(), 0u);
}

TEST(TypedData, AveragesPerGroupSkipMissingValuesAndUnknownDifferencesAreZero)
{
	auto t = table_of<DataFloat>({"a", "b", "c"}, {{1, NaN, 5},
	                                               {3, NaN, 5},
	                                               {10, 4, NaN}});
	// lastGroup is the highest group index, not a count: 1 means two groups, and groups holds one
	// index per row.
	t.lastGroup = 1;
	t.groups = {0, 0, 1};
	std::vector<DataFloat> change = t.weightedDifferences({1, 2, 3});

	ASSERT_EQ(t.averages.size(), 2u);
	EXPECT_FLOAT_EQ(t.averages[0][0], 2);
	// No row of group 0 has a known value in column b, so its average stays unknown rather than
	// becoming 0.
	EXPECT_FALSE(std::isfinite(t.averages[0][1]));
	EXPECT_FLOAT_EQ(t.averages[0][2], 5);
	EXPECT_FLOAT_EQ(t.averages[1][0], 10);
	EXPECT_FLOAT_EQ(t.averages[1][1], 4);
	EXPECT_FALSE(std::isfinite(t.averages[1][2]));

	// Each value is taken against its own group's average: 1 - 2 = -1 and 3 - 2 = 1. The third row
	// is alone in its group and so differs by 0, as does anything unknown.
	std::vector<std::vector<float>> differences = {{-1, 0, 0},
	                                               {1, 0, 0},
	                                               {0, 0, 0}};
	for (size_t r = 0; r < 3; r++)
	{
		for (size_t j = 0; j < 3; j++)
		{
			EXPECT_FLOAT_EQ(t.entries[r].differences[j], differences[r][j])
			    << "row " << r << " column " << j;
		}
	}
	// Between the first two rows the earlier is taken from the later, 3 - 1 = 2.
	EXPECT_FLOAT_EQ(t.difference(0, 1, 0), 2);

	// -1·1 + 1·2 + 0·3 in the first column; nothing known in the others.
	EXPECT_FLOAT_EQ(change[0], 1);
	EXPECT_FLOAT_EQ(change[1], 0);
	EXPECT_FLOAT_EQ(change[2], 0);

	// Column a: deviations -1, 1, 0 give √2; b and c have no spread.
	ASSERT_EQ(t.normals.size(), 3u);
	EXPECT_FLOAT_EQ(t.normals[0], std::sqrt(2.f));
	EXPECT_EQ(t.normals[1], 0);
	EXPECT_EQ(t.normals[2], 0);
	// A comparable is the difference divided by its column's normal. Where the normal is 0 the
	// result is set to 0, as 0 / 0 would bring NaN into later sums.
	EXPECT_FLOAT_EQ(t.comparables[0][0], -1 / std::sqrt(2.f));
	EXPECT_EQ(t.comparables[0][1], 0);
	EXPECT_EQ(t.comparables[2][2], 0);
}

TEST(TypedData, RowAddedAfterDifferencesIsComparedWithFreshAverages)
{
	auto grown = table_of<DataFloat>({"a", "b"}, {{0, 1}, {2, 1}});
	grown.findDifferences();
	EXPECT_FLOAT_EQ(grown.averages[0][0], 1);
	grown.addArray("late", {10, 7});
	// The averages must be worked out anew over all three rows: (0 + 2 + 10) / 3 = 4 and (1 + 1 +
	// 7) / 3 = 3. Keeping the old average of 1 would give the late row a difference of 9 instead
	// of 6.
	grown.findDifferences();

	auto whole = table_of<DataFloat>({"a", "b"}, {{0, 1}, {2, 1}, {10, 7}});
	whole.findDifferences();

	EXPECT_FLOAT_EQ(grown.averages[0][0], 4);
	EXPECT_FLOAT_EQ(grown.averages[0][1], 3);
	EXPECT_FLOAT_EQ(grown.entries[2].differences[0], 6);
	EXPECT_FLOAT_EQ(grown.entries[0].differences[0], -4);
	// The comparables of the first run are replaced, not added to, so there are 3 rows and not 5.
	ASSERT_EQ(grown.comparables.size(), 3u);
	for (size_t r = 0; r < 3; r++)
	{
		EXPECT_EQ(grown.comparables[r], whole.comparables[r]) << "row " << r;
	}
	EXPECT_EQ(grown.normals, whole.normals);
}

TEST(TypedData, ColumnsWithoutSpreadGiveZeroComparables)
{
	// A lone row is its own average, so each deviation and each normal is 0.
	auto single = table_of<DataFloat>({"a", "b"}, {{3, -8}});
	single.findDifferences();
	EXPECT_EQ(single.normals, std::vector<float>({0, 0}));
	EXPECT_EQ(single.comparables[0], std::vector<float>({0, 0}));

	auto constant = table_of<Angular>({"still", "moves"},
	                                  {{7, 10}, {7, 50}, {7, 90}});
	constant.findDifferences();
	// An angle column gives two comparable components, so two columns have four normals, with the
	// pair of "still" first.
	ASSERT_EQ(constant.normals.size(), 4u);
	EXPECT_EQ(constant.normals[0], 0);
	EXPECT_EQ(constant.normals[1], 0);
	// Angle deviations -40, 0, 40 degrees.
	EXPECT_FLOAT_EQ(constant.normals[2], std::sqrt(3200.f));
	for (const std::vector<float> &c : constant.comparables)
	{
		EXPECT_EQ(c[0], 0);
		EXPECT_EQ(c[1], 0);
	}
}

TEST(TypedData, TablesNotNormalisedOnlyLoseUnknownNumbers)
{
	auto t = table_of<DataFloat>({"a", "b"}, {{20, NaN}, {40, 5}});
	// Needs to be set before the differences are found. The normals then become 1, and the
	// differences from the average of 30 pass through as -10 and 10.
	t.normaliseColumns = false;
	t.findDifferences();
	EXPECT_EQ(t.normals, std::vector<float>({1, 1}));
	EXPECT_EQ(t.comparables[0], std::vector<float>({-10, 0}));
	EXPECT_EQ(t.comparables[1], std::vector<float>({10, 0}));
}

TEST(TypedData, AngleDifferencesBecomeCosineAndSineCosine)
{
	// The first component is the sine of the angle and the second is minus sine times cosine. For
	// 135 degrees that is 0.7071 and -(0.7071 × -0.7071) = 0.5; 0 and 180 degrees both give the
	// pair 0, 0.
	struct Case
	{
		float degrees;
		float first;
		float second;
	} cases[] = {
	    {90, 1, 0},       {-90, -1, 0},          {0, 0, 0},
	    {180, 0, 0},      {45, 0.70710677f, -0.5f},
	    {135, 0.70710677f, 0.5f},
	};

	TypedData<Angular, Column> t(1);
	for (const Case &c : cases)
	{
		std::vector<float> out;
		t.convertToComparable({Angular(c.degrees)}, out);
		ASSERT_EQ(out.size(), 2u);
		// Half a turn in radians is not exact in floating point, so its sine is only close to 0
		// and a small tolerance is needed.
		EXPECT_NEAR(out[0], c.first, 1e-7) << c.degrees;
		EXPECT_NEAR(out[1], c.second, 1e-7) << c.degrees;
	}

	std::vector<float> out;
	// An unknown angle still fills both components, with zeros, so the vector keeps its length.
	t.convertToComparable({Angular(NaN)}, out);
	EXPECT_EQ(out, std::vector<float>({0, 0}));
}

TEST(TypedData, AnglesLoseTheirSingleAtomFlagInTables)
{
	Angular flagged(30);
	flagged.single = true;
	// Both rows carry the flag, so a cleared average cannot come from mixing flagged and unflagged
	// angles.
	auto t = table_of<Angular>({"a"}, {{flagged}, {flagged}});
	t.findDifferences();
	EXPECT_FALSE(t.entries[0].values[0].single);
	EXPECT_FALSE(t.averages[0][0].single);
	EXPECT_FALSE(t.entries[1].differences[0].single);
}

TEST(TypedData, PositionWithUnknownXIsLeftOutWhole)
{
	// The first position has usable y and z, yet these must not count once x is unknown: the
	// average (2, 3, 4) comes from the other two rows alone.
	auto t = table_of<Posular>({"p1:CA"}, {{Posular(NaN, 1, 1)},
	                                       {Posular(1, 2, 3)},
	                                       {Posular(3, 4, 5)}});
	// The weight of 100 falls on the unknown position, whose difference is zero, so the sum is
	// -1·1 + 1·2 = 1 in each component.
	std::vector<Posular> change = t.weightedDifferences({100, 1, 2});

	EXPECT_EQ(t.averages[0][0], Posular(2, 3, 4));
	EXPECT_EQ(t.entries[0].differences[0], Posular(0, 0, 0));
	EXPECT_EQ(t.entries[1].differences[0], Posular(-1, -1, -1));
	EXPECT_EQ(change[0], Posular(1, 1, 1));

	// Lengths 0, √3, √3 deviate by √2 in all, once per component.
	ASSERT_EQ(t.normals.size(), 3u);
	// The mean length is 2/√3, so the squared deviations are 4/3, 1/3 and 1/3, which add up to 2.
	for (float n : t.normals)
	{
		EXPECT_FLOAT_EQ(n, std::sqrt(2.f));
	}
	EXPECT_FLOAT_EQ(t.comparables[1][2], -1 / std::sqrt(2.f));
}

TEST(TypedData, WritesEveryKindAsCsvWithPositionsQuoted)
{
	// Angles are written with six decimals, while plain numbers below get six significant digits
	// and an exponent where needed, so 123456789 becomes 1.23457e+08.
	auto angles = table_of<Angular>({"t12:C-N-CA-C", "t13:N-CA-C-N"},
	                                {{63, -120.5f}});
	EXPECT_EQ(written(angles, "angles.csv"),
	          ",t12:C-N-CA-C,t13:N-CA-C-N,\n"
	          "m1_A,63.000000,-120.500000,\n");

	auto bfactors = table_of<DataFloat>({"p12:CA", "p12:CB"},
	                                    {{12.5f, NaN}, {1e-7f, 123456789.f}});
	EXPECT_EQ(written(bfactors, "bfactors.csv"),
	          ",p12:CA,p12:CB,\n"
	          "m1_A,12.5,nan,\n"
	          "m2_A,1e-07,1.23457e+08,\n");

	auto positions = table_of<Posular>({"p12:CA", "p12:CB"},
	                                   {{Posular(1, -2.5f, 0),
	                                     Posular(4, 5, 6)}});
	std::string text = written(positions, "positions.csv");
	EXPECT_EQ(text, ",p12:CA,p12:CB,\n"
	                "m1_A,\"(vec3(1.000000, -2.500000, 0.000000))\","
	                "\"(vec3(4.000000, 5.000000, 6.000000))\",\n");

	// Unquoted, the commas inside a position would split it into three fields and push the values
	// out from under their headers.
	std::istringstream lines(text);
	std::string heading, row;
	std::getline(lines, heading);
	std::getline(lines, row);
	std::vector<std::string> fields = split_fields(row);
	EXPECT_EQ(fields.size(), split_fields(heading).size());
	// The four fields are the row name, two positions and the empty one after the closing comma.
	ASSERT_EQ(fields.size(), 4u);
	EXPECT_EQ(fields[1], "(vec3(1.000000, -2.500000, 0.000000))");

	// A table without rows still writes its header line.
	auto empty = table_of<DataFloat>({"a", "b"}, {});
	EXPECT_EQ(written(empty, "empty.csv"), ",a,b,\n");
}

// The tables' number texts are printf's "%f" and "%g" digit for digit, on
// ties, tiny and huge numbers, signed zero and the non-finite ones too.
TEST(TypedData, NumberTextsAreThoseOfPrintf)
{
	std::vector<double> values = {0, -0.0, 0.5, 2.5e-7, 5e-7, 1.5e-6,
	                              0.0000125, 123.4565, -120.5, 1e-7,
	                              123456789, 9.9999995, 1e21, -3.4e38,
	                              std::numeric_limits<double>::max(),
	                              std::numeric_limits<double>::denorm_min(),
	                              NaN, -NaN, INFINITY, -INFINITY};
	// Halfway cases at the sixth decimal round to even.
	for (double tie : {1 / 128.0, 3 / 128.0, 5 / 128.0, 1 + 1 / 128.0,
	                   179 + 7 / 128.0, 1 / 2048.0, 3 / 1048576.0})
	{
		values.push_back(tie);
		values.push_back(-tie);
	}
	// A fixed seed repeats the same values on each run, so a failure can be reproduced.
	std::mt19937 gen(3);
	std::uniform_real_distribution<double> exponent(-12, 12);
	std::uniform_real_distribution<double> mantissa(-10, 10);
	std::uniform_real_distribution<float> angle(-360, 360);
	for (int i = 0; i < 2000; i++)
	{
		// Rounding to float first gives doubles with other digits than those drawn directly, so
		// both kinds are tried.
		values.push_back((float)(mantissa(gen) * std::pow(10, exponent(gen))));
		values.push_back(mantissa(gen) * std::pow(10, exponent(gen)));
		values.push_back(angle(gen));
	}
	for (double v : values)
	{
		// The largest double has 309 digits before the point under "%f", so 64 characters would
		// cut it short.
		char f[400], g[64];
		std::snprintf(f, sizeof(f), "%f", v);
		std::snprintf(g, sizeof(g), "%g", v);
		ASSERT_EQ(fixed_text(v), f) << g;
		std::string record = "x,";
		// Appending must leave the text already in the record in place.
		fixed_append(record, v);
		ASSERT_EQ(record, std::string("x,") + f) << g;
		ASSERT_EQ(general_text(v), g) << f;
	}
}

// A field is quoted only when a reader would otherwise split or trim it,
// and reads back as it was written.
TEST(TypedData, FieldsAreQuotedOnlyWhenTheyMustBe)
{
	struct Case
	{
		std::string text, written;
	};
	// Minus signs, points and colons need no quotes. Commas, quotes, line breaks and blanks at
	// either end do, and a quote inside the field is doubled.
	const Case cases[] = {
		{"", ""},
		{"-120.500000", "-120.500000"},
		{"t4:CA-N-C-CA", "t4:CA-N-C-CA"},
		{"a,b", "\"a,b\""},
		{"say \"hi\"", "\"say \"\"hi\"\"\""},
		{" lead", "\" lead\""},
		{"trail\t", "\"trail\t\""},
		{"two\nlines", "\"two\nlines\""},
		{"cr\r", "\"cr\r\""},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(csv_quote(c.text), c.written) << c.text;
		std::string record = "name,";
		csv_append(record, c.text);
		EXPECT_EQ(record, "name," + c.written);
		std::vector<CsvField> fields = csv_fields(record);
		// The comma within "a,b" must not count as a separator, so each record has just two
		// fields.
		ASSERT_EQ(fields.size(), 2u) << record;
		EXPECT_EQ(fields[1].text, c.text) << record;
	}
}

TEST(TypedData, FileThatCannotBeWrittenIsReported)
{
	auto t = table_of<DataFloat>({"a"}, {{1}});
	// The folder is never created, so opening the file fails before any text is produced.
	std::string missingFolder = temp_path("no-such-folder") + "/table.csv";
	EXPECT_EQ(message_of([&] { t.write(missingFolder); }),
	          "Could not open " + missingFolder + " to write the data table");

	// This Linux device opens normally but refuses what is written to it as if the disk were full.
	// A check made only on opening would miss that failure; systems without the device skip the
	// case.
	if (access("/dev/full", W_OK) == 0)
	{
		EXPECT_EQ(message_of([&] { t.write("/dev/full"); }),
		          "Could not write the data table to /dev/full");
	}
}

TEST(TypedData, AxisLinesNameEachHeaderWithItsValue)
{
	std::ostringstream angles, positions, numbers;
	TypedData<Angular, Column> a(2);
	a.addHeaders({"t1:C-N-CA-C", "t2:C-N-CA-C"});
	a.arrayToCSV({0.25f, NaN}, angles);
	EXPECT_EQ(angles.str(), "t1:C-N-CA-C, 0.250000\nt2:C-N-CA-C, nan\n");

	TypedData<Posular, Column> p(1);
	p.addHeaders({"p12:CA"});
	p.arrayToCSV({Posular(0.5f, -1.25f, 3)}, positions);
	EXPECT_EQ(positions.str(), "p12:CA, 0.5, -1.25, 3\n");

	// Here a plain number gets six decimals, whereas the table file writes the same 12.5 as
	// "12.5".
	TypedData<DataFloat, Column> n(1);
	n.addHeaders({"p12:CA"});
	n.arrayToCSV({12.5f}, numbers);
	EXPECT_EQ(numbers.str(), "p12:CA, 12.500000\n");
}

TEST(TypedData, AxisOfAClusterReadsAsTheColumnThatMoves)
{
	// Rows spread along "moves" alone; "still" never changes.
	std::vector<std::vector<DataFloat>> rows;
	for (int i = 0; i < 8; i++)
	{
		// The values run -3, -2, 1, -1, -1, 1, -2, -3, which gives the first column spread while
		// the second stays at 2.
		rows.push_back({float(i * i % 7) - 3.f, 2.f});
	}
	auto t = table_of<DataFloat>({"moves", "still"}, rows);
	Data *data = &t;
	ClusterSVD cluster(data);
	cluster.cluster();

	std::ostringstream out;
	t.rawVectorToCSV(&cluster, 0, out);
	std::istringstream lines(out.str());
	std::string moves, still;
	std::getline(lines, moves);
	std::getline(lines, still);
	// A column without spread has no share in the axis, and its zero must print without a minus
	// sign.
	EXPECT_EQ(still, "still, 0.000000");
	ASSERT_EQ(moves.rfind("moves, ", 0), 0u) << moves;
	// The direction of such an axis is arbitrary, so only the size is checked. Index 7 is just
	// past "moves, ".
	EXPECT_GT(std::fabs(std::stof(moves.substr(7))), 0.1f) << moves;
}

TEST(TypedData, KeepingAndRemovingRowsForgetsGroupsAndAverages)
{
	auto t = table_of<DataFloat>({"a"}, {{1}, {2}, {6}});
	t.lastGroup = 1;
	t.groups = {0, 1, 1};
	t.findDifferences();
	EXPECT_FLOAT_EQ(t.averages[1][0], 4);

	auto cut = t;
	// The list gives the new rows in order and may repeat an index, so the third row appears
	// twice.
	cut.cutVectorsToIndexList({2, 2});
	ASSERT_EQ(cut.vectorCount(), 2u);
	EXPECT_EQ(cut.entries[0].name, "m3_A");
	EXPECT_EQ(cut.entries[1].name, "m3_A");
	// Old group indices no longer fit the rows that are left, so grouping falls back to a single
	// group.
	EXPECT_EQ(cut.lastGroup, 0);
	EXPECT_TRUE(cut.averages.empty());

	auto none = t;
	none.cutVectorsToIndexList({});
	EXPECT_EQ(none.vectorCount(), 0u);
	// Finding differences in a table without rows must give empty results, not fail.
	none.findDifferences();
	EXPECT_TRUE(none.comparables.empty());

	// Removing the first row leaves 2 and 6. With the groups cleared they share one average, 4,
	// and the first of them differs by -2.
	t.purge(0);
	EXPECT_EQ(t.lastGroup, 0);
	EXPECT_TRUE(t.groups.empty());
	t.findDifferences();
	ASSERT_EQ(t.averages.size(), 1u);
	EXPECT_FLOAT_EQ(t.averages[0][0], 4);
	EXPECT_FLOAT_EQ(t.entries[0].differences[0], -2);
}
