/*
 * Checks a table of key and value rows that can be looked up by instance, model or file name. Each
 * cell is a text that may also count as a number, which decides how cells are compared. Adding a
 * row with true as second argument merges it with what is held for the same identity, while false
 * refuses a clash. The later tests follow the rows through CSV output, copying, restoring and
 * conversion to typed tables; stdout is captured around most conversions because they print as
 * they go.
 */
#include "core/data/Metadata.h"
#include "core/data/TabulatedData.h"
#include "python_csv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// Each text goes through Value, so number detection applies to rows made here too.
KeyValues row(std::initializer_list<std::pair<const char *, const char *>> cells)
{
	KeyValues kv;
	for (const auto &c : cells)
	{
		kv[c.first] = Value(c.second);
	}
	return kv;
}

std::string metadata_error(const std::function<void()> &f)
{
	try
	{
		f();
	}
	catch (const std::runtime_error &e)
	{
		return e.what();
	}
	// Not an empty text, so that a missing exception cannot be taken for one without a message.
	return "(nothing thrown)";
}

std::vector<std::string> texts_of(const TabulatedData &t, size_t r)
{
	std::vector<std::string> all;
	for (size_t i = 0; i < t.columns().size(); i++)
	{
		all.push_back(t.entry(r)[i]);
	}
	return all;
}
}

TEST(Value, ReadsNumbersOnlyWhenTheWholeTextIsOne)
{
	const float nan = NAN;
	struct Case
	{
		const char *text;
		bool isNumber;
		float number;
	} cases[] = {
	    {"", true, 0},        {"12", true, 12},     {" 12", true, 12},
	    {"12 ", false, 12},   {"3.5 ", false, 3.5}, {"12 A", false, 12},
	    {"1e3", true, 1000},  {"0x10", true, 16},   {"-2.25", true, -2.25},
	    {"abc", false, 0},    {"1,5", false, 1},    {"nan", true, nan},
	    {"  ", false, 0},
	};

	// A leading blank is accepted, a trailing one is not. When something follows a number, the
	// cell is no number but keeps the part that could be read, as "12 A" keeps 12. An empty text
	// counts as the number 0, while two blanks count as a text.
	for (const Case &c : cases)
	{
		Value v(c.text);
		EXPECT_EQ(v.text, c.text);
		EXPECT_EQ(v.isNumber, c.isNumber) << "\"" << c.text << "\"";
		if (std::isnan(c.number))
		{
			EXPECT_TRUE(std::isnan(v.number)) << c.text;
		}
		else
		{
			EXPECT_FLOAT_EQ(v.number, c.number) << "\"" << c.text << "\"";
		}
	}

	EXPECT_TRUE(std::isinf(Value("inf").number));
	EXPECT_EQ(Value(1.5f).text, "1.500000");
	EXPECT_EQ(Value(2.5f).text, "2.500000");
	EXPECT_TRUE(Value(2.5f).isNumber);

	Value restored;
	restored.text = "7.25";
	restored.isNumber = false;
	// Setting the text alone leaves flag and number behind; housekeeping works both out again,
	// here 7.25 as a number.
	restored.housekeeping();
	EXPECT_TRUE(restored.isNumber);
	EXPECT_FLOAT_EQ(restored.number, 7.25f);
}

TEST(Value, ComparesAsTheLeftCellSays)
{
	struct Case
	{
		const char *left, *right;
		bool equal;
	} cases[] = {
	    {"2.0", "2.0000001", true}, {"2.0", "2.1", false},
	    {"abc", "abc", true},       {"abc", "ABC", false},
	    {"2", "2 kg", true},        // only the left flag decides
	    {"2 kg", "2", false},       {"nan", "nan", false},
	};

	// With a number on the left, the numbers are compared, so "2" equals "2 kg", whose readable
	// part is 2. Turned round, the left is a text and the texts differ. Two "nan" cells are
	// numbers and therefore unequal.
	for (const Case &c : cases)
	{
		EXPECT_EQ(Value(c.left) == Value(c.right), c.equal)
		<< c.left << " vs " << c.right;
	}
}

TEST(Metadata, MergingKeepsHeldValuesAndRefusingLeavesTheTableAlone)
{
	Metadata merged;
	merged.addKeyValues(row({{"filename", "a.pdb"}, {"x", "1"}}), true);
	merged.addKeyValues(row({{"filename", "a.pdb"}, {"x", "2"}, {"y", "3"}}),
	                    true);
	// Both rows stay listed, but the second one is stored merged: x keeps the held 1 and y is new.
	// The lookup then points at that newest row.
	ASSERT_EQ(merged.rows().size(), 2u);
	EXPECT_EQ(merged.rows().back().at("x").text, "1");
	EXPECT_EQ(merged.rows().back().at("y").text, "3");
	EXPECT_EQ(merged.values("", "a.pdb"), &merged.rows().back());

	Metadata strict;
	strict.addKeyValues(row({{"filename", "a.pdb"}, {"x", "1"}}), false);
	// The clash over x has to be found before anything is stored, or y would remain among the
	// keys.
	EXPECT_EQ(metadata_error([&] {
		strict.addKeyValues(row({{"filename", "a.pdb"}, {"x", "2"},
		                         {"y", "3"}}), false);
	}), "Conflicting data for key a.pdb");
	EXPECT_EQ(strict.rows().size(), 1u);
	EXPECT_EQ(strict.keys(), (std::set<std::string>{"filename", "x"}));
	EXPECT_EQ(strict.values("", "a.pdb")->at("x").text, "1");

	// An equal row is no clash, and both copies stay listed.
	strict.addKeyValues(row({{"filename", "a.pdb"}, {"x", "1.0000001"}}),
	                    false);
	EXPECT_EQ(strict.rows().size(), 2u);

	// Merging a table in: the rows already held win on a clash.
	Metadata incoming;
	incoming.addKeyValues(row({{"filename", "a.pdb"}, {"x", "9"},
	                           {"z", "new"}}), true);
	incoming.addKeyValues(row({{"filename", "b.pdb"}, {"x", "4"}}), true);
	// Two rows on each side make four. The held x of 1 beats the incoming 9, z is taken over, and
	// b.pdb is new.
	merged += incoming;
	EXPECT_EQ(merged.rows().size(), 4u);
	EXPECT_EQ(merged.values("", "a.pdb")->at("x").text, "1");
	EXPECT_EQ(merged.values("", "a.pdb")->at("z").text, "new");
	EXPECT_EQ(merged.values("", "b.pdb")->at("x").text, "4");
}

TEST(Metadata, FindsRowsByInstanceModelAndFileName)
{
	Metadata m;
	m.addKeyValues(row({{"filename", "a.pdb"}, {"res", "1.8"}}), true);
	m.addKeyValues(row({{"model", "m1"}, {"filename", "b.pdb"},
	                    {"res", "2.0"}}), true);
	m.addKeyValues(row({{"instance", "A"}, {"molecule", "B"},
	                    {"model", "m2"}, {"rmsd", "0.5"}}), true);
	m.addKeyValues(row({{"note", "no identity"}}), true);

	EXPECT_EQ(m.values("", "a.pdb")->at("res").text, "1.8");
	// The model is tried before the file name, so m1 gives the row with 2.0 although a.pdb has its
	// own; an unknown model falls back to the file.
	EXPECT_EQ(m.values("m1", "a.pdb")->at("res").text, "2.0");
	EXPECT_EQ(m.values("absent", "a.pdb")->at("res").text, "1.8");
	// Empty ids match nothing, not even the row without identity.
	EXPECT_EQ(m.values("", ""), nullptr);
	EXPECT_EQ(m.values("", "none.pdb"), nullptr);

	// "molecule" wins over "instance".
	EXPECT_EQ(m.valuesForInstance("A"), nullptr);
	ASSERT_NE(m.valuesForInstance("B"), nullptr);
	EXPECT_EQ(m.instanceModels().at("B"), "m2");
	EXPECT_EQ(m.instanceModels().count("A"), 0u);

	// An instance's row over its model's.
	m.addKeyValues(row({{"molecule", "m1_A"}, {"res", "3.0"},
	                    {"chain", "A"}}), true);
	// The instance's 3.0 hides the 2.0 of its model, while the model key comes along from the
	// model's row.
	KeyValues over = m.rowForInstance("m1_A", "m1", "b.pdb");
	EXPECT_EQ(over.at("res").text, "3.0");
	EXPECT_EQ(over.at("chain").text, "A");
	EXPECT_EQ(over.at("model").text, "m1");
	EXPECT_EQ(m.rowForModel("", "b.pdb").at("res").text, "2.0");
	EXPECT_TRUE(m.rowForModel("", "").empty());

	// The row of m1_A names no model, so the link is set by hand.
	m.setModelIdForInstanceId("m1_A", "m1");
	EXPECT_EQ(m.instanceModels().at("m1_A"), "m1");
}

TEST(Metadata, WritesOneCsvLinePerInstanceBorrowingFromItsModel)
{
	Metadata m;
	KeyValues instance = row({{"molecule", "m1_A"}, {"model", "m1"},
	                          {"rmsd", "0.4"}});
	m.addKeyValues(instance, true);
	m.addKeyValues(instance, true);
	m.addKeyValues(row({{"model", "m1"}, {"res", "1.8"}}), true);
	m.addKeyValues(row({{"molecule", "X"}, {"a", "1"}}), true);
	m.addKeyValues(row({{"molecule", "Y"}, {"b", "2"}}), true);
	EXPECT_EQ(m.rows().size(), 5u);

	testing::internal::CaptureStdout();
	std::string csv = m.asCSV();
	std::string printed = testing::internal::GetCapturedStdout();

	// The model's row, merged with the instance's, is filed under the
	// empty instance id and comes first; m1_A takes res from its model; X
	// and Y have no model and borrow from nobody, not from each other.
	EXPECT_EQ(csv, "a,b,model,molecule,res,rmsd,\n"
	               ",,m1,m1_A,1.8,0.4,\n"
	               "1,,,X,,,\n"
	               ",2,,Y,,,\n"
	               ",,m1,m1_A,1.8,0.4,\n");
	std::string zero = "kv 0, model_kv 0\n";
	std::string missing = "kv 0, model_kv missing\n";
	// One line is printed per empty cell. Both m1_A lines lack a and b, which gives 2 each; X and
	// Y lack 4 cells each and have no model. Together 2 + 4 + 4 + 2 = 12.
	EXPECT_EQ(printed, zero + zero + missing + missing + missing + missing
	                   + missing + missing + missing + missing + zero + zero);

	m.purgeKey("rmsd");
	testing::internal::CaptureStdout();
	csv = m.asCSV();
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(csv.substr(0, csv.find('\n')), "a,b,model,molecule,res,");
	EXPECT_EQ(m.keys().count("rmsd"), 0u);
	for (const KeyValues &r : m.rows())
	{
		EXPECT_EQ(r.count("rmsd"), 0u);
	}

	Metadata empty;
	EXPECT_EQ(empty.asCSV(), "\n");
}

TEST(Metadata, CsvOfAwkwardTextsReadsBackInPython)
{
	// The set-up installs it: a missing reader is a failure, not a skip.
	ASSERT_TRUE(python_csv_available()) << KELVO_PYTHON " cannot run";

	// The cells hold what CSV has to quote or keep: commas, double quotes, a line break, outer
	// blanks and letters beyond ASCII. One key has a comma itself.
	Metadata m;
	m.addKeyValues(row({{"molecule", "1abc_A"}, {"note", "bound, then freed"},
	                    {"quote", "the \"open\" form"},
	                    {"lines", "first\nsecond"}, {"blank", " padded "}}),
	               true);
	m.addKeyValues(row({{"molecule", "2xyz_B"}, {"note", "plain"},
	                    {"odd, key", "\"\""}, {"lines", "ÅÖ é"}}), true);

	testing::internal::CaptureStdout();
	std::string csv = m.asCSV();
	testing::internal::GetCapturedStdout();

	// Every line ends in a comma, so Python sees one empty cell more.
	CsvCells expected = {
	    {"blank", "lines", "molecule", "note", "odd, key", "quote", ""},
	    {" padded ", "first\nsecond", "1abc_A", "bound, then freed", "",
	     "the \"open\" form", ""},
	    {"", "ÅÖ é", "2xyz_B", "plain", "\"\"", "", ""},
	};
	EXPECT_EQ(python_csv_cells(csv), expected) << csv;
}

TEST(Metadata, CopiesIndexTheirOwnRows)
{
	// Held by pointer so that it can be destroyed before the copies are used; an index still
	// pointing at its rows would then dangle.
	std::unique_ptr<Metadata> original(new Metadata);
	original->addKeyValues(row({{"filename", "a.pdb"}, {"x", "1"}}), true);
	original->addKeyValues(row({{"molecule", "a_A"}, {"model", "a"}}), true);
	original->ruler().addRule(Rule(Rule::VaryColour));
	original->setSource("t.csv");

	Metadata copy(*original);
	Metadata assigned;
	assigned = *original;
	original.reset();

	for (Metadata *m : {&copy, &assigned})
	{
		const KeyValues *file = m->values("", "a.pdb");
		ASSERT_NE(file, nullptr);
		// Compares addresses, not contents: the index must lead to the copy's own row.
		EXPECT_EQ(file, &m->rows().front());
		EXPECT_EQ(m->valuesForInstance("a_A"), &m->rows().back());
		EXPECT_EQ(m->source(), "t.csv");
		EXPECT_EQ(m->ruler().rules().size(), 1u);
		EXPECT_EQ(metadata_error([m] {
			m->addKeyValues(row({{"filename", "a.pdb"}, {"x", "2"}}), false);
		}), "Conflicting data for key a.pdb");
	}
}

TEST(Metadata, HousekeepingRebuildsIndexesOfRestoredRows)
{
	Metadata m;
	m.replaceRows({row({{"filename", "a.pdb"}, {"x", "1"}}),
	               row({{"filename", "a.pdb"}, {"x", "2"}}),
	               row({{"model", "m"}, {"y", "3"}})});
	m.replaceKeys({"filename", "model", "x", "y"});
	// Replacing the rows does not index them, so nothing is found until housekeeping has run.
	EXPECT_EQ(m.values("", "a.pdb"), nullptr);

	m.housekeeping();
	EXPECT_EQ(m.rows().size(), 3u);
	// Of the two a.pdb rows, the first one's x wins, as it does when merging.
	EXPECT_EQ(m.values("", "a.pdb")->at("x").text, "1");
	EXPECT_EQ(m.values("m", "")->at("y").text, "3");
	EXPECT_EQ(m.keys().size(), 4u);
}

TEST(Metadata, KnowsTheMasterTable)
{
	Metadata master, other;
	EXPECT_FALSE(master.isMaster());
	Metadata::setMaster(&master);
	EXPECT_TRUE(master.isMaster());
	EXPECT_FALSE(other.isMaster());
	// Being master goes with the table object itself, so a copy does not inherit it.
	Metadata copy(master);
	EXPECT_FALSE(copy.isMaster());
	// The table is local, so the shared pointer must not outlive the test.
	Metadata::setMaster(nullptr);
	EXPECT_FALSE(master.isMaster());
}

TEST(Metadata, TabulatesInstancesAndModels)
{
	Metadata m;
	m.addKeyValues(row({{"molecule", "m1_A"}, {"res", "1.8"}}), true);
	m.addKeyValues(row({{"instance", "m2_A"}, {"res", "high"}}), true);
	m.addKeyValues(row({{"model", "m1"}, {"temp", "100"}}), true);

	testing::internal::CaptureStdout();
	std::unique_ptr<TabulatedData> inst(m.asInstanceData());
	std::string printed = testing::internal::GetCapturedStdout();

	// res is a number in one row and a text in another: two columns.
	TabulatedData::HeaderTypes columns = {
	    {"instance", TabulatedData::Text}, {"molecule", TabulatedData::Text},
	    {"res", TabulatedData::Text}, {"res", TabulatedData::Number}};
	EXPECT_EQ(inst->columns(), columns);
	ASSERT_EQ(inst->rowCount(), 2u);
	EXPECT_EQ(texts_of(*inst, 0),
	          (std::vector<std::string>{"", "m1_A", "1.8", ""}));
	EXPECT_EQ(texts_of(*inst, 1),
	          (std::vector<std::string>{"m2_A", "", "high", ""}));
	EXPECT_EQ(printed, "molecule=m1_A, res=1.8, \ninstance=m2_A, res=high, \n");

	testing::internal::CaptureStdout();
	std::unique_ptr<TabulatedData> models(m.asModelData());
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(models->all_headers(),
	          (std::vector<std::string>{"model", "temp"}));
	ASSERT_EQ(models->rowCount(), 1u);
	EXPECT_EQ(texts_of(*models, 0), (std::vector<std::string>{"m1", "100"}));

	// An id that names both an instance and a model gives two entries.
	m.addKeyValues(row({{"model", "m1_A"}, {"temp", "5"}}), true);
	testing::internal::CaptureStdout();
	std::unique_ptr<TabulatedData> both(m.asData({"m1_A", "absent"}));
	testing::internal::GetCapturedStdout();
	// m1_A counts once as an instance and once as a model; the absent id adds no row.
	EXPECT_EQ(both->rowCount(), 2u);

	EXPECT_EQ(values_for(m.rows(), "model"),
	          (std::set<std::string>{"m1", "m1_A"}));
	// Plain names come back sorted and typed as text.
	EXPECT_EQ(toHeaderTypes({"b", "a"}),
	          (TabulatedData::HeaderTypes{{"a", TabulatedData::Text},
	                                      {"b", TabulatedData::Text}}));
}
