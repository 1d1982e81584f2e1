/*
 * Checks which atoms the visual preferences draw as ball-and-stick, and how the listed residues
 * appear as a table. A stub instance shifts residue numbers, so a match in local numbering can be
 * told from one in master numbering. Atoms are tested singly and as a group, with and without an
 * instance.
 */
#include "core/atoms/Atom.h"
#include "core/data/VisualPreferences.h"
#include "core/entities/Instance.h"
#include "core/entities/Residue.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// An instance whose local residue n is master residue n + 100; residues it
// lists as unmapped have no master.
struct Shifted : public Instance
{
	bool hasSequence() const override { return true; }
	// Masters are made on first request and looked up by number alone, ignoring the insertion
	// code. The returned pointers stay valid as more are added, because std::map does not move its
	// elements.
	Residue *equivalentMaster(const ResidueId &id) override
	{
		if (id.num < 0)
		{
			return nullptr;
		}
		auto it = masters.find(id.num);
		if (it == masters.end())
		{
			it = masters.emplace(id.num, Residue(ResidueId(id.num + 100),
			                                     "PHE", "A")).first;
		}
		return &it->second;
	}

	std::map<int, Residue> masters;
};

std::unique_ptr<Atom> atom(const std::string &name, const std::string &id)
{
	std::unique_ptr<Atom> a(new Atom("PHE", name));
	a->setResidueId(ResidueId(id));
	return a;
}
}

TEST(VisualPreferences, DefaultsDrawEveryAtomAndListNoResidue)
{
	VisualPreferences prefs;
	Shifted instance;
	EXPECT_TRUE(prefs.showsCAlpha());
	for (const char *name : {"N", "CA", "CB", "H"})
	{
		// Residue -4 has no master in this instance, yet its atoms are drawn: the mapping matters
		// only once residues are listed. The temporary atom lives until the end of the statement.
		EXPECT_TRUE(prefs.isBallStickAtom(atom(name, "-4").get(), &instance));
	}
	TabulatedData table = prefs.asData();
	EXPECT_EQ(0u, table.rowCount());
	EXPECT_EQ((std::vector<std::string>{"Residue number", "Ball-and-stick"}),
	          table.all_headers());
}

TEST(VisualPreferences, ListedResiduesPickSideChainsInMasterNumbering)
{
	VisualPreferences prefs;
	prefs.setBallAndStick(false);
	prefs.setResidues({ResidueId(45), ResidueId(145, " ")});
	Shifted instance;

	struct Case
	{
		const char *name;
		const char *residue;
		bool withInstance;
		bool picked;
	};
	// Without an instance the atom's own number is compared, so 45 matches and 45A does not. With
	// one, 45 becomes 145 and matches, while 145 becomes 245 and does not. CA is picked along with
	// the side chain; N, C, O and the hydrogens are not.
	const Case cases[] = {
	    {"CB", "45", false, true},  {"CA", "45", false, true},
	    {"N", "45", false, false},  {"C", "45", false, false},
	    {"O", "45", false, false},  {"HA", "45", false, false},
	    {"H", "45", false, false},  {"CB", "46", false, false},
	    {"CB", "45A", false, false},
	    /* local 45 is master 145, listed with a blank insertion code */
	    {"CB", "45", true, true},   {"CB", "145", true, false},
	    {"HA", "45", true, false},
	    /* a residue the instance maps to no master is never picked */
	    {"CB", "-5", true, false},
	};

	// Owns the atoms; the two lists below only borrow pointers, which stay good when this vector
	// grows.
	std::vector<std::unique_ptr<Atom>> atoms;
	std::vector<Atom *> all, expected;
	for (const Case &c : cases)
	{
		atoms.push_back(atom(c.name, c.residue));
		EXPECT_EQ(c.picked, prefs.isBallStickAtom(atoms.back().get(),
		                                          c.withInstance ? &instance
		                                                         : nullptr))
		    << c.name << " " << c.residue << " " << c.withInstance;
		// The group call below passes no instance, so only cases without one belong in its input.
		if (!c.withInstance)
		{
			all.push_back(atoms.back().get());
		}
		if (c.picked && !c.withInstance)
		{
			expected.push_back(atoms.back().get());
		}
	}
	EXPECT_EQ(expected, prefs.selectBallStickAtoms(all, nullptr));
}

TEST(VisualPreferences, TableListsEachResidueWithItsInsertionCode)
{
	VisualPreferences prefs;
	// Rows keep the order given, unsorted, and a blank insertion code leaves no trailing space
	// after the 3.
	prefs.setResidues({ResidueId(10), ResidueId(12, "A"), ResidueId(3, " ")});
	VisualPreferences copy = prefs;
	TabulatedData table = copy.asData();
	ASSERT_EQ(3u, table.rowCount());
	EXPECT_EQ((std::vector<std::string>{"10", "Yes"}), table.entry(0));
	EXPECT_EQ((std::vector<std::string>{"12A", "Yes"}), table.entry(1));
	EXPECT_EQ((std::vector<std::string>{"3", "Yes"}), table.entry(2));
}
