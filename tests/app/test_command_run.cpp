// The program run on the real environment from the command line: files
// listed, metadata merged, an unknown command reported, models made,
// reported and exported, then an exit whose status says what failed.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gemmi/mmread.hpp>
#include <gtest/gtest.h>

#include "program_output.h"

namespace
{
	// Record name, serial, atom, residue, chain and number of every atom
	// line, in file order.
	std::vector<std::string> atomLabels(const std::string &path)
	{
		std::vector<std::string> labels;
		std::ifstream f(path);
		std::string line;
		while (std::getline(f, line))
		{
			if (line.rfind("ATOM  ", 0) == 0 || line.rfind("HETATM", 0) == 0)
			{
				labels.push_back(line.substr(0, 27));
			}
		}
		return labels;
	}

	// Chain, residue, atom and alternate location of every atom gemmi
	// reads, with a check that each position is finite.
	std::vector<std::string> gemmiAtoms(const std::string &path, bool &finite)
	{
		std::vector<std::string> atoms;
		gemmi::Structure st = gemmi::read_structure_file(path);
		for (const gemmi::Model &model : st.models)
		{
			for (const gemmi::Chain &chain : model.chains)
			{
				for (const gemmi::Residue &res : chain.residues)
				{
					for (const gemmi::Atom &atom : res.atoms)
					{
						finite = finite && std::isfinite(atom.pos.x) &&
						         std::isfinite(atom.pos.y) &&
						         std::isfinite(atom.pos.z);
						atoms.push_back(chain.name + " " + res.name + " " +
						                res.seqid.str() + " " + atom.name +
						                " " + atom.altloc_or('.'));
					}
				}
			}
		}
		return atoms;
	}

	size_t count(const std::string &text, const std::string &piece)
	{
		size_t n = 0;
		for (size_t at = text.find(piece); at != std::string::npos;
		     at = text.find(piece, at + 1))
		{
			n++;
		}
		return n;
	}
}

TEST(CommandRun, LoadsAddsModelsReportsExportsAndExitsInOrder)
{
	std::string dir = "/tmp/kelvo_command_run_" + std::to_string(getpid());
	ASSERT_EQ(system(("rm -rf " + dir + " && mkdir " + dir + " && cp " +
	                  std::string(KELVO_TEST_DATA_DIR) + "/1tii.pdb " +
	                  KELVO_TEST_DATA_DIR + "/1hpv.pdb " + dir + " && ln -s " +
	                  KELVO_ASSET_DIR + " " +
	                  dir + "/assets").c_str()), 0);
	{
		std::ofstream meta(dir + "/meta.csv");
		meta << "model,resolution\n1tii,2.1\n1hpv,1.9\n";
	}

	std::string out = capture("cd " + dir + " && MAC_NATIVE_APP=1 xvfb-run -a "
	                          "-s '-screen 0 1600x1000x24' timeout 120 " +
	                          KELVO_PROGRAM + " load=1tii.pdb,1hpv.pdb,missing.pdb"
	                          " add=meta.csv foo automodel report export exit"
	                          " 2>/dev/null; echo \"status: $?\"");

	const char *expected[] = {
		"Could not find json environment.\n",
		"Found file: 1tii.pdb\nFound file: 1hpv.pdb\n",
		"File not found/accessible: missing.pdb\n",
		"Command not recognised: foo\n",
		"ENTITIES\n========\nNo. of entities: 0\n\n"
		"MODELS\n======\nNo. of models: 2\n[R: refined, NR: not refined]\n"
		"Model 0: 1hpv\nModel 1: 1tii\n\n",
		"Exporting all models...\nExporting model 1hpv... \n"
		"Wrote kelvo_1hpv.pdb at the deposited positions: the model is not refined yet.\n"
		"Exporting model 1tii... \n"
		"Wrote kelvo_1tii.pdb at the deposited positions: the model is not refined yet.\n"
		"Done.\n",
		"Exiting with status 1: 2 failures: File not found/accessible: "
		"missing.pdb; Command not recognised: foo\n",
		"status: 1\n",
	};
	size_t at = 0;
	for (const char *line : expected)
	{
		size_t found = out.find(line, at);
		ASSERT_NE(found, std::string::npos) << "missing or out of order: "
		                                    << line << "\n" << out;
		at = found + 1;
	}
	EXPECT_EQ(count(out, "File not found/accessible: missing.pdb\n"), 1u) << out;
	EXPECT_EQ(count(out, "Found file"), 2u) << out;
	EXPECT_EQ(out.find("is not readable or is not metadata"), std::string::npos);

	for (const char *model : {"1tii", "1hpv"})
	{
		std::vector<std::string> read = atomLabels(dir + "/" + model + ".pdb");
		std::vector<std::string> written =
		    atomLabels(dir + "/kelvo_" + model + ".pdb");
		ASSERT_FALSE(read.empty()) << model;
		EXPECT_EQ(written, read) << model;

		/* gemmi reads back every atom line written (1hpv's deposit, with
		 * line numbers in its charge columns, gemmi refuses itself) */
		bool finite = true;
		std::vector<std::string> exported =
		    gemmiAtoms(dir + "/kelvo_" + model + ".pdb", finite);
		EXPECT_EQ(exported.size(), read.size()) << model;
		EXPECT_TRUE(finite) << model;
	}
	system(("rm -rf " + dir).c_str());
}

TEST(CommandRun, QuittingDuringALongAutomodelEndsWithinASecond)
{
	// A hundred copies of one deposit keep modelling busy for seconds.
	std::string dir = "/tmp/kelvo_quit_automodel_" + std::to_string(getpid());
	std::string log = dir + ".log";
	ASSERT_EQ(system(("rm -rf " + dir + " && mkdir " + dir + " && ln -s " +
	                  KELVO_ASSET_DIR + " " + dir + "/assets && for i in "
	                  "$(seq 100 199); do cp " + KELVO_TEST_DATA_DIR +
	                  "/1tii.pdb " + dir + "/c$i.pdb; done").c_str()), 0);

	std::string out = capture("MAC_NATIVE_APP=1 xvfb-run -a -s "
	                          "'-screen 0 1600x1000x24' bash "
	                          "tests/app/quit_during_automodel.sh " +
	                          std::string(KELVO_PROGRAM) + " " + dir + " " +
	                          log);
	std::string printed = slurp(log);
	ASSERT_NE(printed.find("remains unassigned"), std::string::npos) << printed;
	size_t at = out.find("ms: ");
	ASSERT_NE(at, std::string::npos) << out;
#ifndef KELVO_SANITIZED
	// Instrumented, the leak check at exit alone takes a third of it.
	EXPECT_LT(std::stoi(out.substr(at + 4)), 1000) << out;
#endif
	EXPECT_NE(out.find("status: 0\n"), std::string::npos) << out;
	// The run was cut short: not every copy was modelled.
	EXPECT_LT(count(printed, "Total ligands: "), 100u) << printed;
	system(("rm -rf " + dir + " " + log).c_str());
}
