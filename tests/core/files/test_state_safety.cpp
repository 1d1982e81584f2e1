// Saving never loses the project: a state file that could not be read, or
// that another program replaced, is not overwritten unasked and is kept as
// kelvo.json.bak; numbers no field can hold refuse the file; what the
// folder scan finds is listed only when it is the user's and UTF-8.
#include "environment_fixtures.h"

#include "core/data/Metadata.h"
#include "core/data/Rule.h"
#include "core/data/Ruler.h"
#include "core/files/atomic_write.h"
#include "core/files/state_file.h"
#include "core/utils/FileReader.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <functional>
#include <set>
#include <thread>

namespace
{
// A small project: one model of 1hpv, its metadata and a rule.
void small_project(Project &project)
{
	// The entity is set up before the model is built, and the metadata row names the same file as
	// the model.
	project.entity("HIV protease", seqres_letters("1hpv.pdb", "A"));
	project.add("1hpv.pdb");
	Captured quiet;
	Environment::autoModel();
	Rule rule(Rule::VaryColour);
	rule.header = "resolution";
	Project::env().metadata()->ruler().addRule(rule);
	Project::env().metadata()->addKeyValues({{"filename", Value("1hpv.pdb")},
	                                         {"resolution", Value("2.0")}},
	                                        false);
}

// Returns the message of what f throws, or empty text when it returns normally, so a test can
// check for success and for wording with one call. Exceptions not derived from std::exception pass
// through.
std::string error_of(const std::function<void()> &f)
{
	try
	{
		f();
	}
	catch (const std::exception &e)
	{
		return e.what();
	}
	return "";
}

// A pid that no process has: a child that has already been reaped.
pid_t dead_pid()
{
	pid_t pid = fork();
	if (pid == 0)
	{
		// _exit() leaves the child without running the exit handlers or flushing the buffers it
		// inherited from the test process.
		_exit(0);
	}
	// Until it is waited for, an ended child remains as a zombie and its pid still counts as
	// existing.
	waitpid(pid, nullptr, 0);
	return pid;
}
}

TEST(StateSafety, NumbersNoFieldCanHoldRefuseTheFileNamingTheKey)
{
	Project project("numbers");
	small_project(project);
	Project::env().save();
	const std::string good = read_text("kelvo.json");
	const json doc = json::parse(good);
	const json::json_pointer residues("/model_manager/models/0/molecules/0/sequence/residues");
	ASSERT_FALSE(doc.at(residues).empty());

	struct Case { const char *name; std::string pointer; json value; const char *key; };
	// Each value is valid JSON but does not fit its field. An int ends at 2147483647, so
	// 3000000000 is too large; a float ends near 3.4e38, so 1e300 is too large. The 7 fits an int
	// but is no rule type.
	const Case cases[] = {
		{"rule type far out of range", "/metadata/ruler/rules/0/type", 1e300, "\"type\""},
		{"rule type not a type", "/metadata/ruler/rules/0/type", 7, "\"type\""},
		{"rule minimum beyond a float", "/metadata/ruler/rules/0/min", 1e300, "\"min\""},
		{"rule label beyond an int", "/metadata/ruler/rules/0/label", 3000000000u, "\"label\""},
		{"residue number far out of range", residues.to_string() + "/0/id/num", 1e300, "\"num\""},
		{"residue number below an int", residues.to_string() + "/0/id/num", -3000000000ll, "\"num\""},
		{"transform beyond a float", "/model_manager/models/0/molecules/0/transforms",
		 json{{"A-PRO1:N", 1e300}}, "\"transforms\""},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		// Each case starts from a fresh copy of the good document, so exactly one case's change is
		// under test.
		json bad = doc;
		bad[json::json_pointer(c.pointer)] = c.value;
		if (c.pointer.find("transforms") != std::string::npos)
		{
			bad[json::json_pointer("/model_manager/models/0/molecules/0/refined")] = true;
		}
		// The damaged text goes to a file of its own; kelvo.json stays as saved, which the last
		// check of the test relies on.
		write_text("bad.json", bad.dump());
		Captured out;
		std::string err = error_of([] { Project::env().load("bad.json"); });
		EXPECT_NE(err.find("bad.json"), std::string::npos) << err;
		EXPECT_NE(err.find(c.key), std::string::npos) << err;
		// A refused load must leave the project in memory as it was: still one model and one rule.
		EXPECT_EQ(Project::models().objectCount(), 1u);
		EXPECT_EQ(Project::env().metadata()->ruler().rules().size(), 1u);
	}

	// What is in memory and not finite is never written as null.
	Project::env().metadata()->ruler().rules().front().min = INFINITY;
	// JSON has no way to write infinity, and the library would put null in its place. The save has
	// to fail before the file is touched, and its message gives the path to the value.
	std::string err = error_of([] { Project::env().save(); });
	EXPECT_NE(err.find("metadata/ruler/rules/0/min is not a finite number"),
	          std::string::npos) << err;
	EXPECT_EQ(read_text("kelvo.json"), good);
}

// Both cases run in one project. The confirmed save at the end of a round clears the warning, so
// the second round starts from a clean state with the model still in memory.
TEST(StateSafety, AnUnreadableStateFileIsReplacedOnlyWhenConfirmedAndKept)
{
	Project project("unread");
	small_project(project);
	struct Case { const char *name; std::string text; };
	const Case cases[] = {
		{"bad JSON", "{\"file_manager\": {\"files\": [\"a.pdb\"]"},
		{"wrong types", "{\"file_manager\": {\"files\": 3}, \"model_manager\": {}}"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		// The first text breaks off inside an object and fails in the parser; the second parses
		// but has a number where the file list should be.
		write_text("kelvo.json", c.text);
		{
			Captured out;
			EXPECT_NE(error_of([] { Project::env().load("kelvo.json"); }), "");
		}
		std::string warning = Project::env().saveWarning();
		EXPECT_NE(warning.find("kelvo.json could not be read"), std::string::npos)
			<< warning;
		std::string refused = error_of([] { Project::env().save(); });
		EXPECT_NE(refused.find("not replaced"), std::string::npos) << refused;
		// The refusal must leave the unreadable text in place byte for byte.
		EXPECT_EQ(read_text("kelvo.json"), c.text);

		// The second argument is the user's confirmation. The old text then moves to the backup
		// and the project in memory is written.
		Project::env().save("kelvo.json", true);
		EXPECT_EQ(read_text("kelvo.json.bak"), c.text);
		// The one model was in memory before the failed load, so this also shows that the failure
		// did not drop it.
		EXPECT_EQ(json::parse(read_text("kelvo.json"))["model_manager"]["models"].size(), 1u);
		EXPECT_EQ(Project::env().saveWarning(), "");
	}
}

TEST(StateSafety, AFileAnotherProgramReplacedIsNotOverwrittenUnasked)
{
	Project project("replaced");
	small_project(project);
	Project::env().save();
	EXPECT_EQ(Project::env().saveWarning(), "");
	// A repeated save over the file this environment wrote itself needs no confirmation.
	Project::env().save();

	// Another instance saves its project the same way: a new file renamed
	// over ours.
	write_text("theirs.json", "{\"theirs\": true}\n");
	// The rename puts a different file under the same name, rather than changing the contents of
	// the one that was saved.
	ASSERT_EQ(rename("theirs.json", "kelvo.json"), 0);
	std::string warning = Project::env().saveWarning();
	EXPECT_NE(warning.find("Another program changed kelvo.json"), std::string::npos)
		<< warning;
	EXPECT_NE(error_of([] { Project::env().save(); }), "");
	// The refused save must leave the other program's text alone; only the confirmed save below
	// replaces it, after keeping it in the backup.
	EXPECT_EQ(read_text("kelvo.json"), "{\"theirs\": true}\n");
	Project::env().save("kelvo.json", true);
	EXPECT_EQ(read_text("kelvo.json.bak"), "{\"theirs\": true}\n");

	// A state file that appears where there was none when this one looked.
	Project other("appeared");
	{
		Captured out;
		// Loading when there is no file makes the environment note its absence, so the file
		// written next counts as someone else's.
		Project::env().load("kelvo.json");
		EXPECT_TRUE(out.has("Could not find json environment."));
	}
	write_text("kelvo.json", "{}\n");
	EXPECT_NE(Project::env().saveWarning(), "");
}

TEST(StateSafety, SavingKeepsPermissionsWritesThroughLinksAndReportsFailures)
{
	Project project("links");
	small_project(project);
	ASSERT_EQ(mkdir("real", 0755), 0);
	write_text("real/state.json", "{}\n");
	ASSERT_EQ(chmod("real/state.json", 0640), 0);
	ASSERT_EQ(symlink("real/state.json", "kelvo.json"), 0);
	{
		Captured out;
		// An empty object is not a valid state file, so this load fails and the save that follows
		// needs confirmation.
		EXPECT_NE(error_of([] { Project::env().load("kelvo.json"); }), "");
	}
	Project::env().save("kelvo.json", true);

	struct stat link, target;
	// lstat() looks at the link itself, whereas stat() below follows it to the file it points to.
	ASSERT_EQ(lstat("kelvo.json", &link), 0);
	EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link was replaced by a file";
	ASSERT_EQ(stat("real/state.json", &target), 0);
	// The mask drops the file type bits and keeps the permission bits. 0640 differs from the mode
	// the folder was made with, so a match shows that the file's own mode was carried over.
	EXPECT_EQ(target.st_mode & 07777, 0640u);
	EXPECT_EQ(json::parse(read_text("real/state.json"))["model_manager"]["models"].size(), 1u);
	// The backup is made beside the real file, not beside the link.
	EXPECT_EQ(read_text("real/state.json.bak"), "{}\n");
	EXPECT_EQ(write_target("kelvo.json"), "real/state.json");

	// A link into a folder that is not there: reported, the link kept.
	ASSERT_EQ(symlink("gone/state.json", "other.json"), 0);
	// This save is not confirmed, so the error checked next must be the failure to write and not a
	// refusal to replace.
	std::string err = error_of([] { Project::env().save("other.json"); });
	EXPECT_NE(err.find("Could not write other.json"), std::string::npos) << err;
	ASSERT_EQ(lstat("other.json", &link), 0);
	EXPECT_TRUE(S_ISLNK(link.st_mode));
}

TEST(StateSafety, TemporariesOfKilledSavesGoAndTheScanListsOnlyTheUsersFiles)
{
	Project project("scan");
	write_text("1hpv.pdb", read_text(deposit_file("1hpv.pdb")));
	write_text("kelvo.json", "{}");
	write_text("kelvo.json.bak", "{}");
	write_text("projects.txt", "a:/tmp\n");
	ASSERT_EQ(mkdir("assets", 0755), 0);
	ASSERT_EQ(mkdir("data", 0755), 0);
	std::string dead = "kelvo.json.tmp." + std::to_string(dead_pid());
	// A temporary's name ends in the pid of the process that wrote it. The parent of this test is
	// running and is not the test itself, so its file stands for a save in progress elsewhere.
	std::string alive = "kelvo.json.tmp." + std::to_string(getppid());
	write_text(dead, "{\"half");
	write_text(alive, "{\"half");
	// The lone byte E9 opens a three-byte sequence in UTF-8, but a dot follows it, so the name is
	// invalid.
	write_text("caf\xe9.pdb", read_text(deposit_file("1hpv.pdb")));

	Captured out;
	Project::files().loadGlobFiles();
	std::vector<std::string> listed = Project::files().fileList();
	// Compared as sets because the order of the scan does not matter here. The state file, its
	// backup, the temporaries, projects.txt and the assets folder must all be absent, while the
	// folder data is listed.
	EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
	          (std::set<std::string>{"1hpv.pdb", "data"}));
	EXPECT_TRUE(out.has("Warning: skipping file caf\\xE9.pdb: its name is not "
	                    "valid UTF-8")) << out.str();

	// The next start (a load) or save removes what a dead save left; a
	// running process's temporary stays.
	EXPECT_NE(error_of([] { Project::env().load("kelvo.json"); }), "");
	EXPECT_FALSE(file_exists(dead));
	EXPECT_TRUE(file_exists(alive));
	// Put back so that the clean-up done by a save is tested apart from the one done by a load.
	write_text(dead, "{\"half");
	Project::env().save("kelvo.json", true);
	EXPECT_FALSE(file_exists(dead));
	EXPECT_EQ(json::parse(read_text("kelvo.json"))["file_manager"]["files"],
	          json::parse(R"(["1hpv.pdb", "data"])"));
}

TEST(StateSafety, AKillAtAnyPointOfASaveLeavesAWholeFile)
{
	Project project("killed");
	small_project(project);
	// Large enough that a save takes a while.
	for (int i = 0; i < 3000; i++)
	{
		// The notes alone come to 3000 x 200 = 600000 bytes, which gives the kill a good chance of
		// landing inside a write.
		Project::env().metadata()->addKeyValues({{"filename", Value("f" + std::to_string(i))},
		                                         {"note", Value(std::string(200, 'n'))}},
		                                        false);
	}
	Project::env().save();
	const std::string before = read_text("kelvo.json");
	const size_t rows = json::parse(before)["metadata"]["data"].size();

	for (int i = 0; i < 40; i++)
	{
		pid_t pid = fork();
		if (pid == 0)
		{
			// The child works on its own copy of the project, so the parent never gains this row.
			// Every child thus saves exactly one row more than the original, however many came
			// before it.
			Project::env().metadata()->addKeyValues({{"filename", Value("new")}}, false);
			for (;;)
			{
				Project::env().save("kelvo.json", true);
			}
		}
		// The wait grows from 2 ms in the first round to 60.5 ms in the last, so the kills fall at
		// different stages of a save.
		usleep(2000 + 1500 * i);
		kill(pid, SIGKILL);
		// Reaping the child ends its pid, which lets its temporary be recognised as left by a dead
		// process.
		waitpid(pid, nullptr, 0);
		std::string now = read_text("kelvo.json");
		// With false as the last argument the parser returns a discarded value for broken text
		// instead of throwing.
		json doc = json::parse(now, nullptr, false);
		ASSERT_FALSE(doc.is_discarded()) << "broken after a kill at " << i;
		// The old file, or a whole save with the child's one new row.
		EXPECT_TRUE(now == before || doc["metadata"]["data"].size() == rows + 1);
	}
	Captured out;
	// The load must both read the surviving file and clear away the temporaries of the killed
	// children.
	Project::env().load("kelvo.json");
	EXPECT_TRUE(out.has("done."));
	// system() returns a wait status with the exit code in the next byte up. grep exits with 1
	// when nothing matches, which gives 1 x 256 = 256.
	EXPECT_EQ(system("ls | grep -q 'kelvo.json.tmp'"), 256) << "temporary left";
}

TEST(StateSafety, TwoModelsOfOneNameAreKeptApart)
{
	Project project("twins");
	small_project(project);
	Project::env().save();
	json doc = json::parse(read_text("kelvo.json"));
	json twin = doc["model_manager"]["models"][0];
	// The names differ only in case, and that must be enough to count as the same name.
	twin["name"] = "1HPV";
	doc["model_manager"]["models"].push_back(twin);
	write_text("twins.json", doc.dump());

	Captured out;
	Project::env().load("twins.json");
	EXPECT_TRUE(out.has("Warning: the state file holds two models named 1HPV; "
	                    "the second is kept as 1HPV_2")) << out.str();
	ASSERT_EQ(Project::models().objectCount(), 2u);
	Model *second = Project::models().model("1hpv_2");
	ASSERT_NE(second, nullptr);
	ASSERT_FALSE(second->polymers().empty());
	// A polymer stores the id of its model, so the renaming has to reach the polymers as well.
	EXPECT_EQ(second->polymers().front().modelId(), "1HPV_2");
	// The first model keeps its name, and looking it up does not find the twin.
	EXPECT_EQ(Project::models().model("1hpv")->name(), "1hpv");
}

TEST(StateSafety, AddRefusesWhatIsNotAUtf8MetadataTable)
{
	Project project("add");
	write_text("1hpv.pdb", read_text(deposit_file("1hpv.pdb")));
	// The literal is split before the C because a hex escape would otherwise take that letter in
	// as another digit. B0 alone is the Latin-1 degree sign and is invalid in UTF-8, where the
	// sign is C2 B0, as in good.csv.
	write_text("latin1.csv", "filename,temperature\n1hpv.pdb,20\xb0" "C\n");
	write_text("plain.csv", "name,resolution\n1hpv.pdb,2.0\n");
	write_text("good.csv", "filename,temperature\n1hpv.pdb,20\xc2\xb0" "C\n");
	struct Case { const char *file; const char *error; };
	const Case cases[] = {
		{"latin1.csv", "latin1.csv is not UTF-8 text (byte 0xB0 on line 2)"},
		{"plain.csv", "File plain.csv is not readable or is not metadata."},
		{"1hpv.pdb", "File 1hpv.pdb is not readable or is not metadata."},
		{"missing.csv", "File missing.csv is not readable or is not metadata."},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.file);
		Captured out;
		std::string err = error_of([&] { Project::env().addMetadata(c.file); });
		EXPECT_NE(err.find(c.error), std::string::npos) << err;
		// A refused file must not leave some of its rows behind.
		EXPECT_TRUE(Project::env().metadata()->rows().empty());
	}
	EXPECT_EQ(Project::env().addMetadata("good.csv"), 1u);
	Project::env().save();
	// The degree sign is stored as its UTF-8 bytes, not as an escape sequence.
	EXPECT_NE(read_text("kelvo.json").find("20\xc2\xb0" "C"), std::string::npos);
}

TEST(StateSafety, ASaveWaitsForTheLoadThatIsRunning)
{
	Project project("waits");
	small_project(project);
	// This many rows keep the load busy long enough for the save to arrive while it is still
	// reading.
	for (int i = 0; i < 20000; i++)
	{
		Project::env().metadata()->addKeyValues({{"filename", Value("f" + std::to_string(i))}},
		                                        false);
	}
	Project::env().save("big.json");
	// Emptied first, so that whatever during.json holds can only have come from the load.
	Project::env().clear();
	Project::env().save("empty.json");

	// The load runs on a thread of its own, as the command thread runs
	// "environment="; the save comes while it reads.
	Captured out;
	std::thread loading([] { Project::env().load("big.json"); });
	// Waits for the load's first message; a save before that point could run ahead of the load and
	// write an empty project.
	while (!out.has("Loading json environment big.json..."))
	{
		std::this_thread::yield();
	}
	Project::env().save("during.json");
	loading.join();
	json doc = json::parse(read_text("during.json"));
	size_t rows = json::parse(read_text("big.json"))["metadata"]["data"].size();
	// The 20000 rows come on top of the one from small_project().
	EXPECT_GT(rows, 20000u);
	// A save that did not wait would hold fewer rows, or none.
	EXPECT_EQ(doc["metadata"]["data"].size(), rows);
	EXPECT_EQ(doc["model_manager"]["models"].size(), 1u);
}
