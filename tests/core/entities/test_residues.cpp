/*
 * Checks torsion descriptions and the residues and identifiers built on them. A TorsionRef keeps
 * the larger of its text and the reversed text, so both directions of a torsion compare equal, and
 * a Residue stores one reference per description in sorted order. ResidueTorsion and
 * Atom3DPosition name a torsion or an atom by master residue and work out the entity, local
 * residue and ids from whatever is set and from a mapped instance. Small made-up values serve for
 * the rules, and ubiquitin's atoms for finding a real parameter.
 */
#include "core/atoms/Atom.h"
#include "core/atoms/BondTorsion.h"
#include "core/entities/Atom3DPosition.h"
#include "core/entities/Residue.h"
#include "core/entities/ResidueTorsion.h"
#include "core/entities/TorsionRef.h"
#include "entities_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace
{
TorsionRef named(const std::string &desc, float angle = 0)
{
	TorsionRef ref;
	ref.setDesc(desc);
	ref.setAngle(angle);
	return ref;
}

// A probe torsion (no owner) over four atoms of those names.
struct ProbeTorsion
{
	// Declared before the torsion, so the torsion is destroyed first and its raw atom pointers do
	// not outlive the atoms.
	std::vector<std::unique_ptr<Atom>> atoms;
	std::unique_ptr<BondTorsion> torsion;

	ProbeTorsion(const char *a, const char *b, const char *c, const char *d)
	{
		for (const char *name : {a, b, c, d})
		{
			atoms.emplace_back(new Atom());
			atoms.back()->setAtomName(name);
		}
		torsion.reset(new BondTorsion(nullptr, atoms[0].get(), atoms[1].get(),
		                              atoms[2].get(), atoms[3].get(), 0, false));
	}
};
}

TEST(TorsionRef, TakesTheLargerDirectionAsItsDescription)
{
	ProbeTorsion psi("N", "C", "CA", "N");
	TorsionRef fromParameter(psi.torsion.get());
	// The atoms were given as N-C-CA-N. The texts first differ at the fourth character, where A is
	// larger than the dash, so the reverse is kept.
	EXPECT_EQ(fromParameter.desc(), "N-CA-C-N");
	EXPECT_EQ(fromParameter.reverseDesc(), "N-C-CA-N");
	EXPECT_EQ(fromParameter.parameter(), psi.torsion.get());
	EXPECT_TRUE(TorsionRef(nullptr).desc().empty());

	struct Case { const char *given, *desc, *reverse; };
	// Whole texts are compared, not single names: C-CA-N-C loses to C-N-CA-C at the third
	// character, C against N.
	const Case cases[] =
	{
		{"C-CA-N-C", "C-N-CA-C", "C-CA-N-C"},
		{"C-N-CA-C", "C-N-CA-C", "C-CA-N-C"},
		{"CA-CB-CG-CD", "CD-CG-CB-CA", "CA-CB-CG-CD"},
		// On a common prefix the longer text is the larger.
		{"CG-CD-CD1", "CG-CD-CD1", "CD1-CD-CG"},
		{"N-CA-C-N", "N-CA-C-N", "N-C-CA-N"},
		{"CA", "CA", "CA"},
		// An empty name keeps its place between its dashes.
		{"CA--N", "N--CA", "CA--N"},
		{"", "", ""},
	};
	for (const Case &c : cases)
	{
		TorsionRef ref = named(c.given);
		EXPECT_EQ(ref.desc(), c.desc) << c.given;
		EXPECT_EQ(ref.reverseDesc(), c.reverse) << c.given;
	}

	EXPECT_TRUE(named("C-N-CA-C") == named("C-CA-N-C"));
	EXPECT_FALSE(named("C-N-CA-C") == named("N-CA-C-N"));
}

TEST(TorsionRef, CountsNamesAndTellsMainChainAndHydrogens)
{
	struct Case { const char *desc; int count; bool main, hydrogen; };
	// The count is the number of dashes plus one, so even an empty description counts 1. Hydrogens
	// and O do not take a torsion off the main chain, but CB does.
	const Case cases[] =
	{
		{"", 1, true, false},
		{"N-CA-C-N", 4, true, false},
		{"N-CA-CB-CG", 4, false, false},
		{"HA-CA-C-O", 4, true, true},
		{"CA-C-N-H", 4, true, true},
		{"CA-CB-CG-CD", 4, false, false},
	};
	for (const Case &c : cases)
	{
		TorsionRef ref = named(c.desc);
		EXPECT_EQ(ref.atomCount(), c.count) << c.desc;
		EXPECT_EQ(ref.coversMainChain(), c.main) << c.desc;
		EXPECT_EQ(ref.hasHydrogen(), c.hydrogen) << c.desc;
	}
	// Counts from zero along the stored direction: C, N, CA. Along the reverse, place 2 would be
	// N.
	EXPECT_EQ(named("C-N-CA-C").atomName(2), "CA");
}

TEST(Residue, HoldsOneTorsionPerDescriptionFoundInEitherDirection)
{
	Residue res(ResidueId(7), "GLY", "A");
	res.addTorsionRef(named("C-N-CA-C", -60));
	res.addTorsionRef(named("C-CA-N-C", 99)); // same torsion: the old stays
	EXPECT_EQ(res.torsionCount(), 1u);
	EXPECT_FLOAT_EQ(res.copyTorsionRef("C-CA-N-C").angle(), -60);
	// A torsion that is not held comes back as an empty reference, so callers test the
	// description.
	EXPECT_TRUE(res.copyTorsionRef("").desc().empty());
	EXPECT_TRUE(res.copyTorsionRef("N-CA-C-N").desc().empty());

	// Unlike addTorsionRef, this overwrites the entry already held.
	res.replaceTorsionRef(named("C-N-CA-C", 12));
	EXPECT_FLOAT_EQ(res.copyTorsionRef("C-N-CA-C").angle(), 12);

	// An angle for an unknown torsion is refused and adds no entry.
	EXPECT_FALSE(res.supplyRefinedAngle("N-CA-C-N", 150, false));
	EXPECT_EQ(res.torsionCount(), 1u);
	// The last argument selects the second angle, and the reversed description still finds the
	// entry.
	EXPECT_TRUE(res.supplyRefinedAngle("C-CA-N-C", -75.5, true));
	TorsionRef after = res.copyTorsionRef("C-N-CA-C");
	EXPECT_FLOAT_EQ(after.angle(), 12) << "the second angle alone changes";
	EXPECT_FLOAT_EQ(after.secondAngle(), -75.5);

	res.addTorsionRef(named("N-CA-C-N"));
	res.housekeeping();
	// Eight names across two torsions fold into three, as shared atoms are listed once.
	EXPECT_EQ(res.atomNames(), (std::set<std::string>{"C", "CA", "N"}));
}

TEST(Residue, KeepsItsTorsionsInDescriptionOrderWhateverTheyCameIn)
{
	Residue res(ResidueId(12), "PHE", "A");
	// Seven texts name five torsions: CG-CB-CA-N reverses the first, and the last repeats the
	// second.
	const char *given[] = {"N-CA-CB-CG", "CA-CB-CG-CD1", "C-N-CA-C",
	                       "CG-CB-CA-N", "N-CA-C-N", "CB", "CA-CB-CG-CD1"};
	float angle = 10;
	for (const char *desc : given)
	{
		res.addTorsionRef(named(desc, angle));
		angle += 10;
	}
	// Names N-CA-C-N backwards, so its angle of 50 becomes -45 and the count stays at five.
	res.replaceTorsionRef(named("N-C-CA-N", -45));

	std::vector<std::string> order;
	for (const TorsionRef &ref : res.torsionRefs())
	{
		order.push_back(ref.desc());
	}
	std::vector<std::string> sorted = order;
	std::sort(sorted.begin(), sorted.end());
	EXPECT_EQ(sorted, order);
	EXPECT_EQ(5u, res.torsionCount()) << "one per description";
	EXPECT_FLOAT_EQ(res.copyTorsionRef("CG-CB-CA-N").angle(), 10);
	// The first of the two additions stays: 20, not the 70 that came with the repeat.
	EXPECT_FLOAT_EQ(res.copyTorsionRef("CA-CB-CG-CD1").angle(), 20);
	EXPECT_FLOAT_EQ(res.copyTorsionRef("N-CA-C-N").angle(), -45);
	EXPECT_FLOAT_EQ(res.copyTorsionRef("CB").angle(), 60);
	EXPECT_TRUE(res.hasTorsionRef(named("C-CA-N-C")));
	// Being the beginning of a longer description is no match.
	EXPECT_FALSE(res.hasTorsionRef(named("CA-CB")));
}

TEST(Residue, DescribesItselfByCodeAndNumberAndLetter)
{
	struct Case { ResidueId id; const char *code, *desc, *letter; };
	// The insertion code is left out of the description: 23 with A reads ALA23. MSE gets a
	// lower-case m, while an unknown code and water both give X.
	const Case cases[] =
	{
		{ResidueId(7), "GLY", "GLY7", "G"},
		{ResidueId(23, "A"), "ALA", "ALA23", "A"},
		{ResidueId(-3), "ALA", "ALA-3", "A"},
		{ResidueId(5), "MSE", "MSE5", "m"},
		{ResidueId(5), "XYZ", "XYZ5", "X"},
		{ResidueId(5), "HOH", "HOH5", "X"},
	};
	for (const Case &c : cases)
	{
		Residue res(c.id, c.code, "A");
		EXPECT_EQ(res.desc(), c.desc);
		EXPECT_EQ(res.one_letter_code(), c.letter) << c.code;
	}

	Residue placeholder;
	EXPECT_TRUE(placeholder.nothing());
	// A placeholder carries number 1 like a real first residue, so nothing() has to tell them
	// apart and not the id.
	EXPECT_EQ(placeholder.id().num, 1);
	EXPECT_TRUE(placeholder.code().empty() && placeholder.chain().empty());
}

TEST(ResidueTorsion, NamesItsTorsionByMasterResidue)
{
	Residue master(ResidueId(23), "ALA", "A");
	Residue inserted(ResidueId(23, "A"), "ALA", "A");

	ResidueTorsion rt;
	rt._torsion = named("C-CA-N-C");
	EXPECT_EQ(rt.desc(), "t-null:C-N-CA-C");
	rt._master = ResidueId(23);
	rt._masterSet = true;
	EXPECT_EQ(rt.desc(), "t-null:C-N-CA-C") << "an unresolved id is not shown";

	rt._masterResidue = &master;
	EXPECT_EQ(rt.desc(), "t23:C-N-CA-C");
	rt._masterResidue = &inserted;
	// The number comes from the residue pointed to, insertion code included, and not from _master,
	// which is still 23.
	EXPECT_EQ(rt.desc(), "t23A:C-N-CA-C");

	// The text of a pointer depends on the platform, so the expected one is written through a
	// stream as well.
	std::ostringstream pointer;
	pointer << (const void *)&inserted;
	// The local id was never set and shows its default of 1.
	EXPECT_EQ(rt.status(), "ResidueTorsion: t23A:C-N-CA-C\n"
	                       "Local set: false\nMaster set: true\n"
	                       "Local ptr: 0\nMaster ptr: " + pointer.str() + "\n"
	                       "Local ID: 1\nMaster ID: 23\n");
}

TEST(ResidueTorsion, AsksForItsInstanceBeforeLookingForAParameter)
{
	ResidueTorsion rt;
	rt._torsion = named("C-N-CA-C");
	try
	{
		rt.parameter();
		// Reached only if the call above returns without throwing.
		FAIL() << "no error without an instance";
	}
	catch (const std::runtime_error &err)
	{
		EXPECT_STREQ(err.what(), "Cannot find parameter for ResidueTorsion "
		                         "when the instance is not set.");
	}

	ResidueTorsion empty;
	// An empty torsion is answered before the instance is asked for, so nothing is thrown.
	EXPECT_EQ(empty.parameter(), nullptr) << "no torsion, no question";
}

TEST(ResidueTorsion, FindsTheInstancesTorsionOnRealAtoms)
{
	// Ubiquitin as deposited, numbered 1 to 76, over a master numbered alike.
	Structure ubi("1ubi.pdb");
	const std::string letters = ubi.letters("A");
	MasterEntity entity("ubiquitin", letters);
	MappedInstance instance(&entity, *ubi.chain("A")->fullSequence());
	instance.atoms = ubi.chain("A");

	Residue &master = entity.master.residues()[9];
	// The search goes through the torsions held by the local residue, so this entry has to exist
	// before the parameter can be found.
	instance.local.residues()[9].addTorsionRef(named("C-N-CA-C"));

	ResidueTorsion rt;
	rt._masterResidue = &master;
	rt._entity = &entity;
	rt._instance = &instance;
	rt._torsion = named("C-CA-N-C");

	// Goes from the master residue to the instance's equivalent, matches the torsion in either
	// direction and then finds the parameter on the atoms.
	Parameter *phi = rt.parameter();
	ASSERT_NE(phi, nullptr);
	EXPECT_EQ(phi->residueId(), ResidueId(10));
	EXPECT_TRUE(phi->hasDesc("C-N-CA-C"));
	// The lookup loads the atoms itself and releases them again, leaving the instance balanced.
	EXPECT_EQ(instance.loads, 1);
	EXPECT_EQ(instance.unloads, 1);
	EXPECT_EQ(rt.desc(), "t10:C-N-CA-C");
	EXPECT_EQ(rt._entityName, "ubiquitin");
	EXPECT_EQ(rt.local_id(), ResidueId(10));
	EXPECT_TRUE(rt.fitsParameter(phi, &instance));

	ResidueTorsion absent = rt;
	// The copy brings along the local residue already resolved; clearing it makes the lookup
	// resolve it afresh.
	absent._localResidue = nullptr;
	absent._torsion = named("N-CA-C-N"); // the local residue holds no psi
	EXPECT_EQ(absent.parameter(), nullptr);
	EXPECT_FALSE(absent.fitsParameter(phi, &instance));
}

TEST(BitIdentifier, ResolvesWhatItsMembersImply)
{
	MasterEntity entity("lysozyme", "KVFGRCELAAAMK");
	// The offset of 100 makes master residue 4 local residue 104, so the two numberings cannot be
	// confused.
	MappedInstance instance(&entity, "KVFGRCELAAAMK", 100);

	BitIdentifier bare;
	bare.housekeeping();
	EXPECT_EQ(bare._entity, nullptr);
	EXPECT_FALSE(bare._masterSet || bare._localSet);

	// From an entity and a master id: the master residue, then the
	// instance's equivalent of it and its id.
	BitIdentifier bit;
	bit._entity = &entity;
	bit._master = ResidueId(4);
	bit._masterSet = true;
	bit._instance = &instance;
	// Asking for the local id is enough to resolve the other members, with no separate
	// housekeeping call.
	EXPECT_EQ(bit.local_id(), ResidueId(104));
	EXPECT_EQ(bit._entityName, "lysozyme");
	EXPECT_EQ(bit._masterResidue, &entity.master.residues()[3]);
	EXPECT_EQ(bit._localResidue, &instance.local.residues()[3]);

	// A known local id is looked up in the instance's own residues.
	BitIdentifier local;
	local._instance = &instance;
	local._local = ResidueId(110);
	local._localSet = true;
	local.housekeeping();
	// Local 110 is the tenth residue, as numbering starts at 101. No entity or master id is needed
	// on this path.
	EXPECT_EQ(local._localResidue, &instance.local.residues()[9]);

	// A name the program does not know leaves the entity unresolved.
	Atom3DPosition unknown(&entity.master.residues()[0], "CA");
	unknown._entityName = "no such entity";
	unknown.housekeeping();
	EXPECT_EQ(unknown._entity, nullptr);
	// The master residue given at construction still supplies the id without an entity.
	EXPECT_EQ(unknown.id(), ResidueId(1));
}

TEST(Atom3DPosition, NamesOneAtomOfAMasterResidue)
{
	MasterEntity entity("lysozyme", "KVFGRCELAAAMK");
	MappedInstance instance(&entity, "KVFGRCELAAAMK", 100);

	Atom3DPosition ca(&entity.master.residues()[11], "CA");
	ca._entity = &entity;
	EXPECT_EQ(ca.desc(), "p12:CA");
	EXPECT_EQ(Atom3DPosition(nullptr, "CA").desc(), "p-null:CA");

	Atom atom;
	atom.setAtomName("CA");
	atom.setResidueId(ResidueId(112));
	// Master residue 12 is turned into local 112 through the instance before the atom's number and
	// name are compared.
	EXPECT_TRUE(ca.fitsAtom(&atom, &instance));
	atom.setResidueId(ResidueId(111));
	// The name still matches, but being one residue off is enough to refuse the atom.
	EXPECT_FALSE(ca.fitsAtom(&atom, &instance));
	EXPECT_FALSE(ca.fitsAtom(&atom, nullptr)) << "no instance to ask";

	Atom3DPosition copy = ca;
	EXPECT_TRUE(copy == ca);
	copy._local = ResidueId(5);
	EXPECT_TRUE(copy == ca) << "local ids are not compared";
	// Same residue, different atom name: the name is part of the comparison.
	EXPECT_FALSE(Atom3DPosition(&entity.master.residues()[11], "CB") == ca);
}
