/*
 * Tests the table of ideal lengths, angles, torsions and chiralities: how values get in, by hand
 * or through a dictionary reader, how queries choose among them, and how residues are built from
 * them. A length or angle that is not held is answered with -1 and a chirality with 0. The reader,
 * the file source and the table from getAllGeometry are shared by the whole process, so a test
 * that swaps the reader or the source resets it afterwards. Other tests work on a table of their
 * own or on a copy of the standard one. The standard dictionary has a relative path, so the tests
 * must run from the directory that holds assets.
 */
#include "core/atoms/GeometryTable.h"
#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/BondLength.h"
#include "core/atoms/ResidueId.h"
#include "core/files/CifFile.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace
{
const std::string standard = "assets/geometry/standard_geometry.cif";

// Writes the bytes unchanged and returns the path. The stream closes on return, so the text is on
// disk before the caller reads it. The process id keeps test runs at the same time apart, and the
// caller removes the file.
std::string write_temp(const std::string &name, const std::string &text)
{
	std::string path = "/tmp/kelvo_atoms_" + std::to_string(getpid()) +
	                   "_" + name;
	std::ofstream out(path, std::ios::binary);
	out << text;
	return path;
}

/* Swaps the dictionary reader for the length of a test. */
struct ReaderSwap
{
	explicit ReaderSwap(GeometryTable::Reader r) { GeometryTable::setReader(r); }
	// Runs however the test ends, also after a failed ASSERT or an exception, so later tests get
	// the real reader back.
	~ReaderSwap() { GeometryTable::setReader(&CifFile::readDictionary); }
};

// Reads the standard dictionary once and hands the same table to every caller, so a test that
// changes it must take a copy. If the load throws, the flag stays false and the next call tries
// again.
GeometryTable &standard_table()
{
	static GeometryTable table;
	static bool loaded = false;
	if (!loaded)
	{
		table.loadExtraGeometries(std::vector<std::string>{standard});
		loaded = true;
	}
	return table;
}
}

TEST(GeometryTable, RecordsBothOrdersAndTheGenericCode)
{
	GeometryTable t;
	// The last argument tells a length within a residue (false) from a link between two residues
	// (true). A link carries a rule such as NOT PRO in place of a code.
	t.addGeometryLength("ALA", "CA", "CB", 1.53, 0.02, false);
	t.addGeometryLength("NOT PRO", "C", "N", 1.33, 0.01, true);
	t.addGeometryAngle("ALA", "N", "CA", "C", 111, 2, false);
	t.addGeometryTorsion("ALA", "N", "CA", "C", "O", 120, 10, 3);
	t.addGeometryChiral("ALA", "CA", "N", "C", "CB", -1);

	EXPECT_DOUBLE_EQ(t.length("ALA", "CB", "CA", false), 1.53);
	EXPECT_TRUE(t.lengthExists("ALA", "CA", "CB"));
	EXPECT_DOUBLE_EQ(t.length(GeometryTable::GeometryMap{}, "CA", "CB"), -1);
	EXPECT_DOUBLE_EQ(t.length_stdev("ALA", "CA", "N"), -1);

	/* links: only in the recorded order, and not for intra queries */
	EXPECT_DOUBLE_EQ(t.length("GLY", "C", "N", true), -1); /* GLY not held */
	// Any length of its own makes GLY a known code, and only then does the NOT PRO link apply to
	// it.
	t.addGeometryLength("GLY", "CA", "C", 1.51, 0.02, false);
	EXPECT_DOUBLE_EQ(t.length("GLY", "C", "N", true), 1.33);
	EXPECT_DOUBLE_EQ(t.length("GLY", "N", "C", true), -1);
	EXPECT_DOUBLE_EQ(t.length("ALA", "CA", "CB", true), -1);

	/* generic lengths for unknown codes, only between residues, only once
	 * allowed, never for the peptide bond */
	EXPECT_DOUBLE_EQ(t.length("XYZ", "CA", "CB", true), -1);
	t.setAllowGeneric(true);
	// XYZ is not held, so the CA to CB length recorded for ALA answers for it.
	EXPECT_DOUBLE_EQ(t.length("XYZ", "CA", "CB", true), 1.53);
	EXPECT_DOUBLE_EQ(t.length("XYZ", "CA", "CB", false), -1);
	t.addGeometryLength("ALA", "C", "N", 1.4, 0.02, false);
	// ALA now has a C to N length of 1.4, yet it must not be lent to an unknown code.
	EXPECT_DOUBLE_EQ(t.length("XYZ", "N", "C", true), -1);
	// Unlike lengths, a generic angle is also given within a residue.
	EXPECT_DOUBLE_EQ(t.angle("XYZ", "N", "CA", "C", false), 111);

	// The sign follows the order of the three neighbours. Recorded is N, C, CB as -1: C, CB, N is
	// a rotation of it and keeps -1, while C, N, CB differs by one swap and gives 1.
	EXPECT_EQ(t.chirality("ALA", "CA", "C", "CB", "N"), -1);
	EXPECT_EQ(t.chirality("ALA", "CA", "C", "N", "CB"), 1);
	EXPECT_EQ(t.chirality("ALA", "CA", "N", "CB", "C"), 1);

	// The same torsion read from the other end has the same value.
	EXPECT_DOUBLE_EQ(t.torsion("ALA", "O", "C", "CA", "N"), 120);
	EXPECT_DOUBLE_EQ(t.torsion("ALA", "N", "CA", "C", "OXT"), -1);

	// Asking about an unknown code must not create an entry for it, so the count is taken before
	// the queries and compared after them.
	size_t entries = t.codeEntries();
	EXPECT_DOUBLE_EQ(t.length("NEW", "A", "B", false), -1);
	EXPECT_EQ(t.chirality("NEW", "A", "B", "C", "D"), 0);
	EXPECT_EQ(t.codeEntries(), entries);

	std::string missing = "NEW";
	EXPECT_THROW(t.allAtomNames(missing), std::runtime_error);
}

TEST(GeometryTable, LinkIdsNameTheCodesTheyApplyTo)
{
	GeometryTable t;
	struct Case
	{
		const char *code;
		const char *link;
		bool matches;
	};
	// NOT excludes the code after it, and with no code after it excludes nothing. A list matches
	// any code it names, and a dot matches every code.
	Case cases[] = {
		{"PRO", "NOT PRO", false}, {"GLY", "NOT PRO", true},
		{"GLY", "ALA GLY", true},  {"GLY", "ALA", false},
		{"TRP", ".", true},        {"TRP", "NOT", true},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(t.linkCodeMatches(c.code, c.link), c.matches)
		<< c.code << " / " << c.link;
	}
}

TEST(GeometryTable, StandardDictionaryAnswersTheKnottersQuestions)
{
	GeometryTable &t = standard_table();

	EXPECT_NEAR(t.length("ALA", "CA", "CB", false), 1.53, 0.01);
	EXPECT_NEAR(t.length("ALA", "CB", "CA", false), 1.53, 0.01);
	// A link is asked for in chain order, C of one residue and then N of the next. The reverse
	// order gives -1.
	EXPECT_NEAR(t.length("ALA", "C", "N", true), 1.329, 1e-6);
	EXPECT_DOUBLE_EQ(t.length("ALA", "N", "C", true), -1);
	EXPECT_NEAR(t.length("PRO", "C", "N", true), 1.329, 1e-6);

	/* angles at the amide nitrogen depend on the residue it belongs to */
	EXPECT_NEAR(t.angle("GLY", "C", "N", "CA", true), 121.7, 1e-5);
	EXPECT_NEAR(t.angle("PRO", "C", "N", "CA", true), 119.3, 1e-5);
	EXPECT_NEAR(t.angle("PRO", "C", "N", "CD", true), 128.4, 1e-5);
	// Only proline has a CD bound to its nitrogen, so the same question for GLY has no answer.
	EXPECT_DOUBLE_EQ(t.angle("GLY", "C", "N", "CD", true), -1);
	EXPECT_NEAR(t.angle("PRO", "CA", "C", "N", true), 116.2, 1e-5);

	/* L-alanine: CA (N, CB, C) is negative; one swap flips it */
	EXPECT_EQ(t.chirality("ALA", "CA", "N", "CB", "C"), -1);
	EXPECT_EQ(t.chirality("ALA", "CA", "CB", "C", "N"), -1);
	EXPECT_EQ(t.chirality("ALA", "CA", "N", "C", "CB"), 1);

	EXPECT_EQ(t.backboneType("ALA:CA"), BackboneType::Reporter);
	EXPECT_EQ(t.backboneType("ALA:N"), BackboneType::Main);
	EXPECT_EQ(t.backboneType("ALA:CB"), BackboneType::Both);
	EXPECT_EQ(t.backboneType("LYS:NZ"), BackboneType::Side);
	EXPECT_EQ(t.backboneType("XYZ:CA"), BackboneType::Unassigned);

	for (const char *code : {"ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU",
	                         "GLY", "HIS", "ILE", "LEU", "LYS", "MET", "PHE",
	                         "PRO", "SER", "THR", "TRP", "TYR", "VAL", "MSE",
	                         "HOH"})
	{
		EXPECT_TRUE(t.hasCode(code)) << code;
	}
	std::string ala = "ALA";
	EXPECT_EQ(t.allAtomNames(ala).count("OXT"), 1u);
	// Generic lengths have not been allowed on this table, so an unknown code gets -1 even between
	// residues.
	EXPECT_DOUBLE_EQ(t.length("UNK", "CA", "CB", true), -1);
}

TEST(GeometryTable, SecondGetAllGeometryReadsNothing)
{
	std::atomic<int> reads{0};
	// Counts each read and passes it on to the real reader, so the table is still filled properly.
	ReaderSwap swap([&reads](const std::string &path, GeometryTable *into)
	{
		reads++;
		CifFile::readDictionary(path, into);
	});

	GeometryTable *first = GeometryTable::getAllGeometry();
	// An earlier test may already have filled the shared table, so the first call may read
	// nothing. Only the change after it is checked.
	int afterFirst = reads;
	GeometryTable *second = GeometryTable::getAllGeometry();
	EXPECT_EQ(first, second);
	EXPECT_EQ(reads, afterFirst);
	EXPECT_EQ(first->loadedFiles().count(standard), 1u);
}

TEST(GeometryTable, AUsersFileGivenLaterOverridesWhateverItIsCalled)
{
	/* "/tmp/..." sorts before "assets/...": by path the standard file would
	 * win; by the order given, the user's file does */
	std::string user = write_temp("override.cif",
	"data_comp_MSE\n"
	"loop_\n"
	"_chem_comp_bond.comp_id\n_chem_comp_bond.atom_id_1\n"
	"_chem_comp_bond.atom_id_2\n_chem_comp_bond.value_dist\n"
	"_chem_comp_bond.value_dist_esd\n"
	"MSE CG SE 2.5 0.02\n");
	// The test proves something only while the user's path sorts first, so it stops if that no
	// longer holds.
	ASSERT_LT(user, standard);

	GeometryTable local;
	local.loadExtraGeometries(std::vector<std::string>{standard, user});
	// Asked with the atoms swapped, so the override must replace the standard length in both
	// orders.
	EXPECT_DOUBLE_EQ(local.length("MSE", "SE", "CG", false), 2.5);

	GeometryTable::setGeometryFileSource([user]()
	{
		return std::vector<std::string>{user};
	});
	GeometryTable *shared = GeometryTable::getAllGeometry();
	// Cleared before the file is removed, so that no later call is sent to a path that is gone.
	// The shared table keeps the 2.5 it has read.
	GeometryTable::setGeometryFileSource(nullptr);
	EXPECT_DOUBLE_EQ(shared->length("MSE", "CG", "SE", false), 2.5);
	std::remove(user.c_str());
}

TEST(GeometryTable, AFileThatFailsHalfWayLeavesTheTableAsItWas)
{
	// A copy, so that a failed rollback could not spoil the standard table for other tests.
	GeometryTable t(standard_table());
	double before = t.length("ALA", "CA", "CB", false);

	{
		// Changes a known length and adds a new code before it throws, so both an overwrite and an
		// addition have to be undone.
		ReaderSwap swap([](const std::string &path, GeometryTable *into)
		{
			into->addGeometryLength("ALA", "CA", "CB", 9.99, 0.1, false);
			into->addGeometryLength("ZZZ", "A", "B", 1.0, 0.1, false);
			throw std::runtime_error("Broken dictionary " + path);
		});
		std::vector<std::string> paths{"broken.cif"};
		EXPECT_THROW(t.loadExtraGeometries(paths), std::runtime_error);
	}

	EXPECT_DOUBLE_EQ(t.length("ALA", "CA", "CB", false), before);
	EXPECT_FALSE(t.hasCode("ZZZ"));
	EXPECT_EQ(t.loadedFiles().count("broken.cif"), 0u);
}

TEST(GeometryTable, BadRestraintFilesAreRefusedNamingTheFile)
{
	// Leaves out the deviation column on purpose: wrong_columns.cif uses these tags as they are,
	// and half_read.cif adds the missing one itself.
	const char *bond_tags =
	"_chem_comp_bond.comp_id\n_chem_comp_bond.atom_id_1\n"
	"_chem_comp_bond.atom_id_2\n_chem_comp_bond.value_dist\n";

	struct Case
	{
		const char *name;
		std::string text;
	};
	// In half_read.cif the bond loop is complete and its 9.99 can be read before the angle of
	// 1e300 is refused. It must still not reach the table.
	Case cases[] = {
		{"no_loops.cif", "data_comp_ALA\n_chem_comp.id ALA\n"},
		{"wrong_columns.cif", std::string("data_comp_ALA\nloop_\n") +
		 bond_tags + "ALA CA CB 9.99\n"},
		{"half_read.cif", std::string("data_comp_ALA\nloop_\n") + bond_tags +
		 "_chem_comp_bond.value_dist_esd\nALA CA CB 9.99 0.02\n"
		 "loop_\n_chem_comp_angle.comp_id\n_chem_comp_angle.atom_id_1\n"
		 "_chem_comp_angle.atom_id_2\n_chem_comp_angle.atom_id_3\n"
		 "_chem_comp_angle.value_angle\n_chem_comp_angle.value_angle_esd\n"
		 "ALA N CA C 1e300 2\n"},
		{"garbage.cif", std::string("\x01\x02\xff\xfe data_ loop_ \"\x00\x7f", 16)},
		{"empty.cif", ""},
	};

	// One table serves all the cases, so harm done by one file would also show up in those after
	// it.
	GeometryTable t(standard_table());
	double before = t.length("ALA", "CA", "CB", false);

	for (const Case &c : cases)
	{
		std::string path = write_temp(c.name, c.text);
		try
		{
			t.loadExtraGeometries(std::vector<std::string>{path});
			ADD_FAILURE() << c.name << " was accepted";
		}
		catch (const std::runtime_error &e)
		{
			// The message has to hold the full path, so that a user with several files can tell
			// which one was refused.
			EXPECT_NE(std::string(e.what()).find(path), std::string::npos)
			<< c.name << ": " << e.what();
		}
		EXPECT_DOUBLE_EQ(t.length("ALA", "CA", "CB", false), before) << c.name;
		EXPECT_EQ(t.loadedFiles().count(path), 0u) << c.name;
		std::remove(path.c_str());
	}
}

TEST(GeometryTable, ReadsAreSafeWhileAnotherThreadLoads)
{
	GeometryTable t;
	std::atomic<bool> done{false};
	std::atomic<int> odd{0};

	std::thread reader([&]()
	{
		while (!done)
		{
			double v = t.length("ALA", "CA", "CB", false);
			// While the load runs a query may find nothing, -1, or the final 1.521. Any other
			// value would be a half-written or passing state.
			if (v != -1 && std::fabs(v - 1.521) > 1e-5)
			{
				odd++;
			}
			t.codeEntries();
			t.angle("GLY", "N", "CA", "C", false);
		}
	});

	t.loadExtraGeometries(std::vector<std::string>{standard});
	// Set only after the load returns, so the reader keeps asking throughout. The join then makes
	// sure it has finished before odd is checked.
	done = true;
	reader.join();

	EXPECT_EQ(odd, 0);
	EXPECT_NEAR(t.length("ALA", "CA", "CB", false), 1.521, 1e-5);
}

namespace
{
/* A residue built from a table, freed group first (it owns the bonds). */
struct BuiltTable
{
	std::unique_ptr<AtomGroup> group;
	std::vector<std::unique_ptr<Atom>> atoms;

	BuiltTable(GeometryTable &t, std::string code, int *counter, int terminal)
	: group(t.constructResidue(code, ResidueId(5), counter, terminal))
	{
		// The group has to be told to own its bonds, otherwise the reset in the destructor would
		// not delete them.
		group->setOwnsBondstraints(true);
		for (Atom *a : group->atomVector())
		{
			atoms.emplace_back(a);
		}
	}

	// Left to the default order, the atoms would be deleted before the group whose bonds point at
	// them.
	~BuiltTable() { group.reset(); }

	Atom *atom(const std::string &name) { return group->firstAtomWithName(name); }
};
}

TEST(GeometryTable, ResidueAtomsTakeTheirElementFromTheDictionary)
{
	/* Names that mislead: CL1 is chlorine, HG mercury, H1 a hydrogen. */
	GeometryTable t;
	const char *bonded[][2] = {{"C1", "C"}, {"CL1", "CL"}, {"HG", "HG"},
	                           {"H1", "H"}, {"OXT", "O"}};
	for (auto &b : bonded)
	{
		// C1 is the centre that the other atoms are bonded to, so it gets an element but no bond
		// to itself.
		if (std::string(b[0]) != "C1")
		{
			t.addGeometryLength("XYZ", "C1", b[0], 1.8, 0.02, false);
		}
		t.setAtomElement("XYZ", b[0], b[1]);
	}

	// Of the five names H1 is always dropped and OXT is kept only for terminal 1, which leaves 3
	// atoms or 4.
	struct Case { int terminal; size_t atoms; bool oxt; } cases[] =
	{{0, 3, false}, {-1, 3, false}, {1, 4, true}};
	for (const Case &c : cases)
	{
		int counter = 7;
		BuiltTable res(t, "XYZ", &counter, c.terminal);
		ASSERT_EQ(res.group->size(), c.atoms) << "terminal " << c.terminal;
		// Moves on by the atoms built, not the names listed: 7 becomes 10 or 11, so a skipped H1
		// or OXT uses up no number.
		EXPECT_EQ(counter, 7 + static_cast<int>(c.atoms));
		std::set<int> numbers;
		for (Atom *a : res.group->atomVector())
		{
			numbers.insert(a->atomNum());
			EXPECT_EQ(a->residueId(), ResidueId(5));
			EXPECT_EQ(a->chain(), "A");
			EXPECT_EQ(a->code(), "XYZ");
		}
		EXPECT_EQ(*numbers.begin(), 7);
		EXPECT_EQ(*numbers.rbegin(), 6 + static_cast<int>(c.atoms)) << "no gaps";

		ASSERT_NE(res.atom("HG"), nullptr) << "mercury is not a hydrogen";
		EXPECT_EQ(res.atom("HG")->elementSymbol(), "HG");
		EXPECT_EQ(res.atom("CL1")->elementSymbol(), "CL");
		EXPECT_EQ(res.atom("H1"), nullptr);
		EXPECT_EQ(res.atom("OXT") != nullptr, c.oxt);
		// C1 is bonded to every other atom that was built, and a skipped atom leaves no bond
		// behind: 2 bonds for 3 atoms, 3 for 4.
		EXPECT_EQ(res.atom("C1")->bondLengthCount(), c.atoms - 1);
	}
}

TEST(GeometryTable, ProlineFromTheStandardDictionaryIsARing)
{
	GeometryTable t(standard_table());
	int counter = 0;
	BuiltTable pro(t, "PRO", &counter, 0);
	// N, CA, C, O, CB, CG and CD, with no hydrogens and, for terminal 0, no OXT.
	EXPECT_EQ(pro.group->size(), 7u);
	Atom *n = pro.atom("N"), *cd = pro.atom("CD");
	ASSERT_NE(n, nullptr);
	ASSERT_NE(cd, nullptr);
	EXPECT_NE(n->findBondLength(n, cd), nullptr) << "the ring is closed";
	EXPECT_EQ(pro.atom("CG")->elementSymbol(), "C");
	EXPECT_EQ(pro.atom("N")->elementSymbol(), "N");
}

TEST(GeometryTable, StandardDictionaryGivesEachAtomsElement)
{
	GeometryTable t(standard_table());
	EXPECT_EQ(t.atomElement("MET", "SD"), "S");
	// The first letter of the name would give S, which is sulphur, so the element has to come from
	// the dictionary.
	EXPECT_EQ(t.atomElement("MSE", "SE"), "SE");
	EXPECT_EQ(t.atomElement("ASP", "OD1"), "O");

	int counter = 0;
	BuiltTable mse(t, "MSE", &counter, 0);
	ASSERT_NE(mse.atom("SE"), nullptr);
	EXPECT_EQ(mse.atom("SE")->elementSymbol(), "SE");
}
