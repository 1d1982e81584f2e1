#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/bonded_pieces.h"
#include "core/engine/Grapher.h"
#include "core/files/File.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// An atom of a piece, and whether it stands in for a member by identity.
using Piece = std::vector<std::pair<Atom *, bool>>;

int anchor_class(Atom *a)
{
	if (a->elementSymbol() == "H")
	{
		return 2;
	}
	int heavy = 0;
	for (size_t j = 0; j < a->bondLengthCount(); j++)
	{
		heavy += a->connectedAtom(static_cast<int>(j))->elementSymbol() != "H";
	}
	return heavy >= 2 ? 1 : 0;
}

// The pieces as whole-structure graphers grow them, one grapher a piece
// from the first terminal heavy atom left, else interior, else hydrogen.
std::vector<Piece> grapher_pieces(AtomGroup &g, bool onlyPreferred)
{
	const std::vector<Atom *> &atoms = g.atomVector();
	std::map<Atom *, bool> taken;
	for (Atom *a : atoms)
	{
		taken[a] = false;
	}
	std::vector<Piece> pieces;
	for (size_t left = atoms.size(); left > 0;)
	{
		Atom *anchor = nullptr;
		for (int k = 0; k < 3 && !anchor; k++)
		{
			for (Atom *a : atoms)
			{
				if (!taken[a] && anchor_class(a) == k)
				{
					anchor = a;
					break;
				}
			}
		}
		Grapher grapher;
		grapher.onlyPreferred = onlyPreferred;
		AnchorExtension ext;
		ext.atom = anchor;
		grapher.generateGraphs(ext);
		Piece piece;
		for (Atom *a : grapher.atoms)
		{
			auto it = taken.find(a);
			if (it != taken.end())
			{
				if (!it->second)
				{
					piece.push_back({a, false});
					it->second = true;
					left--;
				}
				continue;
			}
			Atom *same = g.atomWithIdentity(a->identity());
			if (same && taken.count(same) && !taken[same])
			{
				piece.push_back({a, true});
			}
		}
		if (piece.empty())
		{
			break;
		}
		pieces.push_back(piece);
	}
	return pieces;
}

void expect_pieces_as_graphers_grow_them(AtomGroup &g, const std::string &what)
{
	for (bool preferred : {false, true})
	{
		SCOPED_TRACE(what + (preferred ? ", preferred bonds" : ", all bonds"));
		const std::vector<Piece> expected = grapher_pieces(g, preferred);
		bool foreign = false;
		for (const Piece &p : expected)
		{
			for (const auto &a : p)
			{
				foreign |= a.second;
			}
		}

		std::vector<std::vector<Atom *>> lists;
		ASSERT_EQ(bonded_atom_lists(g, preferred, lists), !foreign);
		if (!foreign)
		{
			ASSERT_EQ(lists.size(), expected.size());
			for (size_t i = 0; i < lists.size(); i++)
			{
				std::vector<Atom *> atoms;
				for (const auto &a : expected[i])
				{
					atoms.push_back(a.first);
				}
				EXPECT_EQ(lists[i], atoms) << "piece " << i;
			}
		}

		std::vector<AtomGroup *> &groups = g.connectedGroups(preferred);
		ASSERT_EQ(groups.size(), expected.size());
		for (size_t i = 0; i < groups.size(); i++)
		{
			AtomGroup same;
			for (const auto &a : expected[i])
			{
				same.add(a.first);
			}
			EXPECT_EQ(groups[i]->atomVector(), same.atomVector()) << "piece " << i;
		}
	}
	g.deleteConnectedGroups();
}

// Pieces are compared atom by atom, in order, with the graphers' on real
// deposits, whole and with every other residue left out of the group, so
// that pieces also join through atoms outside it.
TEST(BondedPieces, SameAsWholeStructureGraphers)
{
	for (const char *name : {"1tii.pdb", "1ubi.pdb", "2k39_truncated.pdb", "1a8o.cif",
	                         "4cup.cif", "glycan_disulfide.pdb"})
	{
		std::unique_ptr<File> file(
		    File::openUnknown(std::string(KELVO_TEST_DATA_DIR) + "/" + name));
		file->parse();
		AtomGroup &whole = file->macroAtomGroup();
		ASSERT_GT(whole.size(), 0u) << name;
		expect_pieces_as_graphers_grow_them(whole, name);

		AtomGroup part;
		for (Atom *a : whole.atomVector())
		{
			if (a->residueId().num % 2 == 0)
			{
				part.add(a);
			}
		}
		expect_pieces_as_graphers_grow_them(part, std::string(name) + ", even residues");
	}
}
}
