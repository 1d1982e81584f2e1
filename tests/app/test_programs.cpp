// Both programs start, open their window sized to the display, and end
// with status 0 on a quit; a failed start ends with a message and status 1.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "program_output.h"

namespace
{
	// The tag keeps the logs of one run apart and the process number keeps runs side by side
	// apart: "wide" in process 4321 gives /tmp/kelvo_test_app_wide_4321.log.
	std::string logFile(const std::string &tag)
	{
		return std::string("/tmp/kelvo_test_app_") + tag + "_" +
		       std::to_string(getpid()) + ".log";
	}

	struct Program
	{
		const char *name;
		const char *path;
	};

	const Program programs[] = {{"kelvo", KELVO_PROGRAM},
	                            {"drovenel", DROVENEL_PROGRAM}};
}

TEST(Programs, OpenTheirWindowAndEndWithStatusZeroOnQuit)
{
	for (const Program &p : programs)
	{
		std::string log = logFile(p.name);
		// A display of its own: windows other tests resize are not around.
		std::string out = capture("MAC_NATIVE_APP=1 xvfb-run -a -s "
		                      "'-screen 0 1600x1000x24' bash "
		                      "tests/app/run_program.sh " + std::string(p.path)
		                      + " " + log);
		// Both programs are held to the same window name, so the second one must also say Kelvo
		// and not its own name.
		EXPECT_NE(out.find("name: Kelvo\n"), std::string::npos) << p.name << out;
		EXPECT_NE(out.find("size: 1600x1000\n"), std::string::npos) << out;
		EXPECT_NE(out.find("status: 0\n"), std::string::npos) << out;
		// The log is read only after capture has returned, when the program has ended. Any 4.x
		// version matches, since the text stops at the dot.
		EXPECT_NE(slurp(log).find("OpenGL version: 4."), std::string::npos);
		remove(log.c_str());
	}
}

TEST(Programs, WideDisplayGetsAWindowOnePointSixTimesAsWideAsHigh)
{
	std::string log = logFile("wide");
	std::string out = capture("MAC_NATIVE_APP=1 xvfb-run -a -s '-screen 0 3000x1000x24' "
	                      "bash tests/app/run_program.sh " + std::string(KELVO_PROGRAM) + " " + log);
	// The height limits the window here: 1000 x 1.6 = 1600, so 1400 of the 3000 columns stay free.
	// On the 1600x1000 display of the other tests this rule and plain full size give the same
	// answer.
	EXPECT_NE(out.find("size: 1600x1000\n"), std::string::npos) << out;
	EXPECT_NE(out.find("status: 0\n"), std::string::npos) << out;
	remove(log.c_str());
}

TEST(Programs, FailedStartEndsWithAMessageAndStatusOne)
{
	// The first case names a video driver SDL does not have, so SDL itself fails to start. The
	// second makes Mesa offer only 3.3, so SDL starts and the request for a 4.0 context fails.
	struct Case
	{
		const char *environment;
		const char *message;
	} cases[] = {
		{"SDL_VIDEODRIVER=nosuch", "Unable to initialize SDL: "},
		{"MESA_GL_VERSION_OVERRIDE=3.3",
		 "Unable to create an OpenGL 4.0 core context: "},
	};
	for (const Case &c : cases)
	{
		// Standard error is joined to standard output so that the message is found on either. A
		// program that hangs is stopped by timeout, which gives 124, so the check for status 1
		// fails.
		std::string out = capture(std::string("MAC_NATIVE_APP=1 ") + c.environment +
		                      " timeout 20 " + KELVO_PROGRAM + " 2>&1; "
		                      "echo \"status: $?\"");
		EXPECT_NE(out.find(c.message), std::string::npos) << out;
		EXPECT_NE(out.find("status: 1\n"), std::string::npos) << out;
	}
}

TEST(Programs, EscapeAsksAndYesEndsWithStatusZero)
{
	std::string log = logFile("escape");
	std::string out = capture("MAC_NATIVE_APP=1 xvfb-run -a -s '-screen 0 1600x1000x24' "
	                      "bash tests/app/quit_by_escape.sh " + std::string(KELVO_PROGRAM) + " " + log);
	EXPECT_NE(out.find("alive after two escapes\n"), std::string::npos) << out;
	EXPECT_EQ(out.find("still running"), std::string::npos) << out;
	EXPECT_NE(out.find("status: 0\n"), std::string::npos) << out;
	remove(log.c_str());
}

TEST(Programs, HelpAndExitEndTheRunFromTheCommandThreadWithTheirStatus)
{
	const std::string table_start = "--help, -h, help\n     Displays available "
	                                "commands.\nadd\n";
	// The arguments cover three ends: help ends the run by itself, exit after an unknown command
	// gives 1, and exit after a good command gives 0.
	for (const char *args : {"--help", "-h", "help", "foo exit report",
	                         "report exit"})
	{
		// Standard error is thrown away, so every text checked below must have come on standard
		// output.
		std::string out = capture(std::string("MAC_NATIVE_APP=1 xvfb-run -a -s "
		                      "'-screen 0 1600x1000x24' timeout 30 ") +
		                      KELVO_PROGRAM + " " + args + " 2>/dev/null; "
		                      "echo \"status: $?\"");
		EXPECT_NE(out.find("Could not find json environment.\n"),
		          std::string::npos) << out;
		// The argument is made a std::string first because comparing two char pointers would
		// compare addresses, not text.
		bool failing = std::string(args) == "foo exit report";
		EXPECT_NE(out.find(failing ? "status: 1\n" : "status: 0\n"),
		          std::string::npos) << args << out;
		if (failing)
		{
			EXPECT_NE(out.find("Command not recognised: foo\n"
			                   "Exiting with status 1: 1 failure: Command not "
			                   "recognised: foo\n"), std::string::npos) << out;
			// Nothing after exit runs.
			EXPECT_EQ(out.find("ENTITIES"), std::string::npos) << out;
		}
		else if (std::string(args) == "report exit")
		{
			EXPECT_NE(out.find("ENTITIES"), std::string::npos) << out;
			// A run without failures ends silently; the "Exiting with status" line belongs to the
			// failing case.
			EXPECT_EQ(out.find("Exiting with status"), std::string::npos) << out;
		}
		else
		{
			EXPECT_NE(out.find(table_start), std::string::npos) << args << out;
			EXPECT_NE(out.find("load\n     Comma-separated list of files to load\n"),
			          std::string::npos);
		}
	}
}
