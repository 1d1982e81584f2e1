/*
 * Checks polymers, ligands and their mapping onto master sequences, using deposited structures and
 * short made-up sequences. A test fills a registry with master entities, reads a model and assigns
 * entities to chains through populate, then asks the polymers for ids, equivalent master residues,
 * torsions, B factors or CA positions. Work on atoms sits between load and unload, and atom
 * pointers are not used past the unload or reload that ends their validity. Extraction copies
 * torsions from the atoms into the residues, and a later full load writes them back.
 */
#include "models_fixtures.h"

#include "core/atoms/Atom.h"
#include "core/atoms/AtomContent.h"
#include "core/atoms/Chain.h"
#include "core/atoms/Parameter.h"
#include "core/data/RAFloats.h"
#include "core/entities/Atom3DPosition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace
{

// 1hpv: a protease dimer (one entity over chains A and B), its inhibitor
// and its waters.
struct Protease
{
	EntityRegistry entities;
	Model model = Model::autoModel(data_file("1hpv.pdb"));

	Protease()
	{
		Structure s("1hpv.pdb");
		// One master made from chain A's letters serves both chains, so the residues of B are
		// mapped onto a sequence read from A.
		entities.add("protease", s.letters("A"));
		populate(model, {{"A", "protease"}, {"B", "protease"}});
	}
};

// Every modelled residue of the polymer maps to a master residue of the
// same code, in the master's order.
void expect_mapped_in_order(Polymer &p, MasterEntity *entity)
{
	// Starts below zero so that index 0 passes the strict comparison. Strictness also means that
	// no two residues may share one master residue.
	int last = -1;
	size_t mapped = 0, modelled = 0;
	for (Residue &r : p.sequence()->residues())
	{
		// Placeholders and the fillers for numbers a chain skips.
		if (r.nothing() || r.code() == " ")
		{
			continue;
		}
		modelled++;
		Residue *m = p.equivalentMaster(r.id());
		// A fatal failure leaves only this helper; the calling test goes on with its next polymer.
		ASSERT_NE(m, nullptr) << p.id() << " " << r.desc();
		EXPECT_EQ(m->code(), r.code()) << p.id() << " " << r.desc();
		int index = index_of(entity->master, m);
		EXPECT_GT(index, last) << p.id() << " " << r.desc();
		last = index;
		// Compares addresses: the way back from the master must end at this very residue, not at
		// one that looks the same.
		EXPECT_EQ(p.equivalentLocal(m), &r);
		mapped++;
	}
	EXPECT_EQ(mapped, modelled) << p.id();
	// Keeps the check from passing on a nearly empty sequence, where the loop would compare next
	// to nothing.
	EXPECT_GT(mapped, 90u);
}

}

TEST(Polymer, ProteaseChainsAndLigandsHaveTheirIdsAndDescriptions)
{
	Protease hpv;
	std::vector<std::string> ids;
	for (Polymer &p : hpv.model.polymers())
	{
		ids.push_back(p.id());
		EXPECT_EQ(p.desc(), p.id());
	}
	EXPECT_EQ(ids, (std::vector<std::string>{"1hpv_A", "1hpv_B"}));

	// The inhibitor 478 and 80 waters, each residue one ligand.
	ASSERT_EQ(hpv.model.ligands().size(), 81u);
	Ligand &inhibitor = hpv.model.ligands().front();
	EXPECT_EQ(inhibitor.code(), "478");
	EXPECT_EQ(inhibitor.id(), "1hpv:" + inhibitor.anchorDesc());
	// Code and number are joined without a separator: code 478 and residue 200 read as 478200.
	EXPECT_EQ(inhibitor.desc(), "1hpv:" + inhibitor.chain() + "/478200");
	EXPECT_EQ(inhibitor.entityId(), "");
	EXPECT_FALSE(inhibitor.hasSequence());

	size_t waters = 0;
	for (Ligand &l : hpv.model.ligands())
	{
		waters += (l.code() == "HOH");
		EXPECT_EQ(l.id(), "1hpv:" + l.anchorDesc());
		EXPECT_EQ(hpv.model.instanceWithId(l.id()), &l);
	}
	EXPECT_EQ(waters, 80u);
	Ligand &water = hpv.model.ligands().back();
	// The anchor description drops the dash along with an empty chain, while desc keeps its slash
	// whatever the chain is.
	EXPECT_EQ(water.anchorDesc(), water.chain().empty()
	          ? "HOH280:O" : water.chain() + "-HOH280:O");
	EXPECT_EQ(water.desc(), "1hpv:" + water.chain() + "/HOH280");
}

TEST(Polymer, EveryInstanceMapsOntoItsMasterResidueByResidue)
{
	Protease hpv;
	for (Polymer &p : hpv.model.polymers())
	{
		expect_mapped_in_order(p, hpv.entities.entities["protease"].get());
	}

	// 1tii: five B-pentamer chains, and the A subunit whose two pieces
	// (A 1-187, C 195-230) join into one polymer with placeholders between.
	EntityRegistry entities;
	Structure s("1tii.pdb");
	MasterEntity *pentamer = entities.add("pentamer", s.letters("D"));
	// The letters of C follow those of A in one master, so the merged polymer still maps in rising
	// order across the join.
	MasterEntity *subunit = entities.add("subunit", s.letters("A") + s.letters("C"));
	Model tii = Model::autoModel(data_file("1tii.pdb"));
	populate(tii, {{"A", "subunit"}, {"C", "subunit"}, {"D", "pentamer"},
	               {"E", "pentamer"}, {"F", "pentamer"}, {"G", "pentamer"},
	               {"H", "pentamer"}});

	Polymer *a = tii.polymerForChain("A");
	Polymer *c = tii.polymerForChain("C");
	size_t before = a->sequence()->size();
	a->mergeWith(c);
	// Residues 188 to 194 are absent between the pieces: 195 - 187 - 1 = 7 placeholders.
	EXPECT_EQ(a->sequence()->size(), before + 7 + c->sequence()->size());
	// The residues of C now belong to the merged polymer too, so c leaves the model. Its size is
	// read before this, and the pointer is not used afterwards.
	tii.throwOutInstance(c);
	tii.housekeeping();

	std::vector<std::string> ids;
	for (Polymer &p : tii.polymers())
	{
		ids.push_back(p.id());
		expect_mapped_in_order(p, p.entityId() == "subunit" ? subunit : pentamer);
	}
	EXPECT_EQ(ids, (std::vector<std::string>{"1tii_AC", "1tii_D", "1tii_E",
	                                          "1tii_F", "1tii_G", "1tii_H"}));
	// The second chain letter of the merged polymer also finds it.
	EXPECT_EQ(tii.polymerForChain("C"), &tii.polymers().front());
	EXPECT_EQ(tii.polymersForEntity(pentamer).size(), 5u);
}

TEST(Polymer, IdsFollowChainOrderAndMergesFillGapsWithPlaceholders)
{
	struct Case
	{
		int firstEnd;   // last residue of the first polymer
		int secondStart;
		size_t placeholders;
	};
	// The gap is secondStart - firstEnd - 1, so 45 after 40 gives 4. A start of 30 would give -11,
	// which counts as no gap, and the overlapping numbers are all kept.
	const Case cases[] = {{40, 45, 4}, {40, 41, 0}, {40, 42, 1}, {40, 30, 0}};

	for (const Case &c : cases)
	{
		// The second argument is the number before the first residue: 40 - 10 = 30 numbers the ten
		// letters 31 to 40.
		Sequence one(std::string(10, 'A'), c.firstEnd - 10);
		Sequence two(std::string(5, 'G'), c.secondStart - 1);
		Polymer b("m1", "B", "kind", &one);
		Polymer a("m1", "A", "kind", &two);
		b.mergeWith(&a);
		EXPECT_EQ(b.id(), "m1_AB");
		EXPECT_EQ(b.chain_id_str(), "AB");
		ASSERT_EQ(b.sequence()->size(), 15 + c.placeholders) << c.secondStart;
		// The receiver's ten residues come first and the placeholders right behind them, although
		// the id puts A before B.
		for (size_t i = 10; i < 10 + c.placeholders; i++)
		{
			EXPECT_TRUE(b.sequence()->residues()[i].nothing());
		}
		// Placeholders do not count as complete, so the score is 10 + 5 for every gap.
		EXPECT_EQ(b.completenessScore(), 15);
	}

	// Another entity's polymer is never merged.
	Sequence s("AAAA");
	// Both share one sequence, so the entity name alone keeps them apart.
	Polymer x("m1", "X", "one", &s), y("m1", "Y", "two", &s);
	x.mergeWith(&y);
	EXPECT_EQ(x.id(), "m1_X");
	EXPECT_EQ(x.sequence()->size(), 4u);
}

// Text without a colon comes back whole, while text ending in a colon gives an empty description.
TEST(Polymer, DescriptionAfterTheLastColon)
{
	EXPECT_EQ(get_desc("t12:N-CA-C-O"), "N-CA-C-O");
	EXPECT_EQ(get_desc("N-CA-C-O"), "N-CA-C-O");
	EXPECT_EQ(get_desc("t12:"), "");
	EXPECT_EQ(get_desc("a:b:c"), "c");
}

TEST(Polymer, HarvestsMutationsAgainstTheMaster)
{
	RowSink sink;
	EntityRegistry entities;
	Structure s("1ubi.pdb");
	std::string letters = s.letters("A");
	ASSERT_EQ(letters[11], 'T'); // residue 12
	// The master is altered and the model left alone, so the mutation reads from the master's R to
	// the modelled T: R12T.
	letters[11] = 'R';
	entities.add("ubiquitin", letters);

	// Nothing but this construction triggers the harvest here, so the sink and the registry must
	// be in place before it.
	Polymer p("1ubi", "A", "ubiquitin", s.chain("A")->fullSequence());
	const kelvo::MetadataRow *row = sink.forMolecule("1ubi_A", "mut:R12T");
	ASSERT_NE(row, nullptr);
	EXPECT_EQ(row->at("mut:R12T"), "true");
	EXPECT_EQ(row->at("chain"), "A");
	EXPECT_EQ(row->size(), 3u);

	// An unknown entity maps nothing and harvests nothing.
	Polymer lost("1ubi", "A", "nobody", s.chain("A")->fullSequence());
	EXPECT_EQ(lost.polymerEntity(), nullptr);
	EXPECT_EQ(lost.equivalentMaster(ResidueId(12)), nullptr);
	EXPECT_EQ(sink.rows.size(), 1u);
}

TEST(Polymer, ExtractedTorsionsInsertedBackLeaveEveryAtomInPlace)
{
	Protease hpv;
	Model &m = hpv.model;

	// Positions rebuilt from the deposited torsions as they are read.
	m.load(Model::Full);
	ASSERT_TRUE(m.currentAtoms()->recalculate());
	// Keyed by identity and not by pointer, because atoms are compared across an unload and a
	// later load.
	std::map<std::string, glm::vec3> before;
	for (Atom *a : m.currentAtoms()->atomVector())
	{
		before[a->identity()] = a->derivedPosition();
	}
	m.unload();

	// Extract from the freshly read deposit, then a full load inserts them.
	m.load(Model::Full);
	Polymer &a = m.polymers().front();
	AtomContent *atoms = m.currentAtoms();
	for (Instance *i : m.instances())
	{
		i->extractTorsionAngles(atoms, false);
	}
	// This state is what lets the next full load insert the angles; an unrefined polymer inserts
	// nothing.
	EXPECT_TRUE(a.isRefined());
	// The same torsion description recurs along the chain, so the residue id has to be part of the
	// key.
	std::map<std::pair<ResidueId, std::string>, double> measured;
	for (Parameter *p : atoms->chain("A")->parameters())
	{
		measured[std::make_pair(p->residueId(), p->desc())] = p->value();
	}
	m.unload();

	m.load(Model::Full);
	size_t compared = 0;
	for (Parameter *p : m.currentAtoms()->chain("A")->parameters())
	{
		auto it = measured.find(std::make_pair(p->residueId(), p->desc()));
		ASSERT_NE(it, measured.end());
		EXPECT_NEAR(p->value(), it->second, 1e-3) << p->desc();
		compared++;
	}
	EXPECT_GT(compared, 500u);

	ASSERT_TRUE(m.currentAtoms()->recalculate());
	// Atoms sharing an identity would have collapsed into one map entry and left the map smaller
	// than the atom list.
	ASSERT_EQ(m.currentAtoms()->size(), before.size());
	for (Atom *atom : m.currentAtoms()->atomVector())
	{
		glm::vec3 d = atom->derivedPosition() - before.at(atom->identity());
		EXPECT_LT(glm::length(d), 0.001f) << atom->desc();
	}
	m.unload();
}

TEST(Polymer, SecondAnglesAreStoredApartAndUnrefinedPolymersInsertNothing)
{
	Protease hpv;
	Model &m = hpv.model;
	Polymer &a = m.polymers().front();
	ASSERT_FALSE(a.isRefined());

	m.load(Model::Full);
	AtomContent *atoms = m.currentAtoms();
	Parameter *first = atoms->chain("A")->parameters().front();
	double deposited = first->value();
	// A shift of 30 makes an unwanted insertion visible, since the deposited value itself would
	// hide it.
	first->setValue(deposited + 30);
	a.insertTorsionAngles(atoms); // not refined: leaves the value
	EXPECT_NEAR(first->value(), deposited + 30, 1e-6);
	// Restored first, because the extraction below measures the current value and is compared with
	// the deposited one.
	first->setValue(deposited);

	a.setProlined(false);
	a.extractTorsionAngles(atoms, true);
	EXPECT_TRUE(a.isRefined());
	EXPECT_TRUE(a.isProlined());
	Residue *r = a.localForLocalId(first->residueId());
	TorsionRef ref = r->copyTorsionRef(first->desc());
	EXPECT_NEAR(ref.secondAngle(), deposited, 1e-3);
	// With true the extraction fills the second angle only, and the first keeps its zero.
	EXPECT_EQ(ref.angle(), 0.f);
	m.unload();
}

TEST(Instance, BFactorsOverTheMeanWithAbsentAtomsNaN)
{
	Protease hpv;
	Model &m = hpv.model;
	Polymer &a = m.polymers().front();
	MasterEntity *entity = hpv.entities.entities["protease"].get();

	m.load(Model::Full);
	AtomGroup *atoms = a.currentAtoms();
	ASSERT_NE(atoms, nullptr);
	double sum = 0;
	for (Atom *atom : atoms->atomVector())
	{
		sum += atom->initialBFactor();
	}
	// The mean covers this chain's atoms, not the whole model. A value of 2 therefore stands for
	// twice the chain's average.
	double mean = sum / atoms->size();

	RAFloats values;
	Residue *master = &entity->master.residues()[0];
	auto header = [&](Residue *r, const std::string &name)
	{
		Atom3DPosition h(r, name);
		h._entityName = "protease";
		return h;
	};
	values.addAtom3DPosition(header(master, "CA"), 0);
	values.addAtom3DPosition(header(master, "XX"), 0);
	a.grabBFactors(values);
	Atom *ca = atoms->atomByIdName(ResidueId(1), "CA", "A");
	EXPECT_NEAR(values.entries()[0].storage.value,
	            ca->initialBFactor() / mean, 1e-4);
	EXPECT_TRUE(std::isnan(values.entries()[1].storage.value));
	m.unload();

	// No atom maps (the model is not loaded): no mean, NaN throughout.
	RAFloats none;
	none.addAtom3DPosition(header(master, "CA"), 0);
	a.grabBFactors(none);
	EXPECT_TRUE(std::isnan(none.entries()[0].storage.value));
}

TEST(Polymer, PositionListsAreRecomputedWhenTheirSourcesChange)
{
	Protease hpv;
	Model &m = hpv.model;
	Polymer &a = m.polymers().front();
	Polymer &b = m.polymers().back();
	MasterEntity *entity = hpv.entities.entities["protease"].get();

	std::vector<Atom3DPosition> headers;
	// Gives each master residue id its slot in headers, which is also its slot in the returned
	// list.
	std::map<ResidueId, int> index;
	for (Residue &r : entity->master.residues())
	{
		index[r.id()] = (int)headers.size();
		headers.push_back(Atom3DPosition(&r, "CA"));
	}

	m.load(Model::Full);
	std::vector<Posular> first = b.atomPositionList(&a, headers, index);
	ASSERT_EQ(first.size(), headers.size());
	size_t finite = 0;
	for (const Posular &p : first)
	{
		finite += std::isfinite(p.x);
	}
	EXPECT_EQ(finite, headers.size());

	// Kept while nothing changes...
	Atom *ca = b.currentAtoms()->atomByIdName(ResidueId(1), "CA", "B");
	glm::vec3 deposited = ca->initialPosition();
	ca->setInitialPosition(deposited + glm::vec3(50.f, 0, 0));
	// Exact equality is meant: the stored list is returned, untouched by the shift of 50.
	EXPECT_EQ(b.atomPositionList(&a, headers, index)[0].x, first[0].x);

	// ...and made afresh once the torsions change, here of the reference.
	a.extractTorsionAngles(m.currentAtoms(), false);
	std::vector<Posular> moved = b.atomPositionList(&a, headers, index);
	// The rebuilt list picks up the shifted atom. The bound of 10 asks only that the shift shows,
	// not for its exact size.
	EXPECT_GT(glm::length(glm::vec3(moved[0]) - glm::vec3(first[0])), 10.f);

	// A copy of the reference is another reference.
	Polymer copy(a);
	// The stored list still holds the shifted position, so getting the first value back shows that
	// the new reference forced a fresh computation.
	ca->setInitialPosition(deposited);
	std::vector<Posular> back = b.atomPositionList(&copy, headers, index);
	EXPECT_NEAR(back[0].x, first[0].x, 1e-3);

	// Reading the file again replaces the atoms the list came from.
	ca->setInitialPosition(deposited + glm::vec3(50.f, 0, 0));
	EXPECT_NEAR(b.atomPositionList(&copy, headers, index)[0].x, first[0].x, 1e-3);
	// The reload replaces the atoms, so ca must not be touched from here on.
	ASSERT_TRUE(m.reload());
	std::vector<Posular> reread = b.atomPositionList(&copy, headers, index);
	EXPECT_NEAR(reread[0].x, first[0].x, 1e-3);
	m.unload();
	// One load and one unload balance, so the reload between them leaves the count as it was.
	EXPECT_EQ(m.loadCount(), 0);
}
