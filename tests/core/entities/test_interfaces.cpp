/*
 * Checks which atom pairs count as contacts between two instances and how a contact is written
 * out. The fixture writes a small model, takes the protein sequence from a first load and then
 * populates the model with one polymer and three waters. Tests then move atoms by hand under a
 * held load, because a fresh read would restore the file's positions. Load counts are compared
 * along the way, as building an interface may load the model but has to leave the count as it
 * found it.
 */
#include "models_fixtures.h"

#include "core/atoms/Atom.h"
#include "core/atoms/AtomContent.h"
#include "core/entities/Interface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

// The first residues of ubiquitin and three waters of chain W, each water
// a ligand of its own.
struct Contacts
{
	// Declared first, so the folder exists before the constructor writes the model and is
	// destroyed after the other members.
	WorkingFolder folder{"interfaces"};
	EntityRegistry entities;
	Model model;

	Contacts()
	{
		model = Model::autoModel(write_small_model("small.pdb"));
		// This load serves to read the sequence, which the entity needs before populate can refer
		// to it.
		model.load(Model::NoRestraints);
		entities.add("ubiquitin",
		             model.currentAtoms()->chain("A")->fullSequence()->str());
		model.unload();
		populate(model, {{"A", "ubiquitin"}});
	}

	Polymer &polymer() { return model.polymers().front(); }
	Ligand &water(int i) { return *std::next(model.ligands().begin(), i); }
};

}

TEST(Interaction, DescribesBothAtomsAndTheDistance)
{
	Atom lys("LYS", "NZ"), hem("HEM", "O1A");
	lys.setChain("A");
	lys.setResidueId(ResidueId(45));
	hem.setChain("B");
	hem.setResidueId(ResidueId(201));

	struct Case
	{
		float distance;
		const char *text;
	};
	const Case cases[] = {{2.87f, "A-LYS45:NZ:B-HEM201:O1A:2.87"},
	                      {4.f, "A-LYS45:NZ:B-HEM201:O1A:4"},
	                      {3.1234567f, "A-LYS45:NZ:B-HEM201:O1A:3.12346"}};
	for (const Case &c : cases)
	{
		Interaction contact(&lys, &hem);
		contact.setDistance(c.distance);
		EXPECT_EQ(contact.desc(), c.text);
	}
}

TEST(Interface, RecordsPairsUpToTheLimitAndNeverWithoutAPosition)
{
	Contacts c;
	Polymer &protein = c.polymer();
	Ligand &near = c.water(0);
	ASSERT_EQ(c.model.ligands().size(), 3u);

	// One hold for the whole test, so the positions set here stay.
	c.model.load(Model::Full);
	AtomGroup *atoms = protein.currentAtoms();
	Atom *ca = atoms->atomByIdName(ResidueId(1), "CA", "A");
	for (Atom *a : atoms->atomVector())
	{
		// Parks the whole protein far away, so that the CA put at the origin is the one atom the
		// water can touch.
		a->setInitialPosition(glm::vec3(-1000.f), 10);
	}
	ca->setInitialPosition(glm::vec3(0.f), 10);

	struct Case
	{
		float x;
		size_t contacts;
	};
	const float nan = std::numeric_limits<float>::quiet_NaN();
	// The limit of 4 is inclusive. Comparisons with NaN are false, so a test that merely skips
	// distances above the limit would let the NaN case through as a contact.
	const Case cases[] = {{4.f, 1}, {4.0001f, 0}, {3.f, 1}, {nan, 0}};
	for (const Case &k : cases)
	{
		Atom *o = near.currentAtoms()->atomVector()[0];
		o->setInitialPosition(glm::vec3(k.x, 0.f, 0.f), 10);
		std::unique_ptr<Interface> face = near.interfaceWithOther(&protein);
		ASSERT_EQ(face->interactions().size(), k.contacts) << k.x;
		EXPECT_EQ(c.model.loadCount(), 1);
		if (k.contacts)
		{
			const Interaction &i = face->interactions()[0];
			// The instance passed as argument comes first, although the call is made on the water.
			EXPECT_EQ(i.descriptions()[0], ca->desc());
			EXPECT_EQ(i.descriptions()[1], o->desc());
			EXPECT_FLOAT_EQ(i.distance(), k.x);
		}
		else
		{
			EXPECT_EQ(face->desc(), protein.desc() + " to " + near.desc() + ": \n");
		}
	}

	// A missing position on the other side gives no contact either.
	near.currentAtoms()->atomVector()[0]->setInitialPosition(glm::vec3(1.f, 0, 0), 10);
	ca->setInitialPosition(glm::vec3(nan, 0.f, 0.f), 10);
	EXPECT_TRUE(near.interfaceWithOther(&protein)->interactions().empty());
	c.model.unload();
}

TEST(Interface, NeverPairsAnAtomWithItselfAndKeepsTheLoadCount)
{
	Contacts c;
	Polymer &protein = c.polymer();
	EXPECT_EQ(c.model.loadCount(), 0);

	// Every atom is shared when an instance meets itself.
	std::unique_ptr<Interface> self = protein.interfaceWithOther(&protein);
	EXPECT_TRUE(self->interactions().empty());
	EXPECT_EQ(c.model.loadCount(), 0);
	EXPECT_EQ(protein.currentAtoms(), nullptr);

	// Deposited waters 5 Å apart: within 5.5 Å of each other, not of 4.
	c.model.load(Model::Full);
	Interface face(&c.water(1), &c.water(0));
	// Water 1 is the other instance here, so HOH102 leads in the text below.
	c.water(0).addToInterface(&c.water(1), &face, 5.5, false);
	ASSERT_EQ(face.interactions().size(), 1u);
	EXPECT_NEAR(face.interactions()[0].distance(), 5.f, 1e-4);
	EXPECT_EQ(face.desc(), "small:W/HOH102 to small:W/HOH101: "
	                       "W-HOH102:O:W-HOH101:O:5, \n");
	EXPECT_TRUE(c.water(0).interfaceWithOther(&c.water(1))->interactions().empty());
	EXPECT_EQ(c.model.loadCount(), 1);
	EXPECT_TRUE(c.model.unload());
}
