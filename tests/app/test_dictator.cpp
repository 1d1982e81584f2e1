// The command interpreter's logic, in-process with a host that records
// what it is asked: argument splitting, commands before files, loading
// lists split at commas, the help table, errors that do not stop later
// commands, exporting, the report and the command thread's stop and join.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/CommandHost.h"
#include "app/Dictator.h"
#include "app/Reporter.h"

namespace
{
	// Drives a Dictator with scripted arguments and checks two records: the text it writes to a
	// stream, and the host calls logged here in order. FakeHost stands in for the application, and
	// certain file names and ids make it refuse or throw. Most tests drain the queue on the test's
	// own thread, either through runAll or with their own nextJob loop, so their results are
	// deterministic. The last few tests start the command thread instead. The call log has no
	// lock, so they read it only after that thread has been waited for or its Dictator destroyed.
	struct FakeHost : public CommandHost
	{
		virtual void loadState(const std::string &path)
		{
			calls.push_back("state:" + path);
			if (path == "broken.json")
			{
				throw std::runtime_error("broken.json is not a JSON state file");
			}
		}
		// In these tests this is logged only after loadState throws: "state:broken.json" is
		// followed by "finish", while a state that loads leaves no such entry.
		virtual void finishProgress()
		{
			calls.push_back("finish");
		}
		virtual bool acceptFile(const std::string &name)
		{
			// Logged before anything can fail, so a refused or throwing file still shows up in
			// calls as an attempt.
			calls.push_back("file:" + name);
			if (name == "unreadable.pdb")
			{
				throw std::runtime_error("Could not read unreadable.pdb");
			}
			// A name is accepted once. A second "b.pdb" is already in known, so it returns false
			// just as "missing.pdb" does.
			bool fresh = std::find(known.begin(), known.end(), name) == known.end();
			bool ok = !name.empty() && name != "missing.pdb" && fresh;
			if (ok)
			{
				known.push_back(name);
			}
			return ok;
		}
		virtual bool addMetadata(const std::string &file)
		{
			calls.push_back("add:" + file);
			return file == "meta.csv";
		}
		virtual void autoModel()
		{
			calls.push_back("automodel");
		}
		virtual void rescan()
		{
			calls.push_back("rescan");
		}
		virtual void loadGlobFiles()
		{
			calls.push_back("glob");
		}
		virtual std::vector<std::string> modelIds()
		{
			return {"1tii", "1HPV"};
		}
		virtual std::string findModel(const std::string &lower)
		{
			// Takes the lowered name and gives back the id in its stored case, so "1hpv" finds
			// "1HPV". An empty result means no such model.
			return lower == "1hpv" ? "1HPV" : (lower == "1tii" ? "1tii" : "");
		}
		virtual std::string exportModel(const std::string &id)
		{
			calls.push_back("export:" + id);
			// The attempt is already logged by now, so a test can see that the export was tried
			// even though it threw.
			if (id == exportFails)
			{
				throw std::runtime_error("Cannot write PDB file: kelvo_" + id + ".pdb");
			}
			return "Wrote kelvo_" + id + ".pdb";
		}
		virtual void saveState(bool)
		{
			calls.push_back("save");
		}
		virtual ReportData reportData()
		{
			calls.push_back("report");
			return ReportData();
		}
		// Every host request in order, written as a tag, or as a tag, a colon and the argument.
		// The tests compare the whole list, so an extra, missing or reordered call fails them.
		std::vector<std::string> calls;
		std::vector<std::string> known;
		// The one id whose export throws. It must match the stored case, "1HPV" rather than
		// "1hpv".
		std::string exportFails;
	};

	// Runs the arguments in order on the caller's thread.
	std::string runAll(FakeHost &host, const std::vector<std::string> &args,
	                   bool *quit = nullptr)
	{
		std::ostringstream out;
		Dictator d(&host, out);
		if (quit)
		{
			d.setQuit([quit] { *quit = true; });
		}
		d.setArgs(args);
		// nextJob() runs one queued argument per call and returns false once the queue is drained
		// or a command has ended the run, so the loop body stays empty.
		while (d.nextJob())
		{
		}
		return out.str();
	}

	// A scratch working folder for tests that need files by name.
	struct InFolder
	{
		InFolder()
		{
			char buf[4096];
			// Kept so that the destructor can return here. The working folder belongs to the whole
			// process, and later tests would otherwise start in a deleted folder.
			old = getcwd(buf, sizeof(buf));
			// The process id keeps parallel test runs apart. Tests within one process share this
			// path, so each must remove it before the next one uses it.
			dir = "/tmp/kelvo_dictator_" + std::to_string(getpid());
			std::string cmd = "mkdir -p " + dir;
			EXPECT_EQ(system(cmd.c_str()), 0);
			EXPECT_EQ(chdir(dir.c_str()), 0);
		}
		~InFolder()
		{
			// Leave the folder before deleting it, so the process is never left standing in a
			// removed directory.
			EXPECT_EQ(chdir(old.c_str()), 0);
			std::string cmd = "rm -rf " + dir;
			EXPECT_EQ(system(cmd.c_str()), 0);
		}
		void touch(const std::string &name)
		{
			// The name is relative, so the file lands in the scratch folder only while this object
			// is alive.
			std::ofstream f(name);
			f << "x\n";
		}
		std::string old, dir;
	};
}

TEST(Dictator, SplitsAtTheFirstEqualsSign)
{
	struct Case
	{
		const char *arg, *command, *value;
	} cases[] = {
		{"report", "report", ""},
		{"load=a.pdb", "load", "a.pdb"},
		{"environment=a=b.json", "environment", "a=b.json"},
		{"load=", "load", ""},
		{"=x", "", "x"},
	};
	for (const Case &c : cases)
	{
		// Seeded with junk so that a splitter that leaves an output untouched is caught. "report"
		// must actively clear value, and "=x" must clear command.
		std::string command = "junk", value = "junk";
		splitCommand(c.arg, &command, &value);
		EXPECT_EQ(command, c.command) << c.arg;
		EXPECT_EQ(value, c.value) << c.arg;
	}
}

TEST(Dictator, RunsTheCommandRoadInOrderAndReportsWhatItCannotDo)
{
	FakeHost host;
	std::string out = runAll(host, {"environment=kelvo.json",
	                                "load=1tii.pdb,1hpv.pdb,missing.pdb",
	                                "add=meta.csv", "add=notes.txt", "foo",
	                                "=x", "automodel", "rescan",
	                                "get-files-native-app", "report"});
	// The report shows zero models although modelIds() lists two, because its figures come from
	// the default ReportData the host returns.
	EXPECT_EQ(out, "Found file: 1tii.pdb\n"
	               "Found file: 1hpv.pdb\n"
	               "File not found/accessible: missing.pdb\n"
	               "File notes.txt is not readable or is not metadata.\n"
	               "Command not recognised: foo\n"
	               "Command not recognised: \n"
	               "ENTITIES\n========\nNo. of entities: 0\n\n"
	               "MODELS\n======\nNo. of models: 0\n"
	               "[R: refined, NR: not refined]\n\n");
	// "foo" and "=x" are absent because an unrecognised command never reaches the host.
	// "notes.txt" is present because only the host can say it is not metadata.
	EXPECT_EQ(host.calls, (std::vector<std::string>{
	    "state:kelvo.json", "file:1tii.pdb", "file:1hpv.pdb",
	    "file:missing.pdb", "add:meta.csv", "add:notes.txt", "automodel",
	    "rescan", "glob", "report"}));
}

TEST(Dictator, LoadSplitsAtCommasOnlySoNamesKeepTheirSpaces)
{
	FakeHost host;
	// The first list gives four pieces, including an empty one between the two adjacent commas,
	// and "load=" gives one more empty piece. Each is offered to the host, making five calls.
	std::string out = runAll(host, {"load=my model.pdb,b.pdb,,b.pdb", "load="});
	EXPECT_EQ(host.calls, (std::vector<std::string>{
	    "file:my model.pdb", "file:b.pdb", "file:", "file:b.pdb", "file:"}));
	EXPECT_EQ(out, "Found file: my model.pdb\n"
	               "Found file: b.pdb\n"
	               "File not found/accessible: \n"
	               "File not found/accessible: b.pdb\n"
	               "File not found/accessible: \n");
}

TEST(Dictator, ABareArgumentIsACommandFirstAndAFileOnlyWhenNoCommandHasItsName)
{
	InFolder folder;
	folder.touch("exit");
	folder.touch("report");
	folder.touch("with space.pdb");
	FakeHost host;
	bool quit = false;
	// Files named "report" and "exit" both exist here, yet both arguments run as commands. The
	// trailing "automodel" must leave no trace, since "exit" ends the run first.
	std::string out = runAll(host, {"report", "with space.pdb", "exit",
	                                "automodel"}, &quit);
	// "report" reports, the file loads, "exit" ends the run.
	EXPECT_EQ(host.calls, (std::vector<std::string>{
	    "report", "file:with space.pdb"}));
	EXPECT_TRUE(quit);
	EXPECT_NE(out.find("Found file: with space.pdb\n"), std::string::npos);
}

TEST(Dictator, ACommandThatThrowsIsReportedAndTheNextOneRuns)
{
	FakeHost host;
	std::string out = runAll(host, {"environment=broken.json",
	                                "load=unreadable.pdb,a.pdb", "automodel"});
	// The throw abandons the rest of its own list, so "a.pdb" is never offered to the host, but
	// the next command still runs.
	EXPECT_EQ(host.calls, (std::vector<std::string>{
	    "state:broken.json", "finish", "file:unreadable.pdb", "automodel"}));
	EXPECT_EQ(out, "broken.json is not a JSON state file\n"
	               "Could not read unreadable.pdb\n");
}

TEST(Dictator, HelpPrintsTheTableAndEndsTheRunWhateverItsValue)
{
	const std::string table =
	"--help, -h, help\n     Displays available commands.\n"
	"add\n     Load metadata CSV file with 'model' or 'filename' column\n"
	"automodel\n     Auto-model atom coordinate files according to existing "
	"entities matching at least 80% sequence and default names\n"
	"environment\n     Link to json file (usually kelvo.json) to restore "
	"Kelvo environment\n"
	"exit\n     Exit Kelvo\n"
	"export\n     Export a model as a .pdb file\n"
	"get-files-native-app\n     Load files from three directories up in the "
	"Mac Kelvo app file\n"
	"load\n     Comma-separated list of files to load\n"
	"report\n     Report various statistics on the existing environment. "
	"Useful for debugging.\n"
	"rescan\n     Rescan existing models for existing entities matching at "
	"least 80% sequence and default names\n";

	for (const char *help : {"--help", "-h", "help", "help=anything"})
	{
		FakeHost host;
		bool quit = false;
		std::string out = runAll(host, {help, "automodel"}, &quit);
		EXPECT_EQ(out, table) << help;
		EXPECT_TRUE(quit);
		EXPECT_TRUE(host.calls.empty()) << help;
	}
	// The table prints ten entries, but "--help", "-h" and "help" share one line and are three
	// separate commands: 9 + 3 = 12.
	EXPECT_EQ(Dictator::_commands.size(), 12u);
}

TEST(Dictator, ExportWritesEveryModelOrTheOneNamedInAnyCase)
{
	struct Case
	{
		const char *arg;
		std::string out;
		std::vector<std::string> calls;
		// Rows that leave this out expect every write to succeed. A failing row still lists the
		// failed id in calls, because the attempt is logged before the throw.
		std::string fails;
	} cases[] = {
		{"export", "Exporting all models...\nExporting model 1tii... \n"
		           "Wrote kelvo_1tii.pdb\nExporting model 1HPV... \n"
		           "Wrote kelvo_1HPV.pdb\nDone.\n",
		 {"export:1tii", "export:1HPV"}},
		{"export=all", "Exporting all models...\nExporting model 1tii... \n"
		               "Wrote kelvo_1tii.pdb\nExporting model 1HPV... \n"
		               "Wrote kelvo_1HPV.pdb\nDone.\n",
		 {"export:1tii", "export:1HPV"}},
		// One failed write is reported and the next model still exported.
		{"export", "Exporting all models...\nExporting model 1tii... \n"
		           "Could not export model 1tii: Cannot write PDB file: kelvo_1tii.pdb\n"
		           "Exporting model 1HPV... \nWrote kelvo_1HPV.pdb\n"
		           "Done, but 1 model could not be exported.\n",
		 {"export:1tii", "export:1HPV"}, "1tii"},
		{"export=1hPV", "Exporting model 1hPV\nWrote kelvo_1HPV.pdb\n", {"export:1HPV"}},
		{"export=1hPV", "Exporting model 1hPV\nCould not export model 1HPV: "
		                "Cannot write PDB file: kelvo_1HPV.pdb\n", {"export:1HPV"}, "1HPV"},
		{"export=9XYZ", "Exporting model 9XYZ\nNo model named: 9xyz\n", {}},
	};
	for (const Case &c : cases)
	{
		FakeHost host;
		host.exportFails = c.fails;
		EXPECT_EQ(runAll(host, {c.arg}), c.out) << c.arg;
		EXPECT_EQ(host.calls, c.calls) << c.arg;
	}
}

TEST(Dictator, TheThreadRunsQueuedCommandsInOrderAndStopsAndJoinsOnExit)
{
	FakeHost host;
	std::ostringstream out;
	// Atomic because the callback sets it while the command thread is running and this thread
	// polls it.
	std::atomic<bool> quit{false};
	{
		Dictator d(&host, out);
		d.setQuit([&quit] { quit = true; });
		d.setArgs({"automodel"});
		d.setup();
		d.start();
		// Gives the thread time to finish "automodel" and go idle, so the arguments added next
		// have to wake it.
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		d.addArg("rescan");
		d.addArg("report");
		d.addArg("exit");
		// Queued behind "exit", so it must never run. The expected calls hold a single
		// "automodel", the one from setArgs.
		d.addArg("automodel");
		// A deadline turns an "exit" that never takes effect into a failed assertion instead of a
		// test that hangs.
		auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		while (!quit && std::chrono::steady_clock::now() < until)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		ASSERT_TRUE(quit);
		d.wait();
	}
	EXPECT_EQ(host.calls, (std::vector<std::string>{"automodel", "rescan",
	                                                "report"}));
	EXPECT_NE(out.str().find("Added an argument, notifying"), std::string::npos);
}

TEST(Dictator, DestroyingTheInterpreterStopsAndJoinsAnIdleThread)
{
	FakeHost host;
	std::ostringstream out;
	auto begin = std::chrono::steady_clock::now();
	{
		Dictator d(&host, out);
		d.setArgs({"rescan"});
		d.start();
		// Long enough for "rescan" to run and the thread to fall idle. The closing brace then
		// destroys the Dictator without any call to stop() or wait().
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
	EXPECT_EQ(host.calls, std::vector<std::string>{"rescan"});
}

TEST(Dictator, ExitEndsWithStatusOneAndALastLineNamingWhatFailed)
{
	// The first case needs a real a.pdb on disk. Its second load is refused by the host as already
	// known, and the expected status of 0 shows that this does not count as a failure.
	InFolder folder;
	folder.touch("a.pdb");
	struct Case
	{
		std::vector<std::string> args;
		int status;
		std::string last;
	} cases[] = {
		{{"load=a.pdb", "load=a.pdb", "report", "export", "exit"}, 0,
		 "Wrote kelvo_1HPV.pdb\nDone.\n"},
		{{"load=missing.pdb", "foo", "add=notes.txt", "exit", "report"}, 1,
		 "Exiting with status 1: 3 failures: File not found/accessible: "
		 "missing.pdb; Command not recognised: foo; File notes.txt is not "
		 "readable or is not metadata.\n"},
		{{"environment=broken.json", "export=9xyz", "exit"}, 1,
		 "Exiting with status 1: 2 failures: broken.json is not a JSON state "
		 "file; No model named: 9xyz\n"},
		{{"export", "exit"}, 1,
		 "Exiting with status 1: 1 failure: Could not export model 1tii: "
		 "Cannot write PDB file: kelvo_1tii.pdb\n"},
	};
	for (const Case &c : cases)
	{
		FakeHost host;
		if (c.args.front() == "export")
		{
			host.exportFails = "1tii";
		}
		std::ostringstream out;
		bool quit = false;
		Dictator d(&host, out);
		d.setQuit([&quit] { quit = true; });
		d.setArgs(c.args);
		while (d.nextJob())
		{
		}
		std::string text = out.str();
		// Guards the subtraction below, which would wrap round to a huge offset if the output were
		// shorter than the expected ending.
		ASSERT_GE(text.size(), c.last.size());
		// Only the tail is compared, which also proves that nothing is printed after it, such as
		// the report queued behind "exit" in the second case.
		EXPECT_EQ(text.substr(text.size() - c.last.size()), c.last) << text;
		EXPECT_EQ(d.exitStatus(), c.status) << c.args.front();
		EXPECT_TRUE(quit);
		// One model that cannot be written does not stop the next.
		if (c.args.front() == "export")
		{
			EXPECT_EQ(host.calls, (std::vector<std::string>{"export:1tii",
			                                                "export:1HPV"}));
		}
	}
}

TEST(Dictator, StoppingInterruptsALongModellingRun)
{
	// A modelling run that goes on until the host is interrupted.
	struct SlowHost : public FakeHost
	{
		virtual void autoModel()
		{
			std::unique_lock<std::mutex> lock(mutex);
			started = true;
			cv.notify_all();
			// The wait releases the mutex, so the test can see started and interrupt() can get in.
			// The flag is checked before sleeping, so an early interrupt is not lost. The 30
			// seconds only bound a run that nobody interrupts, which the one-second check below
			// would then fail.
			cv.wait_for(lock, std::chrono::seconds(30), [this]
			{
				return interrupted;
			});
		}
		virtual void interrupt()
		{
			std::lock_guard<std::mutex> lock(mutex);
			interrupted = true;
			cv.notify_all();
		}
		std::mutex mutex;
		std::condition_variable cv;
		bool started = false, interrupted = false;
	} host;

	std::ostringstream out;
	Dictator d(&host, out);
	d.setArgs({"automodel", "report"});
	d.start();
	{
		// Waiting for started makes sure stop() lands in the middle of modelling. The block must
		// close before stop() is called, because interrupt() needs this same mutex.
		std::unique_lock<std::mutex> lock(host.mutex);
		ASSERT_TRUE(host.cv.wait_for(lock, std::chrono::seconds(5),
		                             [&host] { return host.started; }));
	}
	auto begin = std::chrono::steady_clock::now();
	d.stop();
	d.wait();
	EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
	// SlowHost's autoModel() logs nothing, so an empty list means that the queued "report" was
	// dropped.
	EXPECT_TRUE(host.calls.empty()) << "nothing queued runs after the stop";
}
