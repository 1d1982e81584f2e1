// The state file on the real environment, as a user meets it: "Menu" then
// "Save" writes kelvo.json with its five parts, and the next run in that
// folder restores it before its own commands.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "program_output.h"

TEST(StateFile, MenuSaveWritesFiveKeysAndTheNextRunRestoresThem)
{
	std::string dir = "/tmp/kelvo_state_file_" + std::to_string(getpid());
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

	nlohmann::json doc = nlohmann::json::parse(slurp(dir + "/kelvo.json"),
	                                           nullptr, false);
	ASSERT_TRUE(doc.is_object()) << slurp(dir + "/first.log");
	std::set<std::string> keys;
	for (auto it = doc.begin(); it != doc.end(); ++it)
	{
		keys.insert(it.key());
	}
	EXPECT_EQ(keys, (std::set<std::string>{"entity_manager", "file_manager",
	                                       "metadata", "model_manager",
	                                       "path_manager"}));
	EXPECT_EQ(doc["file_manager"]["files"],
	          nlohmann::json::array({"1tii.pdb", "1hpv.pdb"}));
	EXPECT_EQ(doc["model_manager"]["models"].size(), 2u);

	// Second run beside it: restored first, then the report shows both.
	std::string second = capture("cd " + dir + " && env -u MAC_NATIVE_APP xvfb-run -a -s "
	                             "'-screen 0 1600x1000x24' timeout 120 " +
	                             KELVO_PROGRAM + " report exit 2>/dev/null; "
	                             "echo \"status: $?\"");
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
		at = found + 1;
	}
	EXPECT_EQ(second.find("Could not find json environment"), std::string::npos);
	system(("rm -rf " + dir).c_str());
}
