// The state file on the real environment, as a user meets it: "Menu" then
// "Save" writes kelvo.json with its five parts, and the next run in that
// folder restores it before its own commands.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "program_output.h"

TEST(StateFile, MenuSaveWritesFiveKeysAndTheNextRunRestoresThem)
{
	std::string dir = "/tmp/kelvo_state_file_" + std::to_string(getpid());
	// A folder left by an earlier process with the same number is removed first. The link gives
	// the program its assets, since it runs inside this folder.
	ASSERT_EQ(system(("rm -rf " + dir + " && mkdir " + dir + " && cp " +
	                  std::string(KELVO_TEST_DATA_DIR) + "/1tii.pdb " +
	                  KELVO_TEST_DATA_DIR + "/1hpv.pdb " + dir + " && ln -s " +
	                  KELVO_ASSET_DIR + " " +
	                  dir + "/assets").c_str()), 0);

	// First run: two models made, then the file menu's Save is clicked.
	std::string first = capture("cd " + dir + " && env -u MAC_NATIVE_APP xvfb-run -a -s "
	                            "'-screen 0 1600x1000x24' timeout 120 " +
	                            KELVO_SCRIPT_DIR + "/save_by_menu.sh " + KELVO_PROGRAM +
	                            " first.log 'Model 1' load=1tii.pdb,1hpv.pdb "
	                            "automodel report");
	EXPECT_NE(first.find("saved\n"), std::string::npos) << first;
	EXPECT_NE(first.find("status: 0\n"), std::string::npos) << first;

	// With exceptions turned off, text that is not JSON gives a discarded value. The check for an
	// object then fails and prints the program's log instead of throwing.
	nlohmann::json doc = nlohmann::json::parse(slurp(dir + "/kelvo.json"),
	                                           nullptr, false);
	ASSERT_TRUE(doc.is_object()) << slurp(dir + "/first.log");
	std::set<std::string> keys;
	for (auto it = doc.begin(); it != doc.end(); ++it)
	{
		keys.insert(it.key());
	}
	// Comparing whole sets catches an extra key as well as a missing one.
	EXPECT_EQ(keys, (std::set<std::string>{"entity_manager", "file_manager",
	                                       "metadata", "model_manager",
	                                       "path_manager"}));
	// The files keep the order in which load named them, while the report below lists the models
	// by name, 1hpv first.
	EXPECT_EQ(doc["file_manager"]["files"],
	          nlohmann::json::array({"1tii.pdb", "1hpv.pdb"}));
	EXPECT_EQ(doc["model_manager"]["models"].size(), 2u);

	// Second run beside it: restored first, then the report shows both.
	std::string second = capture("cd " + dir + " && env -u MAC_NATIVE_APP xvfb-run -a -s "
	                             "'-screen 0 1600x1000x24' timeout 120 " +
	                             KELVO_PROGRAM + " report exit 2>/dev/null; "
	                             "echo \"status: $?\"");
	// The two model lines follow each other directly: automodel made no entities, and each entity
	// would have added a line under each model.
	const char *expected[] = {
		"Loading json environment kelvo.json...\n",
		"done.\n",
		"No. of models: 2\n[R: refined, NR: not refined]\n"
		"Model 0: 1hpv\nModel 1: 1tii\n",
		"status: 0\n",
	};
	size_t at = 0;
	for (const char *line : expected)
	{
		size_t found = second.find(line, at);
		ASSERT_NE(found, std::string::npos) << "missing or out of order: "
		                                    << line << "\n" << second;
		// The next search starts one character past this find, so the texts must appear in the
		// order given, with other output allowed between them.
		at = found + 1;
	}
	EXPECT_EQ(second.find("Could not find json environment"), std::string::npos);
	system(("rm -rf " + dir + " " + dir + ".*.log").c_str());
}

TEST(StateFile, TheProgramRefusesWhatWouldSpoilTheProjectAndKeepsAnUnreadableOne)
{
	std::string dir = "/tmp/kelvo_state_refusals_" + std::to_string(getpid());
	ASSERT_EQ(system(("rm -rf " + dir + " && mkdir " + dir + " && cp " +
	                  std::string(KELVO_TEST_DATA_DIR) + "/1hpv.pdb " + dir +
	                  " && ln -s " + KELVO_ASSET_DIR + " " + dir + "/assets").c_str()), 0);
	auto write = [&](const std::string &name, const std::string &text)
	{
		std::ofstream out(dir + "/" + name, std::ios::binary);
		out << text;
	};
	// The literal is split because C is a hex digit and would be taken into the escape. The lone
	// byte 0xB0 on the second line is not valid UTF-8.
	write("latin1.csv", "filename,temperature\n1hpv.pdb,20\xb0" "C\n");
	write("plain.csv", "name,resolution\n1hpv.pdb,2.0\n");
	write("projects.txt", "a:/tmp\n");
	// 0xE9 opens a longer UTF-8 sequence, but a dot follows, so the file name is not valid UTF-8.
	write("caf\xe9.pdb", slurp(std::string(KELVO_TEST_DATA_DIR) + "/1hpv.pdb"));
	// Left by a save that was killed: no process has this number now.
	pid_t gone = fork();
	// The child ends with _exit so that it neither flushes the buffers it shares with the test
	// process nor runs that process's exit handlers. Waiting for it below frees its number.
	if (gone == 0)
	{
		_exit(0);
	}
	waitpid(gone, nullptr, 0);
	std::string stale = "kelvo.json.tmp." + std::to_string(gone);
	write(stale, "{\"half");

	std::string run = "cd " + dir + " && env -u MAC_NATIVE_APP xvfb-run -a -s "
	                  "'-screen 0 1600x1000x24' timeout 120 " + KELVO_PROGRAM + " ";
	std::string first = capture(run + "get-files-native-app add=latin1.csv "
	                            "add=plain.csv add=1hpv.pdb exit 2>/dev/null");
	const char *lines[] = {
		"Warning: skipping file caf\\xE9.pdb: its name is not valid UTF-8\n",
		"latin1.csv is not UTF-8 text (byte 0xB0 on line 2); save it as UTF-8 "
		"and add it again\n",
		"File plain.csv is not readable or is not metadata.\n",
		"File 1hpv.pdb is not readable or is not metadata.\n",
	};
	// The order follows the commands: the folder search warns first, then each add answers in
	// turn.
	size_t at = 0;
	for (const char *line : lines)
	{
		size_t found = first.find(line, at);
		ASSERT_NE(found, std::string::npos) << "missing or out of order: "
		                                    << line << "\n" << first;
		at = found + 1;
	}
	// A result other than 0 means that the file is gone: the program removes a temporary file
	// whose process no longer runs.
	EXPECT_NE(access((dir + "/" + stale).c_str(), F_OK), 0) << "stale temporary kept";

	// A Save lists the user's files only.
	std::string saved = capture("cd " + dir + " && env -u MAC_NATIVE_APP xvfb-run -a -s "
	                            "'-screen 0 1600x1000x24' timeout 120 " +
	                            KELVO_SCRIPT_DIR + "/save_by_menu.sh " + KELVO_PROGRAM +
	                            " " + dir + ".saved.log 'Found file' load=1hpv.pdb "
	                            "get-files-native-app");
	// This run's log lies beside the folder and not in it, so the log cannot turn up among the
	// files the program finds.
	nlohmann::json doc = nlohmann::json::parse(slurp(dir + "/kelvo.json"), nullptr, false);
	ASSERT_TRUE(doc.is_object()) << saved << slurp(dir + ".saved.log");
	std::set<std::string> files;
	for (const auto &f : doc["file_manager"]["files"])
	{
		files.insert(f.get<std::string>());
	}
	// The badly named file, projects.txt and the state file itself must be absent. A set is used
	// because the order found in a folder is not fixed.
	EXPECT_EQ(files, (std::set<std::string>{"1hpv.pdb", "latin1.csv", "plain.csv"}));

	// An unreadable state file: the same clicks leave it as it was.
	const std::string broken = "{\"file_manager\": {\"files\": 3}}";
	// The text is valid JSON, but files is a number where a list belongs, so reading fails on the
	// content and not on the syntax.
	write("kelvo.json", broken);
	// Clears any backup of the earlier state file before the third run; it does not matter if
	// there is none.
	std::remove((dir + "/kelvo.json.bak").c_str());
	std::string third = capture("cd " + dir + " && env -u MAC_NATIVE_APP xvfb-run -a -s "
	                            "'-screen 0 1600x1000x24' timeout 120 " +
	                            KELVO_SCRIPT_DIR + "/save_by_menu.sh " + KELVO_PROGRAM +
	                            " " + dir + ".third.log 'cannot be read'");
	std::string log = slurp(dir + ".third.log");
	EXPECT_NE(log.find("State file kelvo.json cannot be read"), std::string::npos) << log;
	// The file must be the same byte for byte, so the Save in this run may not have replaced it.
	EXPECT_EQ(slurp(dir + "/kelvo.json"), broken);
	system(("rm -rf " + dir + " " + dir + ".*.log").c_str());
}
