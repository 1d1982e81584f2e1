/*
 * Checks how hetero atoms are split into ligands, and how a ligand claims atoms and describes
 * itself. A file mixing linked sugars, an unknown residue and waters is loaded with and without
 * restraints, because bonds decide whether residues are joined. The pieces found are flattened and
 * passed to the function that builds ligands, whose results must match them one by one. A second,
 * tiny file covers waters that share a residue number but not a chain.
 */
#include "models_fixtures.h"

#include "core/atoms/Atom.h"
#include "core/atoms/AtomContent.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{

// The hetero atoms of the model's file, after a load of that kind.
std::vector<std::vector<Atom *>> het_pieces(Model &m, Model::LoadOptions o)
{
	// The load is still held on return because the pointers belong to the model's atoms; the
	// caller has to unload.
	m.load(o);
	std::vector<Atom *> het;
	for (Atom *a : m.currentAtoms()->atomVector())
	{
		if (a->isHetatm())
		{
			het.push_back(a);
		}
	}
	return ligand_pieces(het);
}

std::string residues_of(const std::vector<Atom *> &piece)
{
	std::set<std::string> names;
	for (Atom *a : piece)
	{
		// The set merges the atoms of a residue and sorts the names, so 28 atoms of two sugars
		// become "NAG501 NAG502 ".
		names.insert(a->code() + a->residueId().as_string());
	}
	std::string text;
	for (const std::string &n : names)
	{
		text += n + " ";
	}
	return text;
}

}

TEST(Ligand, PiecesFollowBondsAndKeepEachResidueWhole)
{
	WorkingFolder folder("ligands");
	// Two linked sugars, a residue no dictionary knows (five atoms close
	// enough to bond, yet unbonded), and two waters.
	{
		std::ifstream in(data_file("glycan_disulfide.pdb"));
		std::ofstream out("mixed.pdb");
		std::string line;
		while (std::getline(in, line))
		{
			// Other records are dropped, so no END line of the source comes before the atoms
			// appended below.
			if (line.compare(0, 6, "HETATM") == 0 || line.compare(0, 4, "ATOM") == 0)
			{
				out << line << "\n";
			}
		}
		const char *unknown[] = {"C1", "C2", "C3", "O1", "N1"};
		for (int i = 0; i < 5; i++)
		{
			char buf[100];
			snprintf(buf, sizeof(buf),
			         "HETATM%5d %-4s ZQX A 601     %7.3f%8.3f%8.3f  1.00 30.00           %c",
			         900 + i, unknown[i], 50.0 + 1.4 * i, 50.0, 50.0, unknown[i][0]);
			out << buf << "\n";
		}
		out << "HETATM  910  O   HOH A 701      70.000  70.000  70.000  1.00 10.00           O\n"
		    << "HETATM  911  O   HOH A 702      75.000  70.000  70.000  1.00 10.00           O\n"
		    << "END\n";
	}

	Model m = Model::autoModel("mixed.pdb");
	struct Case
	{
		Model::LoadOptions option;
		std::vector<std::string> residues;
		std::vector<size_t> sizes;
	};
	const Case cases[] = {
		// The link between the sugars is a bond: one ligand.
		{Model::Full, {"NAG501 NAG502 ", "ZQX601 ", "HOH701 ", "HOH702 "},
		 {28, 5, 1, 1}},
		// Without bonds every residue still stays whole.
		{Model::NoRestraints,
		 {"NAG501 ", "NAG502 ", "ZQX601 ", "HOH701 ", "HOH702 "},
		 {14, 14, 5, 1, 1}},
	};
	for (const Case &c : cases)
	{
		std::vector<std::vector<Atom *>> pieces = het_pieces(m, c.option);
		std::vector<std::string> residues;
		std::vector<size_t> sizes;
		for (const auto &piece : pieces)
		{
			residues.push_back(residues_of(piece));
			sizes.push_back(piece.size());
		}
		EXPECT_EQ(residues, c.residues) << c.option;
		EXPECT_EQ(sizes, c.sizes) << c.option;

		// Joined in piece order, so ligand i can be compared with piece i.
		std::vector<Atom *> het;
		for (const auto &piece : pieces)
		{
			het.insert(het.end(), piece.begin(), piece.end());
		}
		std::vector<Ligand> ligands = ligands_from_atoms(m.name(), het);
		ASSERT_EQ(ligands.size(), pieces.size());
		for (size_t i = 0; i < ligands.size(); i++)
		{
			size_t members = 0;
			for (Atom *a : m.currentAtoms()->atomVector())
			{
				// Runs over the protein atoms too, so a ligand that claimed too much would fail as
				// surely as one that missed an atom.
				members += ligands[i].atomBelongsToInstance(a);
			}
			EXPECT_EQ(members, pieces[i].size()) << ligands[i].desc();
			EXPECT_EQ(ligands[i].id(), "mixed:" + ligands[i].anchorDesc());
		}
		// Has to free the atoms: with a load still held, the next case would merely raise the
		// count and keep the bonds of this one.
		EXPECT_TRUE(m.unload());
	}
}

TEST(Ligand, BelongsByChainAndResidueAndDescribesItself)
{
	WorkingFolder folder("ligand_desc");
	{
		std::ofstream out("two.pdb");
		out << "HETATM    1  O   HOH A 101      30.000  30.000  30.000  1.00 10.00           O\n"
		    << "HETATM    2  O   HOH B 101      35.000  30.000  30.000  1.00 10.00           O\n"
		    << "END\n";
	}
	Model m = Model::autoModel("two.pdb");
	m.load(Model::NoRestraints);
	std::vector<Atom *> atoms = m.currentAtoms()->atomVector();
	// The name given here differs from the model's own, "two", and is the one that appears in the
	// ids.
	std::vector<Ligand> ligands = ligands_from_atoms("m1", atoms);
	ASSERT_EQ(ligands.size(), 2u);
	Ligand &a = ligands[0];
	EXPECT_EQ(a.id(), "m1:" + atoms[0]->desc());
	EXPECT_EQ(a.desc(), "m1:A/HOH101");
	EXPECT_TRUE(a.atomBelongsToInstance(atoms[0]));
	EXPECT_FALSE(a.atomBelongsToInstance(atoms[1])); // same residue, chain B
	EXPECT_EQ(a.entityId(), "");

	// A ligand without atoms describes itself from the fields set by hand.
	Ligand empty;
	empty.setModelId("m1");
	empty.setChain("C");
	empty.setCode("CODE");
	EXPECT_EQ(empty.desc(), "m1:C/CODE");
	m.unload();
}
