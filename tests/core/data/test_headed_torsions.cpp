/*
 * Checks tables whose columns are named by torsions or atom positions, mostly with headers taken
 * from a parsed ubiquitin structure. One shared instance supplies the residues, torsions and
 * atoms, and makes the headers for them. The first three tests store a value that identifies its
 * torsion or atom, ask for the entries in reverse with some misfits, and check that values follow
 * the request and misfits come out as not a number. The last test needs no structure: it compares
 * the written text of small tables over handmade residues.
 */
#include "core/atoms/Atom.h"
#include "core/atoms/AtomContent.h"
#include "core/atoms/BondTorsion.h"
#include "core/data/RAFloats.h"
#include "core/data/RAMovement.h"
#include "core/data/RTAngles.h"
#include "core/data/TypedDataKinds.h"
#include "core/entities/Entity.h"
#include "core/entities/Instance.h"
#include "core/entities/Residue.h"
#include "core/files/File.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace
{

// Ubiquitin as its own master: one residue per residue id holding every
// torsion the knotter made, and an instance whose residues are the master's.
struct Ubiquitin : public Instance
{
	Ubiquitin()
	{
		std::string path = std::string(KELVO_TEST_DATA_DIR) + "/1ubi.pdb";
		std::unique_ptr<File> file(File::openUnknown(path));
		file->parse();
		content.reset(file->atoms());
		kind.setName("ubiquitin");

		for (Atom *a : content->atomVector())
		{
			residues.emplace(a->residueId(),
			                 Residue(a->residueId(), a->code(), a->chain()));
		}
		for (BondTorsion *t : content->bondTorsions())
		{
			// at() throws for an id without a residue, so the atoms have to be gone through before
			// the torsions.
			residues.at(t->residueId()).addTorsionRef(TorsionRef(t));
		}
	}

	ResidueTorsion header(Parameter *p)
	{
		ResidueTorsion rt;
		// Elements of a std::map keep their address when others are added, so headers may hold
		// this pointer as long as the instance lives.
		rt._masterResidue = &residues.at(p->residueId());
		rt._entity = &kind;
		rt._entityName = kind.name();
		rt._instance = this;
		rt.setTorsion(TorsionRef(p));
		return rt;
	}

	Atom3DPosition header(Atom *a)
	{
		Atom3DPosition ap(&residues.at(a->residueId()), a->atomName());
		ap._entity = &kind;
		ap._entityName = kind.name();
		ap._instance = this;
		return ap;
	}

	// Torsions that their own header finds again (one per description in
	// each residue).
	std::vector<Parameter *> torsions()
	{
		std::vector<Parameter *> result;
		for (BondTorsion *t : content->bondTorsions())
		{
			if (content->findParameter(t->desc(), t->residueId()) == t)
			{
				result.push_back(t);
			}
		}
		return result;
	}

	Entity *entity() override { return &kind; }
	Residue *equivalentMaster(const ResidueId &id) override
	{
		auto it = residues.find(id);
		return it == residues.end() ? nullptr : &it->second;
	}
	Residue *equivalentLocal(Residue *master) override { return master; }
	Residue *localForLocalId(const ResidueId &id) override
	{
		return equivalentMaster(id);
	}
	bool hasSequence() const override { return true; }
	Residue *localResidueForResidueTorsion(const ResidueTorsion &rt) override
	{
		return rt._masterResidue;
	}
	// The atoms are there from construction, so loading only counts; the filter test compares the
	// two tallies.
	void load() override { loads++; }
	void unload() override { unloads++; }
	AtomGroup *currentAtoms() override { return content.get(); }

	std::unique_ptr<AtomContent> content;
	Entity kind;
	std::map<ResidueId, Residue> residues;
	int loads = 0;
	int unloads = 0;
};

// Parsed on the first call and then shared by later tests in the process, so its load counts carry
// over from one test to the next.
Ubiquitin &ubiquitin()
{
	static Ubiquitin u;
	return u;
}

std::string written(Data &t)
{
	// The process id keeps test processes running side by side from writing to one another's file.
	std::string path = ::testing::TempDir() + "/" + std::to_string(getpid())
	                   + "_headers.csv";
	t.write(path);
	std::ifstream f(path);
	std::stringstream ss;
	ss << f.rdbuf();
	std::remove(path.c_str());
	return ss.str();
}

} // namespace

TEST(HeadedTorsions, AnglesFilteredByEveryTorsionOfUbiquitinFindTheirOwn)
{
	Ubiquitin &u = ubiquitin();
	std::vector<Parameter *> torsions = u.torsions();
	// Guards against a near-empty structure, with which the loops would prove little; leaving out
	// index 5 and inserting at place 10 rely on it too.
	ASSERT_GT(torsions.size(), 300u);

	// Angle i for torsion i, leaving out torsion 5.
	RTAngles angles;
	std::map<Parameter *, float> expected;
	for (size_t i = 0; i < torsions.size(); i++)
	{
		if (i != 5)
		{
			angles.addResidueTorsion(u.header(torsions[i]), Angular(i));
			expected[torsions[i]] = i;
		}
	}

	// Last torsion first, with a null at place 10. With n torsions, place 0 asks for torsion n-1,
	// place 11 for torsion n-11, and the left-out torsion 5 is asked for at place n-5.
	std::vector<Parameter *> wanted(torsions.rbegin(), torsions.rend());
	wanted.insert(wanted.begin() + 10, nullptr);
	int loadsBefore = u.loads;
	angles.filter_according_to(wanted);

	ASSERT_EQ(angles.size(), wanted.size());
	for (size_t k = 0; k < wanted.size(); k++)
	{
		const auto &entry = angles.entries()[k];
		// Two places have no expected value, the null and torsion 5; both keep their row, with no
		// value and no residue in the header.
		if (expected.count(wanted[k]) == 0)
		{
			EXPECT_TRUE(std::isnan(entry.storage.value)) << k;
			EXPECT_EQ(entry.header._masterResidue, nullptr) << k;
			continue;
		}
		ASSERT_EQ(entry.storage.value, expected[wanted[k]]) << k;
		EXPECT_EQ(entry.header.torsion().desc(),
		          TorsionRef(wanted[k]).desc());
	}

	// Each header loads its instance at most once, and unloads it again.
	EXPECT_LE(u.loads - loadsBefore, (int)torsions.size());
	EXPECT_EQ(u.loads, u.unloads);
}

TEST(HeadedTorsions, AnglesReorderByResidueEntityAndTorsion)
{
	Ubiquitin &u = ubiquitin();
	std::vector<Parameter *> torsions = u.torsions();

	RTAngles stored, order;
	for (size_t i = 0; i < torsions.size(); i++)
	{
		stored.addResidueTorsion(u.header(torsions[i]), Angular(i));
	}
	for (size_t i = torsions.size(); i-- > 0;)
	{
		ResidueTorsion h = u.header(torsions[i]);
		if (i == 7)
		{
			// Residue, torsion and the _entity pointer still agree; the name alone has to prevent
			// the match.
			h._entityName = "another";
		}
		order.addResidueTorsion(h, Angular(0));
	}

	std::vector<Angular> values = stored.storage_according_to(order);
	ASSERT_EQ(values.size(), torsions.size());
	for (size_t k = 0; k < values.size(); k++)
	{
		size_t i = torsions.size() - 1 - k;
		if (i == 7)
		{
			EXPECT_TRUE(std::isnan(values[k].value));
		}
		else
		{
			ASSERT_EQ(values[k].value, i) << k;
		}
	}
}

TEST(HeadedTorsions, MovementsFilteredByEveryAtomOfUbiquitinFitTheirAtom)
{
	Ubiquitin &u = ubiquitin();
	std::vector<Atom *> &atoms = u.content->atomVector();
	ASSERT_GT(atoms.size(), 600u);

	RAMovement movement;
	for (Atom *a : atoms)
	{
		movement.addAtom3DPosition(u.header(a), Posular(a->initialPosition()));
	}

	// Shares its name with other atoms but sits in residue 999, so the atom name alone must not be
	// enough for a match.
	Atom stranger;
	stranger.setAtomName("CA");
	stranger.setResidueId("999");
	std::vector<Atom *> wanted(atoms.rbegin(), atoms.rend());
	wanted.push_back(nullptr);
	wanted.push_back(&stranger);
	movement.filter_according_to(wanted);

	ASSERT_EQ(movement.size(), wanted.size());
	for (size_t k = 0; k < atoms.size(); k++)
	{
		const auto &entry = movement.entries()[k];
		ASSERT_EQ(glm::vec3(entry.storage), wanted[k]->initialPosition())
		    << wanted[k]->desc();
		EXPECT_EQ(entry.header.desc(), "p" + wanted[k]->residueId().as_string()
		                               + ":" + wanted[k]->atomName());
	}
	for (size_t k = atoms.size(); k < wanted.size(); k++)
	{
		EXPECT_TRUE(std::isnan(movement.entries()[k].storage.x));
		EXPECT_EQ(movement.entries()[k].header.desc(), "p-null:");
	}
}

TEST(HeadedTorsions, TablesOverResidueTorsionsAndAtomsNameTheirColumns)
{
	Residue ala(ResidueId(12), "ALA", "A");
	Residue inserted(ResidueId(23, "A"), "GLY", "A");

	TorsionRef omega;
	// The same four atoms read from the other end, C-N-CA-C, are what the column names below show.
	omega.setDesc("C-CA-N-C");
	ResidueTorsion t12, t23A, unresolved;
	t12._masterResidue = &ala;
	t23A._masterResidue = &inserted;
	t12.setTorsion(omega);
	t23A.setTorsion(omega);
	unresolved.setTorsion(omega);

	TypedData<Angular, ResidueTorsion> angles(3);
	angles.addHeaders({t12, t23A, unresolved});
	// An angle is written with six decimals, the plain floats below as short as 12.5 or 30.
	angles.addArray("m1_A", {179.5f, -65, NAN});
	EXPECT_EQ(written(angles),
	          ",t12:C-N-CA-C,t23A:C-N-CA-C,t-null:C-N-CA-C,\n"
	          "m1_A,179.500000,-65.000000,nan,\n");

	TypedData<DataFloat, Atom3DPosition> bfactors(2);
	bfactors.addHeaders({Atom3DPosition(&ala, "CA"),
	                     Atom3DPosition(nullptr, "CB")});
	bfactors.addArray("m1_A", {12.5f, 30});
	EXPECT_EQ(written(bfactors), ",p12:CA,p-null:CB,\nm1_A,12.5,30,\n");
}
