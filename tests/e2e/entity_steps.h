// Steps of the entity road shared by the end-to-end tests.
#ifndef KELVO_TESTS_E2E_ENTITY_STEPS_H
#define KELVO_TESTS_E2E_ENTITY_STEPS_H

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <gemmi/mmread.hpp>
#include <gemmi/resinfo.hpp>
#include <gtest/gtest.h>

#include "app/DrovWindow.h"
#include "kelvo_session.h"
#include "scenes/kspace/ClusterView.h"
#include "scenes/kspace/ConfSpaceView.h"

inline bool has(const std::vector<std::string> &list, const std::string &s)
{
	return std::find(list.begin(), list.end(), s) != list.end();
}

// From the entity list: "Add entity", "Type in sequence", the letters and
// Return: the new entity's form.
inline void typeNewEntity(e2e::Session &s, const std::string &letters)
{
	ASSERT_TRUE(s.press("add_entity"));
	ASSERT_TRUE(s.waitForTitle("Entity from sequence"));
	ASSERT_TRUE(s.press("type"));
	ASSERT_TRUE(s.waitForDialog("Enter peptide sequence:"));
	s.typeText(letters);
	s.key(SDLK_RETURN);
	ASSERT_TRUE(s.waitForTitle("New entity"));
}

inline void nameEntity(e2e::Session &s, const std::string &name)
{
	ASSERT_TRUE(s.press("enter_name"));
	s.typeText(name);
	s.key(SDLK_RETURN);
}

// From the entity list: a stored entity of that sequence and name.
inline void makeEntity(e2e::Session &s, const std::string &letters,
                       const std::string &name)
{
	typeNewEntity(s, letters);
	nameEntity(s, name);
	ASSERT_TRUE(s.press("create"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));
}

inline void closeMessage(e2e::Session &s)
{
	ASSERT_TRUE(s.press("OK"));
	ASSERT_TRUE(s.waitUntil([&] { return s.dialog() == nullptr; }));
}

// One-letter codes, lower case, of a chain's amino acids as deposited (a
// test data file, or a path).
inline std::string chainLetters(const std::string &file, const std::string &chain)
{
	const std::string path = file.find('/') == std::string::npos
	                         ? std::string(KELVO_TEST_DATA_DIR) + "/" + file
	                         : file;
	gemmi::Structure st = gemmi::read_structure_file(path);
	std::string letters;
	for (const gemmi::Residue &r : st.models.at(0).find_chain(chain)->residues)
	{
		const gemmi::ResidueInfo info = gemmi::find_tabulated_residue(r.name);
		if (info.is_amino_acid())
		{
			letters += (char)tolower(info.fasta_code());
		}
	}
	return letters;
}

// The models of a multi-model PDB file of the test data, written into the
// folder one file each (stem1.pdb, stem2.pdb, ...) with the lines before
// the first model: a file of several models is one model.
inline void splitModels(const std::string &file, const std::string &folder,
                        const std::string &stem)
{
	std::ifstream in(std::string(KELVO_TEST_DATA_DIR) + "/" + file);
	std::string line, header;
	std::ostringstream model;
	int n = 0;
	bool inside = false;
	while (std::getline(in, line))
	{
		if (line.rfind("MODEL", 0) == 0)
		{
			inside = true;
			model.str("");
			continue;
		}
		if (line.rfind("ENDMDL", 0) == 0)
		{
			std::ofstream out(folder + "/" + stem + std::to_string(++n) + ".pdb");
			out << header << model.str() << "END\n";
			inside = false;
			continue;
		}
		if (inside)
		{
			model << line << "\n";
		}
		else if (line.rfind("END", 0) != 0)
		{
			header += line + "\n";
		}
	}
}

// From the main menu, once the files are read: an entity of the letters,
// automatic modelling through the tools button until it prints the
// assignment and the list shows the entity's model count, and the
// entity's hub.
inline void openModelledHub(e2e::Session &s, const std::string &letters,
                            const std::string &name, const std::string &assigned,
                            const std::string &models)
{
	ASSERT_TRUE(s.press("entities"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));
	makeEntity(s, letters, name);
	ASSERT_TRUE(s.press("tools"));
	ASSERT_TRUE(s.press("automodel"));
	ASSERT_TRUE(s.waitForLine(assigned, 60000));
	ASSERT_TRUE(s.waitUntil([&] {
		return s.window()->progressBar() == nullptr && s.showsText(models);
	}, 60000)) << ::testing::PrintToString(s.texts());
	ASSERT_TRUE(s.press("entity_" + name));
	ASSERT_TRUE(s.waitForTitle("Entity - " + name));
}

// The ubiquitin set: 1ubi and the three NMR models of 2k39_truncated, one
// file each, in the folder; load them with ubiquitinLoad.
const char *const ubiquitinLoad = "load=1ubi.pdb,ubq_1.pdb,ubq_2.pdb,ubq_3.pdb";

inline void writeUbiquitinModels(const std::string &folder)
{
	splitModels("2k39_truncated.pdb", folder, "ubq_");
}

// From the main menu, the set loaded: the hub of the entity "ubiquitin"
// made from 1ubi, with four models of one molecule each.
inline void openUbiquitinHub(e2e::Session &s)
{
	ASSERT_TRUE(s.waitForLine("Found file: ubq_3.pdb"));
	openModelledHub(s, chainLetters("1ubi.pdb", "A"), "ubiquitin",
	                "Chain A in model ubq_3 becomes ubiquitin", "4 models");
	ASSERT_TRUE(s.showsText("4 models / 4 molecules"));
}

inline ConfSpaceView *shownSpace(e2e::Session &s)
{
	return dynamic_cast<ConfSpaceView *>(s.scene());
}

// From the fold-in question of a space about to open: "Yes", the serial
// refiner's four workers over every model, and back in the space with a
// point per molecule.
inline void refineWhenAsked(e2e::Session &s, int molecules, int models)
{
	ASSERT_TRUE(s.waitForDialog("Found " + std::to_string(molecules) +
	                            " unrefined molecules"))
	    << s.dialogText() << "|" << s.title();
	ASSERT_TRUE(s.press("yes"));
	ASSERT_TRUE(s.waitForDialog("Choose number of threads"));
	ASSERT_TRUE(s.press("ok"));
	ASSERT_TRUE(s.waitForTitle("Refined " + std::to_string(models) + " models.",
	                           600000));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitUntil([&] {
		return shownSpace(s) && shownSpace(s)->shownView() &&
		       (int)shownSpace(s)->shownView()->pointCount() == molecules;
	}, 60000)) << s.title() << " | " << s.dialogText() << " | "
	           << ::testing::PrintToString(s.tags());
	s.runFor(200);
}

// From the hub: the torsion space, its molecules refined first.
inline void openRefinedSpace(e2e::Session &s, int molecules, int models)
{
	ASSERT_TRUE(s.press("conf_space"));
	refineWhenAsked(s, molecules, models);
}

inline void quitProgram(e2e::Session &s)
{
	s.key(SDLK_ESCAPE);
	ASSERT_TRUE(s.waitForDialog("Are you sure you want to quit?"));
	ASSERT_TRUE(s.press("yes"));
	EXPECT_EQ(s.finish(), 0);
}

#endif
