// The web fetch against a stand-in server on the loopback address: what a
// transfer counts as (status, completeness, time), the settings behind
// every request, the mix-in that brings a reply to its scene, and the
// background download of structures into the working folder.
#include "environment_fixtures.h"
#include "stand_in_server.h"

#include "core/files/Fetcher.h"
#include "core/files/web_fetch.h"
#include "core/files/web_settings.h"

#include <chrono>
#include <cstdlib>

namespace
{
	// Sets an environment variable while it lives.
	struct Setting
	{
		std::string name;
		Setting(const std::string &n, const std::string &value) : name(n)
		{
			// The 1 makes setenv() replace a value that is already there. The name is kept as a
			// member because the destructor needs it to remove the variable.
			setenv(name.c_str(), value.c_str(), 1);
		}
		~Setting()
		{
			unsetenv(name.c_str());
		}
	};

	// Filled by collect_reply() and collect_failure(), which receive it back as the untyped data
	// pointer of the job. The entries stay in the order of the calls.
	struct Collected
	{
		std::vector<std::string> replies;
		std::vector<std::string> failures;
		std::vector<std::string> urls;
	};

	void collect_reply(void *data, std::string reply)
	{
		static_cast<Collected *>(data)->replies.push_back(reply);
	}

	void collect_failure(void *data, std::string why)
	{
		static_cast<Collected *>(data)->failures.push_back(why);
	}

	// Runs one job on this thread, as a worker would.
	Collected run_fetch_job(const std::vector<std::string> &urls, bool failures)
	{
		Collected c;
		ThreadStuff *job = new ThreadStuff("", collect_reply, &c);
		job->urls = urls;
		if (failures)
		{
			// Set only on request, since a job without a failure callback reports a failure in
			// another way, which one test checks.
			job->failure = collect_failure;
		}
		// The transfers run inside this call, so the callbacks are done with c before it is
		// returned.
		pull_one_url(job);
		return c;
	}

	double seconds_since(std::chrono::steady_clock::time_point start)
	{
		return std::chrono::duration<double>(
		       std::chrono::steady_clock::now() - start).count();
	}

	// A fetching "scene": what reaches it on the main thread.
	class RecordingFetcher : public Fetcher
	{
	public:
		explicit RecordingFetcher(std::string host) : _host(host) {}

		std::vector<std::string> results;
		int errors = 0;

		// Delivers until something arrives (at most ms).
		bool waitForAnswer(int ms = 10000)
		{
			auto start = std::chrono::steady_clock::now();
			// Replies are handed over only inside deliver(), so the loop has to keep calling it.
			// It ends when no request is outstanding or the time is up, and the result tells
			// which.
			while (fetching() && seconds_since(start) * 1000 < ms)
			{
				deliver();
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
			}
			return !fetching();
		}
	protected:
		void processResult(std::string reply) override
		{
			results.push_back(reply);
		}
		std::string toURL(std::string query) override
		{
			// An empty query gives an empty URL, the sign that there is nothing to fetch.
			return query.empty() ? "" : _host + "/q?" + query;
		}
		void handleError() override
		{
			errors++;
		}
	private:
		std::string _host;
	};

	// Chooses the server's answer by the request's path, so a test selects a behaviour through the
	// URL it asks for. Paths under /q? come from RecordingFetcher, those under /db/ from the
	// download tests.
	stand_in::Reply reply_for(const stand_in::Request &r)
	{
		const std::string &t = r.target;
		if (t == "/ok")
		{
			return {200, "{\"a\":1}"};
		}
		if (t == "/empty")
		{
			return {200, ""};
		}
		if (t == "/error")
		{
			return {500, "{\"error\":\"server\"}"};
		}
		if (t == "/missing")
		{
			return {404, "not here"};
		}
		if (t == "/cut")
		{
			return {200, std::string(2000, 'x'), 0, true};
		}
		if (t.rfind("/hang", 0) == 0 || t.rfind("/q?hang", 0) == 0)
		{
			stand_in::Reply h;
			// The request is taken in but not answered, which leaves the client to its time-out or
			// to being stopped.
			h.hang = true;
			return h;
		}
		if (t.rfind("/q?slow", 0) == 0)
		{
			return {200, "slow", 300};
		}
		if (t.rfind("/db/1abc/", 0) == 0 || t.rfind("/db/3old/", 0) == 0)
		{
			return {200, "HEADER    DOWNLOADED\nEND\n"};
		}
		if (t.rfind("/db/2xyz/", 0) == 0)
		{
			// A page with status 200 that is not a PDB file, so the status alone does not make it
			// a structure.
			return {200, "<html>no such entry</html>"};
		}
		// Echoes the path, which lets a test see exactly what was sent. /db/4err/ ends up here too
		// and gets text that is no PDB file.
		return {200, "query " + t};
	}
}

TEST(UrlEncode, KeepsUnreservedBytesAndEncodesTheRestInLowerCaseHex)
{
	struct Case
	{
		std::string in, out;
	} cases[] = {
		{" ", "%20"},
		{"AZaz09-._~", "AZaz09-._~"},
		{"\xC3", "%c3"},
		{"P12345", "P12345"},
		{"a\"b\\c", "a%22b%5cc"},
		{"{ x: [\"1\"] }", "%7b%20x%3a%20%5b%221%22%5d%20%7d"},
		{"a&b=c#d/e?f", "a%26b%3dc%23d%2fe%3ff"},
		{"", ""},
	};
	for (const Case &c : cases)
	{
		std::string text = c.in;
		// Works in place and byte by byte: C3 must become %c3 even where char is signed, without
		// extra leading digits.
		urlencode(text);
		EXPECT_EQ(text, c.out) << c.in;
	}
}

TEST(PdbCode, IsADigitAndThreeLettersOrDigits)
{
	struct Case
	{
		const char *code;
		bool lower, upper;
	} cases[] = {
		{"1abc", true, true}, {"9z9z", true, true}, {"1ABC", false, true},
		{"abcd", false, false}, {"1ab", false, false},
		{"1abcd", false, false}, {"1a/c", false, false},
		{"../x", false, false}, {"1a.c", false, false},
		{"", false, false}, {"1a c", false, false},
	};
	for (const Case &c : cases)
	{
		// The plain call takes lower case only; with true as second argument capitals pass as
		// well. That is why 1ABC is the one code with different answers.
		EXPECT_EQ(is_pdb_code(c.code), c.lower) << c.code;
		EXPECT_EQ(is_pdb_code(c.code, true), c.upper) << c.code;
	}
}

TEST(WebSettings, HostsAndTimeOutsComeFromTheEnvironmentWithDefaults)
{
	EXPECT_EQ(web_host(WebService::SequenceDatabase), "https://rest.uniprot.org");
	EXPECT_EQ(web_host(WebService::StructureMetadata), "https://data.rcsb.org");
	EXPECT_EQ(web_host(WebService::StructureSearch), "https://search.rcsb.org");
	EXPECT_EQ(web_host(WebService::RefinedStructures), "https://pdb-redo.eu");
	{
		Setting s("KELVO_PDB_REDO_HOST", "http://127.0.0.1:8080//");
		// Both closing slashes are trimmed, so a path that starts with a slash can be appended to
		// the host.
		EXPECT_EQ(web_host(WebService::RefinedStructures),
		          "http://127.0.0.1:8080");
	}

	// Every request verifies the peer and its name, and is bounded in time.
	RequestOptions o = request_options();
	EXPECT_EQ(o.verifyPeer, 1);
	EXPECT_EQ(o.verifyHost, 2);
	EXPECT_EQ(o.followRedirects, 0);
	EXPECT_EQ(o.protocols, "http,https");
	EXPECT_EQ(o.transferTimeout, 120);
	EXPECT_EQ(o.connectTimeout, 10);
	EXPECT_GT(o.replyLimit, 0u);
	{
		Setting s("KELVO_WEB_TIMEOUT", "3");
		o = request_options();
		EXPECT_EQ(o.transferTimeout, 3);
		// The limit for connecting is 10 seconds by default but never more than the limit for the
		// whole transfer, so 3 lowers both.
		EXPECT_EQ(o.connectTimeout, 3);
	}
	for (const char *nonsense : {"0", "-5", "soon", ""})
	{
		Setting s("KELVO_WEB_TIMEOUT", nonsense);
		// Zero, negative numbers and text that is not a number are ignored in favour of the
		// default 120.
		EXPECT_EQ(request_options().transferTimeout, 120) << nonsense;
	}
}

TEST(PullOneUrl, OnlyACompleteReplyWithA2xxStatusCountsAsAReply)
{
	// One second keeps the /hang transfer from holding up the test for the default two minutes.
	Setting timeout("KELVO_WEB_TIMEOUT", "1");
	stand_in::Server server(reply_for);
	std::string h = server.host();
	Captured out;

	Collected c = run_fetch_job({h + "/ok", h + "/empty", h + "/error",
	                       h + "/missing", h + "/cut", h + "/hang"}, true);
	// /empty counts as a reply because it is complete and has status 200, even though its body is
	// empty.
	EXPECT_EQ(c.replies, (std::vector<std::string>{"{\"a\":1}", ""}));
	// The four are /error, /missing, /cut and /hang. The cut transfer carries status 200, so its
	// missing bytes alone make it a failure.
	ASSERT_EQ(c.failures.size(), 4u);
	EXPECT_EQ(c.failures[0], "HTTP status 500");
	EXPECT_EQ(c.failures[1], "HTTP status 404");
	EXPECT_TRUE(out.has("Could not fetch " + h + "/cut"));
	EXPECT_TRUE(out.has("Could not fetch " + h + "/hang"));
	// Six URLs and six requests: a failed transfer is not tried again.
	EXPECT_EQ(server.requests().size(), 6u);

	// Without a failure callback, a failure reaches the callback as an
	// empty reply; a closed port fails at once.
	int closedPort = 0;
	{
		// The server lives only for this block, which leaves a port number that nothing listens
		// on.
		stand_in::Server gone(reply_for);
		closedPort = gone.port();
	}
	c = run_fetch_job({h + "/error", "http://127.0.0.1:" +
	             std::to_string(closedPort) + "/ok", h + "/ok"}, false);
	// One callback per URL, in order, so the caller can still tell which transfer each entry
	// belongs to.
	EXPECT_EQ(c.replies, (std::vector<std::string>{"", "", "{\"a\":1}"}));

	// Only http and https.
	c = run_fetch_job({"file:///etc/passwd"}, true);
	EXPECT_TRUE(c.replies.empty());
	EXPECT_EQ(c.failures.size(), 1u);
}

TEST(PullOneUrl, AServerThatNeverAnswersIsGivenUpAfterTheTimeOut)
{
	Setting timeout("KELVO_WEB_TIMEOUT", "1");
	stand_in::Server server(reply_for);
	Captured out;
	auto start = std::chrono::steady_clock::now();
	Collected c = run_fetch_job({server.host() + "/hang"}, true);
	double took = seconds_since(start);
	EXPECT_EQ(c.failures.size(), 1u);
	// The lower bound shows that the time-out of one second was really waited for, with a little
	// slack for the clock; the upper bound shows that it took effect.
	EXPECT_GE(took, 0.9);
	EXPECT_LT(took, 5.0);
}

TEST(PullOneUrl, AnEmptyListPerformsNothingAndCallsNothing)
{
	stand_in::Server server(reply_for);
	Collected c = run_fetch_job({}, true);
	EXPECT_TRUE(c.replies.empty());
	EXPECT_TRUE(c.failures.empty());
	// Counts connections and not requests, so even opening one without using it would show.
	EXPECT_EQ(server.connections(), 0u);
}

TEST(Fetcher, DeliversOneReplyAtATimeOnTheCallersThread)
{
	stand_in::Server server(reply_for);
	RecordingFetcher f(server.host());

	// The delayed answer keeps this request running while the checks below are made.
	ASSERT_TRUE(f.load("slow"));
	EXPECT_TRUE(f.fetching());
	// A second request while the first runs is refused.
	EXPECT_FALSE(f.load("other"));
	// The reply must not reach the scene from the worker thread; nothing has called deliver() yet.
	EXPECT_TRUE(f.results.empty());
	ASSERT_TRUE(f.waitForAnswer());
	EXPECT_EQ(f.results, (std::vector<std::string>{"slow"}));
	EXPECT_EQ(server.requests().size(), 1u);
	// A further call with nothing waiting must not hand over the same reply twice.
	f.deliver();
	EXPECT_EQ(f.results.size(), 1u);

	// The next may start once the last is delivered.
	ASSERT_TRUE(f.load("x%20y"));
	ASSERT_TRUE(f.waitForAnswer());
	// The query was already encoded and must arrive unchanged, not encoded a second time.
	EXPECT_EQ(f.results.back(), "query /q?x%20y");
	EXPECT_EQ(f.errors, 0);

	// A query that makes no URL starts nothing.
	EXPECT_FALSE(f.load(""));
	EXPECT_FALSE(f.fetching());
}

TEST(Fetcher, AFailedTransferGoesToHandleErrorNotProcessResult)
{
	stand_in::Server server([](const stand_in::Request &)
	{
		return stand_in::Reply{503, "busy"};
	});
	RecordingFetcher f(server.host());
	Captured out;
	ASSERT_TRUE(f.load("anything"));
	ASSERT_TRUE(f.waitForAnswer());
	// A failure also ends the fetching state, otherwise waitForAnswer() above would have run out
	// its time.
	EXPECT_EQ(f.errors, 1);
	EXPECT_TRUE(f.results.empty());
}

TEST(Fetcher, ClosingDuringARequestAbandonsItWithoutDelivering)
{
	// With a minute allowed, an end within 10 seconds cannot be due to the time-out.
	Setting timeout("KELVO_WEB_TIMEOUT", "60");
	stand_in::Server server(reply_for);
	auto start = std::chrono::steady_clock::now();
	{
		RecordingFetcher f(server.host());
		ASSERT_TRUE(f.load("hang"));
		// Makes sure the request has reached the server before f is destroyed at the end of the
		// block.
		ASSERT_TRUE(server.waitForRequests(1));
	}
	// Well before the time-out: the request was abandoned, not waited for.
	EXPECT_LT(seconds_since(start), 10.0);
}

TEST(Download, WritesPdbRepliesOnceAndSkipsTheRest)
{
	Project project("download");
	stand_in::Server server([](const stand_in::Request &r)
	{
		stand_in::Reply reply = reply_for(r);
		// The delay holds the download open long enough for the checks on downloading() and on the
		// second job to find it running.
		reply.delayMs = 100;
		return reply;
	});
	std::string h = server.host();
	// The user's own file of that name, whose text must survive the download.
	write_text("3old.pdb", "HEADER    MINE\n");
	Captured out;

	ThreadStuff *job = new ThreadStuff("", FileManager::acceptDownload,
	                                   nullptr);
	// One structure to keep, one web page, one whose file already exists and one reply that is
	// plain text.
	job->urls = {h + "/db/1abc/1abc_final.pdb", h + "/db/2xyz/2xyz_final.pdb",
	             h + "/db/3old/3old_final.pdb", h + "/db/4err/4err_final.pdb"};
	ASSERT_TRUE(FileManager::startDownload(job));
	EXPECT_TRUE(FileManager::downloading());
	// One download at a time.
	ThreadStuff *second = new ThreadStuff(h + "/db/1abc/1abc_final.pdb",
	                                      FileManager::acceptDownload, nullptr);
	EXPECT_FALSE(FileManager::startDownload(second));

	auto start = std::chrono::steady_clock::now();
	while (FileManager::downloading() && seconds_since(start) < 10)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	ASSERT_FALSE(FileManager::downloading());
	// Called after the work has ended as well, so that the finished thread is joined before the
	// project goes.
	FileManager::stopDownload();

	EXPECT_EQ(read_text("1abc.pdb"), "HEADER    DOWNLOADED\nEND\n");
	EXPECT_TRUE(Project::files().hasFile("1abc.pdb"));
	EXPECT_TRUE(out.has("Skipping " + h + "/db/2xyz/2xyz_final.pdb"));
	EXPECT_FALSE(Project::files().hasFile("2xyz.pdb"));
	EXPECT_EQ(read_text("3old.pdb"), "HEADER    MINE\n");
	EXPECT_TRUE(out.has("filename 3old.pdb already exists"));
	EXPECT_FALSE(std::ifstream("2xyz.pdb").good());
	// One request for each URL of the first job. The existing 3old.pdb is therefore noticed only
	// after its reply has come, and the refused second job sent nothing.
	EXPECT_EQ(server.requests().size(), 4u);
}

TEST(Download, StoppingAbandonsWhatIsLeftAndJoins)
{
	Project project("download_stop");
	stand_in::Server server(reply_for);
	std::string h = server.host();
	ThreadStuff *job = new ThreadStuff("", FileManager::acceptDownload,
	                                   nullptr);
	job->urls = {h + "/hang/1", h + "/db/1abc/1abc_final.pdb"};
	ASSERT_TRUE(FileManager::startDownload(job));
	// Stopping before the first request is under way would not test the abandoning of a running
	// transfer.
	ASSERT_TRUE(server.waitForRequests(1));
	auto start = std::chrono::steady_clock::now();
	FileManager::stopDownload();
	EXPECT_LT(seconds_since(start), 10.0);
	EXPECT_FALSE(FileManager::downloading());
	// Only the hanging request was made; the second URL, which would have given a valid file, must
	// not be started after the stop.
	EXPECT_EQ(server.requests().size(), 1u);
	EXPECT_FALSE(std::ifstream("1abc.pdb").good());
}
