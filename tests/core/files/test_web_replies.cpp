// The queries sent to the web services and the reading of their replies:
// what is taken, what is skipped and what makes a reply unusable.
#include "environment_fixtures.h"

#include "core/data/Metadata.h"
#include "core/files/web_fetch.h"
#include "core/files/web_replies.h"

#include <nlohmann/json.hpp>

namespace
{
	// The first entry has every field filled. The second has null for three whole sections and for
	// one cell length, so a single reply shows both a full row and a row with gaps.
	const char *twoEntries = R"({"data":{"entries":[
	  {"rcsb_id":"1ABC","diffrn":[{"ambient_temp":100}],
	   "exptl_crystal_grow":[{"pH":7.25}],
	   "reflns":[{"d_resolution_high":1.854}],
	   "symmetry":{"space_group_name_H_M":"P 21 21 21"},
	   "cell":{"length_a":50.1,"length_b":60.256,"length_c":70},
	   "struct":{"title":"A TOXIN"}},
	  {"rcsb_id":"2XYZ","diffrn":null,"exptl_crystal_grow":null,
	   "reflns":null,"symmetry":{"space_group_name_H_M":"C 1 2 1"},
	   "cell":{"length_a":10,"length_b":null,"length_c":30.5},
	   "struct":{"title":"BY NMR"}}]}})";

	// Reads through find, because the row is const and operator[] would have to insert a missing
	// key. "(absent)" keeps a key that was left out distinct from one stored with empty text.
	std::string cell_text(const KeyValues &row, const std::string &key)
	{
		auto it = row.find(key);
		return it == row.end() ? "(absent)" : it->second.text;
	}
}

TEST(SequenceReply, TakesTheFirstResultWithASequence)
{
	// An empty expected sequence means the reply held nothing usable. In the second case the entry
	// without a sequence and the one without a value are passed over, GAVL is taken, and WWWW
	// after it has no effect. In the third, an empty value, one with markup and a number are
	// skipped, and "ww" comes back in its own case.
	struct Case
	{
		const char *reply, *sequence;
	} cases[] = {
		{R"({"results":[{"sequence":{"value":"MKVL"}}]})", "MKVL"},
		{R"({"results":[{"primaryAccession":"X"},
		                {"sequence":{"length":4}},
		                {"sequence":{"value":"GAVL"}},
		                {"sequence":{"value":"WWWW"}}]})", "GAVL"},
		{R"({"results":[{"sequence":{"value":""}},
		                {"sequence":{"value":"MK<b>"}},
		                {"sequence":{"value":7}},
		                {"sequence":{"value":"ww"}}]})", "ww"},
		{R"({"results":[]})", ""},
		{R"({"results":{"sequence":{"value":"MKVL"}}})", ""},
		{R"({"other":1})", ""},
		{"", ""},
		{"<html>Service unavailable</html>", ""},
		{R"({"results":[{"sequence":{"value":"MK)", ""},
		{"[1,2]", ""},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(sequence_from_reply(c.reply), c.sequence) << c.reply;
	}
}

TEST(SequenceReply, TheAccessionIsCheckedAndUpperCasedBeforeItEntersThePath)
{
	// Letters are raised to upper case; the next line shows that digits and a hyphen pass through
	// unchanged.
	EXPECT_EQ(accession_path("p12345"), "/uniprotkb/search?query=accession:P12345");
	EXPECT_EQ(accession_path("A0A0-1"), "/uniprotkb/search?query=accession:A0A0-1");
	// One unacceptable character refuses the whole accession. The result is an empty path, not a
	// path with the character removed or escaped.
	for (const char *bad : {"", "P1 2", "P1&x=y", "P1/../x", "P1\"", "P1%20",
	                        "\xC3\xA9"})
	{
		EXPECT_EQ(accession_path(bad), "") << bad;
	}
}

TEST(MetadataQuery, ListsTheNamesQuotedInOrderWithoutATrailingComma)
{
	// The text is compared whole, so a change of spacing or of field order in the query fails here
	// too.
	EXPECT_EQ(metadata_query({"a", "b"}),
	          "{ entries(entry_ids: [\"a\", \"b\"]) { rcsb_id diffrn "
	          "{ ambient_temp } exptl_crystal_grow { pH } reflns "
	          "{ d_resolution_high } symmetry { space_group_name_H_M } "
	          "cell{length_a, length_b, length_c} struct { title } }}");
	// With no names the brackets must still be there, or the query would not be well formed.
	EXPECT_NE(metadata_query({}).find("entry_ids: []) {"), std::string::npos);

	// A name cannot close its string and add entries or fields.
	std::string q = metadata_query({"a\", \"b", "c\\", "d\"]) { x } #"});
	// Each quote inside a name gains a backslash and each backslash is doubled. Without the
	// doubling, the name ending in a backslash would escape its own closing quote and run on into
	// the next name.
	EXPECT_NE(q.find("[\"a\\\", \\\"b\", \"c\\\\\", \"d\\\"]) { x } #\"])"),
	          std::string::npos) << q;
	// Read as GraphQL strings (the same escapes as JSON), the list holds
	// exactly the three names.
	size_t open = q.find('['), close = q.rfind("]) {");
	// The end is searched from the back because the third name itself contains the text that
	// closes the list; a forward search would cut the list inside that name. The +1 keeps the
	// closing bracket, so that the piece parses as an array.
	nlohmann::json list = nlohmann::json::parse(q.substr(open, close - open + 1));
	EXPECT_EQ(list, nlohmann::json({"a\", \"b", "c\\", "d\"]) { x } #"}));
}

TEST(MetadataReply, MapsEachEntryToARowAndLeavesOutWhatIsMissing)
{
	Metadata table;
	// Set up before the call, because the lines printed during it are checked at the end of the
	// test.
	Captured out;
	ASSERT_TRUE(metadata_from_reply(twoEntries, table));
	// Asserted rather than expected: front() and back() below need a row to read. They also rely
	// on the rows following the order of the entries.
	ASSERT_EQ(table.rows().size(), 2u);
	const KeyValues &first = table.rows().front();
	const KeyValues &second = table.rows().back();

	EXPECT_EQ(cell_text(first, "model"), "1abc");
	EXPECT_EQ(cell_text(first, "title"), "A TOXIN");
	EXPECT_EQ(cell_text(first, "Collection Temperature (K)"), "100");
	// 7.25 is exact in binary and lies halfway between two one-decimal values, so this pins the
	// tie going to the even digit, 7.2 and not 7.3.
	EXPECT_EQ(cell_text(first, "pH"), "7.2");
	EXPECT_EQ(cell_text(first, "Resolution (A)"), "1.85");
	EXPECT_EQ(cell_text(first, "Space group"), "P 21 21 21");
	// Cell lengths carry two decimals whatever the reply gives: 50.1 becomes 50.10, 60.256 becomes
	// 60.26 and 70 becomes 70.00.
	EXPECT_EQ(cell_text(first, "Unit cell length a (A)"), "50.10");
	EXPECT_EQ(cell_text(first, "Unit cell length b (A)"), "60.26");
	EXPECT_EQ(cell_text(first, "Unit cell length c (A)"), "70.00");

	// Not solved by diffraction: no temperature, pH or resolution, the
	// rest as given.
	EXPECT_EQ(cell_text(second, "model"), "2xyz");
	EXPECT_EQ(cell_text(second, "title"), "BY NMR");
	EXPECT_EQ(cell_text(second, "Space group"), "C 1 2 1");
	EXPECT_EQ(cell_text(second, "Unit cell length a (A)"), "10.00");
	// A null length drops only its own key; lengths a and c of the same cell stay.
	EXPECT_EQ(cell_text(second, "Unit cell length b (A)"), "(absent)");
	EXPECT_EQ(cell_text(second, "Unit cell length c (A)"), "30.50");
	for (const char *key : {"Collection Temperature (K)", "pH", "Resolution (A)"})
	{
		EXPECT_EQ(cell_text(second, key), "(absent)") << key;
	}
	// The keys are gathered over all rows, so temperature, pH and resolution are listed although
	// the second row lacks them.
	EXPECT_EQ(table.keys(), (std::set<std::string>{
	          "model", "title", "Collection Temperature (K)", "pH",
	          "Resolution (A)", "Space group", "Unit cell length a (A)",
	          "Unit cell length b (A)", "Unit cell length c (A)"}));

	// The printed log keeps its labels when a value is missing: the second entry prints "temp: "
	// and "res: " with nothing after them.
	EXPECT_TRUE(out.has("Temp: 100\n"));
	EXPECT_TRUE(out.has("model: 1abc\ntemp: 100\nres: 1.85\n"));
	EXPECT_TRUE(out.has("model: 2xyz\ntemp: \nres: \n"));
}

TEST(MetadataReply, RepliesWithoutDataOrEntriesAreUnusable)
{
	// The cases run from text that is not JSON, through an error reply, to null or an object where
	// the list of entries belongs. Each gets a fresh table, which must still be empty after the
	// failure.
	for (const char *bad : {"", "not json", "{\"errors\":[{\"message\":\"x\"}]}",
	                        "{\"data\":null}", "{\"data\":{\"entries\":null}}",
	                        "{\"data\":{\"entries\":{}}}", "[]"})
	{
		Metadata table;
		EXPECT_FALSE(metadata_from_reply(bad, table)) << bad;
		EXPECT_TRUE(table.rows().empty());
	}
	Metadata table;
	// An empty list is a valid answer: the call succeeds and adds no rows.
	EXPECT_TRUE(metadata_from_reply("{\"data\":{\"entries\":[]}}", table));
	EXPECT_TRUE(table.rows().empty());
}

TEST(SearchQuery, IsCompactJsonWithTheCutoffAsAFraction)
{
	// The percentage 98 is sent as 0.98, and the last argument becomes the number of rows asked
	// for.
	EXPECT_EQ(search_query("MKVL", 98, 500),
	          "{\"query\":{\"type\":\"terminal\",\"service\":\"sequence\","
	          "\"parameters\":{\"sequence_type\":\"protein\",\"value\":\"MKVL\","
	          "\"identity_cutoff\":0.98,\"evalue_cutoff\":0.1}},"
	          "\"request_options\":{\"scoring_strategy\":\"sequence\","
	          "\"paginate\":{\"start\":0,\"rows\":500}},\"return_type\":\"entry\"}");
	// Whole fractions keep their decimal point. The comma in the searched text marks the end of
	// the number, so a value such as 1.05 could not match.
	EXPECT_NE(search_query("MKVL", 100, 0).find("\"identity_cutoff\":1.0,"),
	          std::string::npos);
	EXPECT_NE(search_query("MKVL", 0, 0).find("\"identity_cutoff\":0.0,"),
	          std::string::npos);
}

TEST(SearchReply, GivesCheckedLowerCaseCodesInOrder)
{
	std::vector<std::string> codes;
	Captured out;
	// A trailing "_1" is cut off and the rest put in lower case, so 1ABC_1 gives 1abc. The item
	// without an identifier and the four malformed ones are dropped without failing the reply.
	ASSERT_TRUE(codes_from_reply(R"({"result_set":[{"identifier":"1ABC_1"},
	  {"identifier":"2XYZ"},{"identifier":"3DEF_AB_2"},{"score":1},
	  {"identifier":"../../x_1"},{"identifier":"9zzzz"},
	  {"identifier":"1A/C_1"}]})", codes));
	EXPECT_EQ(codes, (std::vector<std::string>{"1abc", "2xyz"}));
	// The message quotes the identifier as it was received, before any cutting or change of case.
	EXPECT_TRUE(out.has("Ignoring 3DEF_AB_2: not a structure code"));
	EXPECT_TRUE(out.has("Ignoring ../../x_1: not a structure code"));

	// An empty reply counts as a search without hits, unlike the malformed ones below. The vector
	// still holds two codes from the call above, so this also checks that old results are cleared.
	EXPECT_TRUE(codes_from_reply("", codes));
	EXPECT_TRUE(codes.empty());
	for (const char *bad : {"not json", "{}", "{\"result_set\":null}", "[1]"})
	{
		EXPECT_FALSE(codes_from_reply(bad, codes)) << bad;
	}
}
