// Steps on 1tii's B pentamer (chains D to H) shared by the end-to-end
// tests that measure it: the deposit as gemmi reads it, its atoms, the
// entity hub of its entity and atoms picked from a sequence.
#ifndef KELVO_TESTS_E2E_PENTAMER_STEPS_H
#define KELVO_TESTS_E2E_PENTAMER_STEPS_H

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include <gemmi/mmread.hpp>
#include <gemmi/resinfo.hpp>
#include <gtest/gtest.h>

#include "app/DrovWindow.h"
#include "entity_steps.h"
#include "kelvo_session.h"
#include "toolkit/Button.h"
#include "toolkit/Renderable.h"

inline const char *const pentamerChains[] = {"D", "E", "F", "G", "H"};

inline gemmi::Structure pentamerDeposit()
{
	return gemmi::read_structure_file(std::string(KELVO_TEST_DATA_DIR) +
	                                  "/1tii.pdb");
}

// The one-letter sequence of a chain's amino acids, lower case.
inline std::string pentamerLetters(const gemmi::Structure &st,
                                   const std::string &chain = "D")
{
	std::string letters;
	for (const gemmi::Residue &r : st.models.at(0).find_chain(chain)->residues)
	{
		gemmi::ResidueInfo info = gemmi::find_tabulated_residue(r.name);
		if (info.is_amino_acid())
		{
			letters += (char)std::tolower(info.fasta_code());
		}
	}
	return letters;
}

inline gemmi::Position pentamerAtom(const gemmi::Structure &st,
                                    const std::string &chain, int residue,
                                    const std::string &name)
{
	for (const gemmi::Residue &r : st.models.at(0).find_chain(chain)->residues)
	{
		if (r.seqid.num.value == residue)
		{
			return r.find_atom(name, '*')->pos;
		}
	}
	ADD_FAILURE() << chain << residue << name;
	return gemmi::Position(0, 0, 0);
}

// From the main menu, once the files are read: the entity "toxin" of the
// pentamer's sequence (or of the letters given), every chain of the
// models assigned to it, and its hub. The last model's chain H is the
// last one assigned.
inline void openPentamerHub(e2e::Session &s, const std::string &lastModel,
                            size_t models = 1, std::string letters = "")
{
	if (letters.empty())
	{
		letters = pentamerLetters(pentamerDeposit());
	}
	openModelledHub(s, letters, "toxin",
	                "Chain H in model " + lastModel + " becomes toxin",
	                std::to_string(models) + " models");
}

// Copies of the deposit, "copy0.pdb" onwards, written into the folder: the
// arguments that load them. Enough of them keep a measurement busy.
inline std::vector<std::string> pentamerCopies(const std::string &folder,
                                               int copies)
{
	std::vector<std::string> args;
	for (int i = 0; i < copies; i++)
	{
		std::string name = "copy" + std::to_string(i) + ".pdb";
		std::ifstream in(std::string(KELVO_TEST_DATA_DIR) + "/1tii.pdb",
		                 std::ios::binary);
		std::ofstream(folder + "/" + name, std::ios::binary) << in.rdbuf();
		args.push_back("load=" + name);
	}
	return args;
}

// On a sequence whose residues can be picked: the residue of that
// description (its hover text), then the atom name from its menu.
inline void pickSequenceAtom(e2e::Session &s, const std::string &desc,
                             const std::string &atom)
{
	ASSERT_TRUE(s.waitForTag("residue"));
	Button *found = nullptr;
	for (Button *b : s.buttons("residue"))
	{
		if (e2e::hoverText(dynamic_cast<Renderable *>(b)) == desc)
		{
			found = b;
		}
	}
	ASSERT_NE(found, nullptr) << desc;
	ASSERT_TRUE(s.pressButton(found));
	ASSERT_TRUE(s.press(atom)) << ::testing::PrintToString(s.tags());
}

#endif
