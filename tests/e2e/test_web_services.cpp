// The web services end to end, against stand-in servers on the loopback
// address that the tests start: a new entity from a sequence-database
// accession (and every way that fetch can fail), the structure metadata
// of an entity's models, and the structure search with the download of
// its candidates into the working folder.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <gemmi/mmread.hpp>
#include <gemmi/resinfo.hpp>
#include <nlohmann/json.hpp>

#include "core/files/FileManager.h"
#include "entity_steps.h"
#include "kelvo_session.h"
#include "stand_in_server.h"
#include "app/DrovWindow.h"
#include "core/data/Metadata.h"
#include "scenes/ChooseHeader.h"
#include "scenes/MetadataView.h"
#include "toolkit/DraggableImage.h"
#include "toolkit/ChooseRange.h"
#include "toolkit/DraggableImage.h"
#include "toolkit/Scene.h"
#include "toolkit/Slider.h"

namespace
{
	// Sets an environment variable while it lives.
	struct Setting
	{
		// Kept so that the destructor clears the same variable the constructor set. The tests
		// declare each Setting before their Session, so the program starts with the value in place
		// and ends before it is cleared.
		std::string name;
		Setting(const std::string &n, const std::string &value) : name(n)
		{
			// The last argument makes setenv replace a value that is already there, so a variable
			// from the caller's shell cannot steer the test.
			setenv(name.c_str(), value.c_str(), 1);
		}
		~Setting()
		{
			// The variable is removed, not put back to what it held before, so later tests in the
			// same process see it unset.
			unsetenv(name.c_str());
		}
	};

	const std::string accessionPath = "/uniprotkb/search?query=accession:";

	// The sequence database: a reply per accession.
	stand_in::Reply sequenceDatabase(const stand_in::Request &r)
	{
		// The keys are upper case although the tests type lower case, because the program sends
		// the accession in upper case. FAIL and CUT are given a usable sequence on purpose: a
		// client that looked at the body alone and ignored the status or the broken transfer would
		// wrongly accept them.
		static const std::map<std::string, stand_in::Reply> replies = {
			{"P12345", {200, R"({"results":[{"sequence":{"value":"MKVL"}}]})"}},
			{"Q2", {200, R"({"results":[{"primaryAccession":"Q2"},)"
			                 R"({"sequence":{"value":"GAVLIW"}}]})"}},
			{"SLOW", {200, R"({"results":[{"sequence":{"value":"MKV"}}]})", 1500}},
			{"EMPTY", {200, ""}},
			{"FAIL", {500, R"({"results":[{"sequence":{"value":"MKVL"}}]})"}},
			{"CUT", {200, R"({"results":[{"sequence":{"value":"MKVLMKVL"}}]})",
			         0, true}},
			{"HTML", {200, "<html><body>Service unavailable</body></html>"}},
			{"NONE", {200, R"({"results":[]})"}},
		};
		// What follows the fixed prefix is the accession:
		// "/uniprotkb/search?query=accession:P12345" leaves "P12345".
		std::string accession = r.target.substr(accessionPath.size());
		if (accession == "HANG")
		{
			stand_in::Reply hang;
			hang.hang = true;
			return hang;
		}
		auto it = replies.find(accession);
		// An accession missing from the table gets a 404 with an empty body, which is what
		// "unknown" relies on below.
		return it == replies.end() ? stand_in::Reply{404, ""} : it->second;
	}

	// Starts from the main menu, because the "entities" button has to be on screen.
	void openEntityFromSequence(e2e::Session &s)
	{
		ASSERT_TRUE(s.press("entities"));
		ASSERT_TRUE(s.waitForTitle("Protein entities"));
		ASSERT_TRUE(s.press("add_entity"));
		ASSERT_TRUE(s.waitForTitle("Entity from sequence"));
	}

	// Returns as soon as the accession is entered, without waiting for the fetch. The caller waits
	// for the outcome it expects, be it a dialog or the new entity's title.
	void askForAccession(e2e::Session &s, const std::string &typed)
	{
		ASSERT_TRUE(s.press("uniprot"));
		ASSERT_TRUE(s.waitForDialog("Enter UniProt ID:"));
		s.typeText(typed);
		s.key(SDLK_RETURN);
	}
}

TEST(EntityFromAccession, TheFetchedSequenceOpensANewEntity)
{
	// The server comes first because its address feeds the Setting, and locals are destroyed in
	// reverse order: the program ends, then the variable goes, then the server.
	stand_in::Server server(sequenceDatabase);
	Setting host("KELVO_UNIPROT_HOST", server.host());
	e2e::Session s;
	openEntityFromSequence(s);

	askForAccession(s, "p12345");
	ASSERT_TRUE(s.waitForTitle("New entity"));
	EXPECT_TRUE(s.showsText("4 res."));
	// Exactly one request also makes the index 0 below valid. Typed as "p12345", the accession
	// must arrive as "P12345".
	ASSERT_EQ(server.requests().size(), 1u);
	EXPECT_EQ(server.requests()[0].method, "GET");
	EXPECT_EQ(server.requests()[0].target, accessionPath + "P12345");

	// The hub stands in the place of the scene that made it.
	ASSERT_TRUE(s.press("cancel"));
	// Had the hub been stacked on top of its maker, "cancel" would lead back to "Entity from
	// sequence" instead.
	ASSERT_TRUE(s.waitForTitle("Protein entities"));

	// A first result without a sequence is passed over.
	ASSERT_TRUE(s.press("add_entity"));
	ASSERT_TRUE(s.waitForTitle("Entity from sequence"));
	askForAccession(s, "q2");
	ASSERT_TRUE(s.waitForTitle("New entity"));
	// Q2's first result has an accession but no sequence. The six residues are GAVLIW from the
	// second result.
	EXPECT_TRUE(s.showsText("6 res."));
	nameEntity(s, "fetched");
	ASSERT_TRUE(s.press("create"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));
	EXPECT_TRUE(s.showsText("fetched"));
	quitProgram(s);
}

TEST(EntityFromAccession, EveryUnusableAnswerSaysTheSequenceCouldNotBeObtained)
{
	stand_in::Server server(sequenceDatabase);
	Setting host("KELVO_UNIPROT_HOST", server.host());
	// A short time-out lets the "hang" case give up by itself, well within the 8000 allowed for
	// the dialog below.
	Setting timeout("KELVO_WEB_TIMEOUT", "1");
	e2e::Session s;
	openEntityFromSequence(s);

	// An empty reply, a server error, a reply cut off half-way, a server
	// that never answers, a page that is not JSON, no results, an
	// accession the database does not know.
	for (const char *accession : {"empty", "fail", "cut", "hang", "html",
	                              "none", "unknown"})
	{
		askForAccession(s, accession);
		ASSERT_TRUE(s.waitForDialog("Sequence could not be obtained", 8000))
		    << accession;
		EXPECT_EQ(s.title(), "Entity from sequence") << accession;
		closeMessage(s);
	}
	// Seven accessions, seven requests: no failure is retried, and each one leaves the program
	// free to fetch again.
	EXPECT_EQ(server.requests().size(), 7u);
	quitProgram(s);
}

TEST(EntityFromAccession, OneFetchAtATimeAndLeavingAbandonsIt)
{
	stand_in::Server server(sequenceDatabase);
	Setting host("KELVO_UNIPROT_HOST", server.host());
	// Longer than the test should ever take, so nothing below can end merely because the time-out
	// ran out.
	Setting timeout("KELVO_WEB_TIMEOUT", "60");
	e2e::Session s;
	openEntityFromSequence(s);

	askForAccession(s, "slow");
	// Once the server has the request, the first fetch is certainly under way, and its late reply
	// leaves time for the second attempt to be refused.
	ASSERT_TRUE(server.waitForRequests(1));
	askForAccession(s, "p12345");
	ASSERT_TRUE(s.waitForDialog("Still fetching the last sequence"));
	closeMessage(s);
	ASSERT_TRUE(s.waitForTitle("New entity"));
	// Three residues are SLOW's MKV; P12345 would have given four. The refused attempt neither
	// replaced the running fetch nor reached the server, as the request count shows.
	EXPECT_TRUE(s.showsText("3 res."));
	EXPECT_EQ(server.requests().size(), 1u);
	ASSERT_TRUE(s.press("cancel"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));

	// Leaving while the server keeps the request waiting neither waits
	// for the time-out nor delivers afterwards.
	ASSERT_TRUE(s.press("add_entity"));
	ASSERT_TRUE(s.waitForTitle("Entity from sequence"));
	askForAccession(s, "hang");
	// The count runs from the server's start: one request for "slow" and now one for "hang".
	ASSERT_TRUE(server.waitForRequests(2));
	auto start = std::chrono::steady_clock::now();
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));
	// The program keeps running for a while after the scene is gone, so that a late delivery would
	// have time to show itself as a changed title or a dialog.
	s.runFor(300);
	EXPECT_LT(std::chrono::duration<double>(
	          std::chrono::steady_clock::now() - start).count(), 10.0);
	EXPECT_EQ(s.title(), "Protein entities");
	EXPECT_EQ(s.dialog(), nullptr);
	quitProgram(s);
}

namespace
{
	const std::string searchPath = "/rcsbsearch/v2/query?json=";

	// The search request a target carries, as JSON (null when none).
	nlohmann::json searchRequest(const std::string &target)
	{
		if (target.rfind(searchPath, 0) != 0)
		{
			return nullptr;
		}
		std::string text = stand_in::percent_decode(target.substr(searchPath.size()));
		// With exceptions turned off, text that is not JSON gives a discarded value instead of
		// throwing. That value is not null, so null still means that the target was no search at
		// all.
		return nlohmann::json::parse(text, nullptr, false);
	}

	// The search and download services in one: the reply to a search
	// depends on the number of rows asked for.
	stand_in::Reply structureServices(const stand_in::Request &r)
	{
		nlohmann::json request = searchRequest(r.target);
		if (!request.is_null())
		{
			// The tests choose a reply through the maximum they type into the form. Other values,
			// such as the initial 500 or 0, take the default reply with two candidates.
			int rows = request["request_options"]["paginate"]["rows"];
			switch (rows)
			{
			case 1:
				return {200, "<html>Search unavailable</html>"};
			case 2:
				// The body would be a valid result, so only the status tells the client that this
				// search failed.
				return {500, R"({"result_set":[{"identifier":"1ABC_1"}]})"};
			case 3:
				return {200, ""};
			case 4:
				return {200, R"({"result_set":[{"identifier":"1ABC_1"}]})", 0, true};
			case 7:
				// Three identifiers of which two are usable: "1ABC_1" is listed as 1abc, "3OLD"
				// has no suffix and is listed as 3old, and the middle one must be dropped because
				// it would lead out of the folder as a file name.
				return {200, R"({"result_set":[{"identifier":"1ABC_1"},)"
				             R"({"identifier":"../../etc_1"},)"
				             R"({"identifier":"3OLD"}]})"};
			default:
				return {200, R"({"result_set":[{"identifier":"1ABC_1"},)"
				             R"({"identifier":"2XYZ"}]})"};
			}
		}
		if (r.target == "/db/1abc/1abc_final.pdb" ||
		    r.target == "/db/3old/3old_final.pdb")
		{
			return {200, "HEADER    FROM THE STAND-IN\nEND\n", 200};
		}
		if (r.target.rfind("/db/9hng/", 0) == 0)
		{
			stand_in::Reply hang;
			hang.hang = true;
			return hang;
		}
		// Unknown paths are answered with status 200 and a web page, so the client has to look at
		// the content to see that it is no PDB file. The download of 2xyz ends here.
		return {200, "<html>No such entry</html>"};
	}

	size_t requestsFor(const stand_in::Server &server, const std::string &target)
	{
		size_t n = 0;
		for (const stand_in::Request &r : server.requests())
		{
			// The comparison adds 1 or 0. The whole target has to match, and requests are counted
			// from the server's start, so the expected numbers grow over a test.
			n += (r.target == target);
		}
		return n;
	}

	std::string fileText(const std::string &path)
	{
		std::ifstream in(path);
		// Reads the file byte for byte, line ends included. A file that cannot be opened gives an
		// empty string, so a comparison with the expected text fails instead of throwing.
		return std::string(std::istreambuf_iterator<char>(in), {});
	}

	void openSearch(e2e::Session &s)
	{
		ASSERT_TRUE(s.press("entities"));
		ASSERT_TRUE(s.waitForTitle("Protein entities"));
		makeEntity(s, "mkvlaaglll", "toxin");
		ASSERT_TRUE(s.press("entity_toxin"));
		ASSERT_TRUE(s.waitForTitle("Entity - toxin"));
		ASSERT_TRUE(s.press("search_pdb"));
		ASSERT_TRUE(s.waitForTitle("Search PDB by toxin sequence"));
	}

	void setMaximum(e2e::Session &s, const std::string &digits)
	{
		ASSERT_TRUE(s.press("maximum"));
		// Four presses are enough to clear the initial "500" and the shorter values the tests type
		// later; surplus presses meet an empty field.
		for (int i = 0; i < 4; i++)
		{
			s.key(SDLK_BACKSPACE);
		}
		s.typeText(digits);
		s.key(SDLK_RETURN);
	}

	// Drags the cutoff dialog's dot past the end of its track, then OK.
	void chooseHighestCutoff(e2e::Session &s)
	{
		ASSERT_TRUE(s.press("get_identity_cutoff"));
		ASSERT_TRUE(s.waitForDialog("Choose sequence identify cutoff"));
		ChooseRange *range = dynamic_cast<ChooseRange *>(s.dialog());
		ASSERT_NE(range, nullptr);
		Slider *slider = range->slider();
		EXPECT_EQ(std::lround(slider->value()), 98);
		int x0 = 0, y0 = 0;
		ASSERT_TRUE(s.centreOf(slider->dot(), &x0, &y0));
		glm::vec3 lo, hi;
		slider->boundaries(&lo, &hi);
		// The target lies a little beyond the track's right end, so the dot has to stop at the
		// maximum and rounding to pixels cannot leave it just short. The drag stays at the dot's
		// own height; ey is there because the conversion takes both coordinates.
		float ex = hi.x + 0.1f, ey = (lo.y + hi.y) / 2;
		s.scene()->convertToPixels(&ex, &ey);
		s.drag(x0, y0, (int)ex, y0);
		EXPECT_EQ(std::lround(slider->value()), 100);
		ASSERT_TRUE(s.press("ok"));
	}
}

TEST(StructureSearch, SendsTheSequenceAndDownloadsTheCandidatesItDoesNotHold)
{
	stand_in::Server server(structureServices);
	// Search and download go to the same server, which tells them apart by path, so request counts
	// cover both.
	Setting search("KELVO_PDB_SEARCH_HOST", server.host());
	Setting redo("KELVO_PDB_REDO_HOST", server.host());
	std::string folder = e2e::freshFolder("structure_search");
	{
		// The inner block closes the stream, so the text is on disk before the program starts. No
		// load command names this file, and the second search therefore lists 3old without the
		// "downloaded" mark.
		std::ofstream mine(folder + "/3old.pdb");
		mine << "HEADER    MINE\n";
	}
	e2e::Session s({}, {}, folder);
	openSearch(s);
	EXPECT_TRUE(s.showsText("98"));
	EXPECT_TRUE(s.showsText("500"));

	ASSERT_TRUE(s.press("run"));
	ASSERT_TRUE(s.waitForTitle("2 candidate PDBs"));
	ASSERT_EQ(server.requests().size(), 1u);
	nlohmann::json sent = searchRequest(server.requests()[0].target);
	EXPECT_EQ(sent["query"]["parameters"]["identity_cutoff"], 0.98);
	EXPECT_EQ(sent["query"]["parameters"]["value"], "MKVLAAGLLL");
	EXPECT_EQ(sent["request_options"]["paginate"]["rows"], 500);
	// The comma pins the number's written form: the form's 98 has to be sent as 0.98, and a longer
	// decimal such as 0.98000001 would not match.
	EXPECT_NE(stand_in::percent_decode(server.requests()[0].target)
	          .find("\"identity_cutoff\":0.98,"), std::string::npos);
	EXPECT_TRUE(s.showsText("1abc"));
	EXPECT_TRUE(s.showsText("2xyz"));

	// One file arrives and is listed; the other reply is no PDB file.
	ASSERT_TRUE(s.press("download"));
	ASSERT_TRUE(s.waitForDialog("Download 2 PDB files"));
	EXPECT_NE(s.dialogText().find("where available from pdb-redo?"),
	          std::string::npos);
	ASSERT_TRUE(s.press("yes"));
	ASSERT_TRUE(s.waitForDialog("Download runs in the background."));
	closeMessage(s);
	ASSERT_TRUE(s.waitForText("1abc - downloaded"));
	// This line shows that the second reply has been dealt with. Without waiting for it, the check
	// that 2xyz is not marked could pass merely by being early.
	ASSERT_TRUE(s.waitForLine("Skipping " + server.host() + "/db/2xyz/2xyz_final.pdb"));
	EXPECT_FALSE(s.showsText("2xyz - downloaded"));
	EXPECT_EQ(fileText(folder + "/1abc.pdb"), "HEADER    FROM THE STAND-IN\nEND\n");
	EXPECT_FALSE(std::ifstream(folder + "/2xyz.pdb").good());

	// Again: the structure held already is not fetched a second time.
	ASSERT_TRUE(s.waitUntil([] { return !FileManager::downloading(); }));
	ASSERT_TRUE(s.press("download"));
	ASSERT_TRUE(s.press("yes"));
	closeMessage(s);
	// 2xyz was never obtained, so the second run asks for it again. Its second request proves that
	// the run got as far as the server.
	ASSERT_TRUE(s.waitUntil([&] {
		return requestsFor(server, "/db/2xyz/2xyz_final.pdb") == 2;
	}));
	// The count for 1abc is final only once the run is over; checked earlier, a late repeat
	// request would be missed.
	ASSERT_TRUE(s.waitUntil([] { return !FileManager::downloading(); }));
	EXPECT_EQ(requestsFor(server, "/db/1abc/1abc_final.pdb"), 1u);

	// A new search: the identifier that is no structure code is left out,
	// and a file already in the folder is kept as it is.
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Search PDB by toxin sequence"));
	setMaximum(s, "7");
	chooseHighestCutoff(s);
	EXPECT_TRUE(s.showsText("100"));
	ASSERT_TRUE(s.press("run"));
	ASSERT_TRUE(s.waitForTitle("2 candidate PDBs"));
	sent = searchRequest(server.requests().back().target);
	EXPECT_EQ(sent["request_options"]["paginate"]["rows"], 7);
	// The cutoff 100 becomes 1.0. A comparison of JSON values would also accept a plain 1, so the
	// text itself is searched.
	EXPECT_NE(stand_in::percent_decode(server.requests().back().target)
	          .find("\"identity_cutoff\":1.0,"), std::string::npos);
	EXPECT_TRUE(s.showsText("1abc - downloaded"));
	EXPECT_TRUE(s.showsText("3old"));
	EXPECT_EQ(s.linesWith("Ignoring ../../etc_1: not a structure code").size(), 1u);
	ASSERT_TRUE(s.press("download"));
	ASSERT_TRUE(s.press("yes"));
	closeMessage(s);
	// An existing file counts as obtained: 3old gets its mark, yet its content stays the one
	// written at the start of the test.
	ASSERT_TRUE(s.waitForText("3old - downloaded"));
	EXPECT_EQ(s.linesWith("filename 3old.pdb already exists").size(), 1u);
	EXPECT_EQ(fileText(folder + "/3old.pdb"), "HEADER    MINE\n");
	EXPECT_EQ(requestsFor(server, "/db/1abc/1abc_final.pdb"), 1u);
	quitProgram(s);
}

TEST(StructureSearch, AFailedSearchIsAnErrorAndAnEmptyOneListsNothing)
{
	stand_in::Server server(structureServices);
	Setting search("KELVO_PDB_SEARCH_HOST", server.host());
	e2e::Session s;
	openSearch(s);

	// Not JSON, a server error, a reply cut off half-way: never "0
	// candidate PDBs".
	for (const char *rows : {"1", "2", "4"})
	{
		// A failed search stays on the form, so the next round can type its maximum right away.
		setMaximum(s, rows);
		ASSERT_TRUE(s.press("run"));
		ASSERT_TRUE(s.waitForDialog("Error getting PDB codes")) << rows;
		EXPECT_EQ(s.title(), "Search PDB by toxin sequence");
		closeMessage(s);
	}

	// An empty reply is a search that found nothing.
	setMaximum(s, "3");
	ASSERT_TRUE(s.press("run"));
	ASSERT_TRUE(s.waitForTitle("0 candidate PDBs"));
	EXPECT_TRUE(s.buttons("download").empty());

	// Leading digits only; none is a maximum of 0.
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Search PDB by toxin sequence"));
	setMaximum(s, "-");
	ASSERT_TRUE(s.press("run"));
	ASSERT_TRUE(s.waitForTitle("2 candidate PDBs"));
	nlohmann::json sent = searchRequest(server.requests().back().target);
	EXPECT_EQ(sent["request_options"]["paginate"]["rows"], 0);
	quitProgram(s);
}

TEST(StructureSearch, QuittingDuringADownloadAbandonsItAndJoinsItsThread)
{
	stand_in::Server server([](const stand_in::Request &r)
	{
		// Every search here finds the single entry 9HNG, whatever the rows, and structureServices
		// leaves that entry's download hanging.
		if (!searchRequest(r.target).is_null())
		{
			return stand_in::Reply{200, R"({"result_set":[{"identifier":"9HNG"}]})"};
		}
		return structureServices(r);
	});
	Setting search("KELVO_PDB_SEARCH_HOST", server.host());
	Setting redo("KELVO_PDB_REDO_HOST", server.host());
	// Twice the 30 seconds allowed at the end, so a program that sat out the time-out on quitting
	// would fail the test.
	Setting timeout("KELVO_WEB_TIMEOUT", "60");
	auto start = std::chrono::steady_clock::now();
	{
		// The block destroys the Session before the checks that follow it, while the server is
		// still up, so the hanging request cannot be freed by the server going away.
		e2e::Session s;
		openSearch(s);
		ASSERT_TRUE(s.press("run"));
		ASSERT_TRUE(s.waitForTitle("1 candidate PDBs"));
		ASSERT_TRUE(s.press("download"));
		ASSERT_TRUE(s.press("yes"));
		closeMessage(s);
		// The search is the first request and the download the second. From here on the download
		// is stuck waiting for its reply.
		ASSERT_TRUE(server.waitForRequests(2));
		EXPECT_TRUE(FileManager::downloading());

		// A second download while the first runs is refused.
		ASSERT_TRUE(s.press("download"));
		ASSERT_TRUE(s.press("yes"));
		ASSERT_TRUE(s.waitForDialog("The last download is still running."));
		closeMessage(s);
		quitProgram(s);
	}
	EXPECT_FALSE(FileManager::downloading());
	EXPECT_LT(std::chrono::duration<double>(
	          std::chrono::steady_clock::now() - start).count(), 30.0);
	EXPECT_EQ(requestsFor(server, "/db/9hng/9hng_final.pdb"), 1u);
}

namespace
{
	const std::string graphqlPath = "/graphql?query=";
	const std::string ubiquitin = "mqifvktltgktitlevepsdtienvkakiqdkegippdqqrl"
	                              "ifagkqledgrtlsdyniqkestlhlvlrlrgg";

	// The second entry has null where the first has lists, as an entry without diffraction data
	// would. Its row must still appear, just without those columns.
	const char *twoEntries = R"({"data":{"entries":[
	  {"rcsb_id":"A","diffrn":[{"ambient_temp":100}],
	   "exptl_crystal_grow":[{"pH":7.5}],"reflns":[{"d_resolution_high":1.8}],
	   "symmetry":{"space_group_name_H_M":"P 21 21 21"},
	   "cell":{"length_a":50,"length_b":60,"length_c":70},
	   "struct":{"title":"UBIQUITIN"}},
	  {"rcsb_id":"B","diffrn":null,"exptl_crystal_grow":null,"reflns":null,
	   "symmetry":{"space_group_name_H_M":"P 1"},
	   "cell":{"length_a":10,"length_b":20,"length_c":30},
	   "struct":{"title":"UBIQUITIN BY NMR"}}]}})";

	// The metadata service: the reply depends on how many times it was
	// asked, as the test goes through its cases.
	struct MetadataService
	{
		// Atomic because replies are made while the test goes on in its own thread, and one test
		// sets the counter itself to skip the failing cases.
		std::atomic<int> asked{0};
		stand_in::Reply operator()(const stand_in::Request &r)
		{
			if (r.target.rfind(graphqlPath, 0) != 0)
			{
				return {404, ""};
			}
			// Only metadata queries move the counter on, so the cases must stay in the order in
			// which the test presses the button: three failures, one late reply, then plain
			// successes.
			switch (asked++)
			{
			case 0:
				return {200, "<html>Not JSON</html>"};
			case 1:
				return {500, twoEntries};
			case 2:
				return {200, R"({"errors":[{"message":"bad"}]})"};
			case 3:
				return {200, twoEntries, 1000};
			default:
				return {200, twoEntries};
			}
		}
	};

	// An entity of 1ubi with two models of it, "a" and "b", and its hub.
	std::string folderWithTwoModels(const std::string &name)
	{
		std::string folder = e2e::freshFolder(name);
		std::string deposit = fileText(std::string(KELVO_TEST_DATA_DIR) + "/1ubi.pdb");
		for (const char *model : {"a", "b"})
		{
			// Both files have the same content and differ in name alone, so both match the one
			// entity. The temporary stream closes at the end of the statement, which puts the text
			// on disk.
			std::ofstream(folder + "/" + model + ".pdb") << deposit;
		}
		return folder;
	}

	void ubiquitinHub(e2e::Session &s)
	{
		ASSERT_TRUE(s.waitForLine("Found file: a.pdb"));
		ASSERT_TRUE(s.press("entities"));
		ASSERT_TRUE(s.waitForTitle("Protein entities"));
		makeEntity(s, ubiquitin, "ubiquitin");
		ASSERT_TRUE(s.press("tools"));
		ASSERT_TRUE(s.press("automodel"));
		// The bar must be gone as well, since modelling holds on to the models until then.
		ASSERT_TRUE(s.waitUntil([&] {
			return s.window()->progressBar() == nullptr && s.showsText("2 models");
		}, 60000));
		ASSERT_TRUE(s.press("entity_ubiquitin"));
		ASSERT_TRUE(s.waitForTitle("Entity - ubiquitin"));
	}
}

TEST(StructureMetadata, OneQueryForTheModelsGivesATableOfTheirMetadata)
{
	MetadataService service;
	// The atomic member makes the service impossible to copy, so the server gets a reference. The
	// service is declared first and so outlives it.
	stand_in::Server server(std::ref(service));
	Setting host("KELVO_PDB_DATA_HOST", server.host());
	// Automatic modelling takes the newest file first: the entity's models
	// are then "a" and "b" in that order.
	e2e::Session s({"load=b.pdb,a.pdb"}, {}, folderWithTwoModels("structure_metadata"));
	ubiquitinHub(s);
	ASSERT_TRUE(s.press("metadata"));
	ASSERT_TRUE(s.waitForTitle("Add to metadata..."));
	EXPECT_TRUE(s.showsText("Calculate metadata from what source..."));

	// Not JSON, a server error, no entries: each an error, no table.
	for (int i = 0; i < 3; i++)
	{
		// The three rounds use up the service's cases 0 to 2: a page, a 500 with usable entries,
		// and a reply with errors only.
		ASSERT_TRUE(s.press("protein_data_bank"));
		ASSERT_TRUE(s.waitForDialog("Error getting PDB metadata")) << i;
		EXPECT_EQ(s.title(), "Add to metadata...");
		closeMessage(s);
	}

	// The query names both models, in order, as its identifiers.
	ASSERT_TRUE(s.press("protein_data_bank"));
	// The fourth reply is held back, so the next press falls while the query is still running and
	// has to be refused.
	ASSERT_TRUE(server.waitForRequests(4));
	ASSERT_TRUE(s.press("protein_data_bank"));
	ASSERT_TRUE(s.waitForDialog("Still fetching the last metadata"));
	closeMessage(s);
	ASSERT_TRUE(s.waitForTitle("Metadata summary"));
	ASSERT_EQ(server.requests().size(), 4u);
	for (const stand_in::Request &r : server.requests())
	{
		ASSERT_EQ(r.target.rfind(graphqlPath, 0), 0u);
		EXPECT_EQ(stand_in::percent_decode(r.target.substr(graphqlPath.size())),
		          "{ entries(entry_ids: [\"a\", \"b\"]) { rcsb_id diffrn "
		          "{ ambient_temp } exptl_crystal_grow { pH } reflns "
		          "{ d_resolution_high } symmetry { space_group_name_H_M } "
		          "cell{length_a, length_b, length_c} struct { title } }}");
	}

	// Two entries, the one without diffraction data included.
	EXPECT_TRUE(s.showsText("Number of entries"));
	EXPECT_TRUE(s.showsText("2"));
	MetadataView *view = dynamic_cast<MetadataView *>(s.scene());
	ASSERT_NE(view, nullptr);
	const std::list<KeyValues> &rows = view->table()->rows();
	ASSERT_EQ(rows.size(), 2u);
	// The reply calls its entries "A" and "B"; the rows have to carry the models' own names.
	EXPECT_EQ(rows.front().at("model").text, "a");
	EXPECT_EQ(rows.front().at("Collection Temperature (K)").text, "100");
	EXPECT_EQ(rows.back().at("model").text, "b");
	EXPECT_EQ(rows.back().at("title").text, "UBIQUITIN BY NMR");
	EXPECT_EQ(rows.back().at("Space group").text, "P 1");
	EXPECT_EQ(rows.back().at("Unit cell length c (A)").text, "30.00");
	// A null in the reply leaves the key out of the row altogether, instead of storing an empty
	// text.
	EXPECT_EQ(rows.back().count("Resolution (A)"), 0u);
	EXPECT_EQ(s.linesWith("model: b").size(), 1u);

	ASSERT_TRUE(s.press("headers"));
	ChooseHeader *keys = nullptr;
	ASSERT_TRUE(s.waitUntil([&] {
		keys = dynamic_cast<ChooseHeader *>(s.scene());
		return keys != nullptr;
	}));
	std::vector<std::string> columns = keys->keys();
	// Sorting makes the check independent of column order. Capitals sort before small letters,
	// hence "model" after "Unit cell length c (A)". Resolution is listed although only one row has
	// it.
	std::sort(columns.begin(), columns.end());
	EXPECT_EQ(columns, (std::vector<std::string>{
	          "Collection Temperature (K)", "Resolution (A)", "Space group",
	          "Unit cell length a (A)", "Unit cell length b (A)",
	          "Unit cell length c (A)", "model", "pH", "title"}));
	EXPECT_TRUE(s.showsText("Collection Temperature (K)"));
	quitProgram(s);
}

namespace
{
	// One-letter codes of a chain's residues as deposited, lower case.
	std::string depositedLetters(const std::string &file, const std::string &chain)
	{
		gemmi::Structure st = gemmi::read_structure_file(
		    std::string(KELVO_TEST_DATA_DIR) + "/" + file);
		std::string letters;
		for (const gemmi::Residue &r : st.models.at(0).find_chain(chain)->residues)
		{
			const gemmi::ResidueInfo info = gemmi::find_tabulated_residue(r.name);
			// Waters and ligands filed under the same chain are passed over, as they are no part
			// of the sequence.
			if (info.is_amino_acid())
			{
				letters += (char)tolower(info.fasta_code());
			}
		}
		return letters;
	}

	const KeyValues *onlyRow(e2e::Session &s)
	{
		MetadataView *view = dynamic_cast<MetadataView *>(s.scene());
		// The pointer returned below refers to the view's own table, so it is good only while that
		// scene stays open; the test asks again after moving to the second entity.
		if (view == nullptr || view->table()->rows().size() != 1)
		{
			return nullptr;
		}
		return &view->table()->rows().front();
	}
}

TEST(StructureMetadata, OtherBoundEntitiesAreCountedPerModelWithoutTheNetwork)
{
	e2e::Session s({"load=1tii.pdb"}, {"1tii.pdb"});
	ASSERT_TRUE(s.waitForLine("Found file: 1tii.pdb"));
	ASSERT_TRUE(s.press("entities"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));
	makeEntity(s, depositedLetters("1tii.pdb", "D"), "toxin");
	makeEntity(s, depositedLetters("1tii.pdb", "C"), "asub");
	ASSERT_TRUE(s.press("tools"));
	ASSERT_TRUE(s.press("automodel"));
	// Done when both entities list their model and the progress bar went.
	ASSERT_TRUE(s.waitUntil([&] {
		// One entity showing "1 models" would satisfy showsText, so the exact texts are counted
		// until both entities have theirs.
		std::vector<std::string> texts = s.texts();
		return s.window()->progressBar() == nullptr &&
		       std::count(texts.begin(), texts.end(), "1 models") == 2;
	}, 120000));

	// The A subunit's model holds the five toxin B chains.
	ASSERT_TRUE(s.press("entity_asub"));
	ASSERT_TRUE(s.waitForTitle("Entity - asub"));
	ASSERT_TRUE(s.press("metadata"));
	ASSERT_TRUE(s.press("bound_entities"));
	ASSERT_TRUE(s.waitForTitle("Metadata summary"));
	const KeyValues *row = onlyRow(s);
	ASSERT_NE(row, nullptr);
	EXPECT_EQ(row->at("model").text, "1tii");
	EXPECT_EQ(row->at("has_toxin").text, "5");
	EXPECT_EQ(row->at("has_other_entity").text, "true");
	// The three keys are the model's name, the toxin count and the flag for other entities; the
	// entity gets no column about itself.
	EXPECT_EQ(row->size(), 3u);
	EXPECT_TRUE(s.showsText("Add to database"));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Add to metadata..."));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));

	ASSERT_TRUE(s.press("entity_toxin"));
	ASSERT_TRUE(s.press("metadata"));
	ASSERT_TRUE(s.press("bound_entities"));
	ASSERT_TRUE(s.waitForTitle("Metadata summary"));
	row = onlyRow(s);
	ASSERT_NE(row, nullptr);
	EXPECT_EQ(row->at("has_asub").text, "1");
	quitProgram(s);
}

TEST(StructureMetadata, AModelNameCannotChangeTheQueryAroundIt)
{
	MetadataService service;
	// Starts the service past its failing and late cases, so the first query already succeeds.
	service.asked = 4;
	stand_in::Server server(std::ref(service));
	Setting host("KELVO_PDB_DATA_HOST", server.host());
	std::string folder = e2e::freshFolder("metadata_names");
	std::string deposit = fileText(std::string(KELVO_TEST_DATA_DIR) + "/1ubi.pdb");
	std::ofstream(folder + "/x\\y.pdb") << deposit;
	// Put into the query unescaped, this name would close the string and the identifier list, and
	// its # would turn the rest of the line into a comment.
	std::ofstream(folder + "/a\"]) { x } #.pdb") << deposit;
	e2e::Session s({"get-files-native-app"}, {}, folder);
	ASSERT_TRUE(s.press("entities"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));
	makeEntity(s, ubiquitin, "ubiquitin");
	ASSERT_TRUE(s.press("tools"));
	ASSERT_TRUE(s.press("automodel"));
	ASSERT_TRUE(s.waitUntil([&] {
		return s.window()->progressBar() == nullptr && s.showsText("2 models");
	}, 60000));
	ASSERT_TRUE(s.press("entity_ubiquitin"));
	ASSERT_TRUE(s.press("metadata"));
	ASSERT_TRUE(s.press("protein_data_bank"));
	ASSERT_TRUE(s.waitForTitle("Metadata summary"));

	ASSERT_EQ(server.requests().size(), 1u);
	std::string query = stand_in::percent_decode(
	    server.requests()[0].target.substr(graphqlPath.size()));
	// The hostile name contains "]) {" itself, so the end of the list is found by the longer text
	// with the first field, searched from the back.
	size_t open = query.find('['), close = query.rfind("]) { rcsb_id");
	ASSERT_NE(close, std::string::npos) << query;
	// Read back as strings, the list holds the two names and nothing else;
	// the fields asked for follow it unchanged.
	nlohmann::json names = nlohmann::json::parse(
	    query.substr(open, close - open + 1), nullptr, false);
	ASSERT_TRUE(names.is_array()) << query;
	std::vector<std::string> got = names.get<std::vector<std::string>>();
	// The order in which the two files are taken up does not matter here, so the names are sorted
	// before the comparison.
	std::sort(got.begin(), got.end());
	EXPECT_EQ(got, (std::vector<std::string>{"a\"]) { x } #", "x\\y"})) << query;
	EXPECT_EQ(query.substr(close), "]) { rcsb_id diffrn { ambient_temp } "
	          "exptl_crystal_grow { pH } reflns { d_resolution_high } symmetry "
	          "{ space_group_name_H_M } cell{length_a, length_b, length_c} "
	          "struct { title } }}");
	quitProgram(s);
}
