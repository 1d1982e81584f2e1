#include "environment_fixtures.h"

#include "core/atoms/AtomContent.h"
#include "core/atoms/Chain.h"
#include "core/entities/Polymer.h"
#include "core/data/BFactorData.h"
#include "core/data/PositionData.h"
#include "core/entities/automodel.h"

#include <algorithm>
#include <map>
#include <set>

namespace
{
std::set<std::string> polymer_ids(Model *m)
{
	std::set<std::string> ids;
	for (Polymer &p : m->polymers())
	{
		ids.insert(p.id());
	}
	return ids;
}

size_t placeholders(Polymer &p)
{
	size_t n = 0;
	for (Residue &r : p.sequence()->residues())
	{
		n += (r.nothing() || r.code() == " ");
	}
	return n;
}

// The deposit with every atom of one chain moved or renumbered.
std::string edited(const std::string &deposit, char chain, int renumber,
                   float shiftX)
{
	std::istringstream in(read_text(deposit_file(deposit)));
	std::string out, line;
	while (std::getline(in, line))
	{
		bool atom = line.compare(0, 4, "ATOM") == 0 ||
		            line.compare(0, 6, "HETATM") == 0 ||
		            line.compare(0, 3, "TER") == 0 ||
		            line.compare(0, 6, "ANISOU") == 0;
		if (atom && line.size() > 26 && line[21] == chain)
		{
			int num = std::stoi(line.substr(22, 4)) + renumber;
			char buf[8];
			snprintf(buf, sizeof(buf), "%4d", num);
			line.replace(22, 4, buf);
			if (line.compare(0, 6, "ANISOU") != 0 &&
			    line.compare(0, 3, "TER") != 0 && line.size() >= 38)
			{
				float x = std::stof(line.substr(30, 8)) + shiftX;
				snprintf(buf, sizeof(buf), "%8.3f", x);
				line.replace(30, 8, std::string(buf).substr(0, 8));
			}
		}
		out += line + "\n";
	}
	return out;
}
}

TEST(Automodel, AssignsTheToxinChainsAndMergesTheSplitSubunit)
{
	Project project("1tii");
	project.entity("B-pentamer", seqres_letters("1tii.pdb", "D"));
	project.entity("A-subunit", seqres_letters("1tii.pdb", "AC"));
	project.add("1tii.pdb");

	Captured out;
	Environment::autoModel();
	Model *m = Project::models().model("1tii");
	ASSERT_NE(m, nullptr);
	std::set<std::string> expected = {"1tii_D", "1tii_E", "1tii_F", "1tii_G",
	                                  "1tii_H", "1tii_AC"};
	EXPECT_EQ(polymer_ids(m), expected);
	EXPECT_TRUE(out.has("Chain A in model 1tii becomes A-subunit"));
	EXPECT_TRUE(out.has("Chain D in model 1tii becomes B-pentamer"));
	Polymer *ac = dynamic_cast<Polymer *>(m->instanceWithId("1tii_AC"));
	ASSERT_NE(ac, nullptr);
	EXPECT_EQ(ac->entityId(), "A-subunit");
	EXPECT_GT(placeholders(*ac), 0u);
	EXPECT_EQ(m->loadCount(), 0);

	size_t ligands = m->ligands().size();
	Captured again;
	Environment::autoModel();
	Environment::rescanModels();
	EXPECT_TRUE(again.has("Model with same name exists - skipping."));
	EXPECT_EQ(polymer_ids(m), expected);
	EXPECT_EQ(m->ligands().size(), ligands);
	EXPECT_EQ(Project::models().objectCount(), 1u);
}

TEST(Automodel, ChainsNoEntityMatchesStayUnassigned)
{
	Project project("1tii_b");
	project.entity("B-pentamer", seqres_letters("1tii.pdb", "D"));
	project.add("1tii.pdb");

	Captured out;
	Environment::autoModel();
	// The whole chain is counted, not its first unbroken piece (46).
	EXPECT_TRUE(out.has("Chain A of 186 remains unassigned")) << out.str();
	EXPECT_TRUE(out.has("Chain C of "));
	EXPECT_NE(out.str().find(" remains unassigned"), std::string::npos);
	Model *m = Project::models().model("1tii");
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(m->polymers().size(), 5u);
	EXPECT_EQ(m->entityForChain("A"), "");
}

TEST(Automodel, TheProteaseDimerStaysTwoInstancesAndItsInhibitorOneLigand)
{
	Project project("1hpv");
	project.entity("HIV protease", seqres_letters("1hpv.pdb", "A"));
	project.add("1hpv.pdb");

	Captured out;
	Environment::autoModel();
	Model *m = Project::models().model("1hpv");
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(polymer_ids(m), (std::set<std::string>{"1hpv_A", "1hpv_B"}));
	EXPECT_NE(out.str().find("Total ligands: "), std::string::npos);

	// The inhibitor is missing from the dictionary, so its atoms are not
	// bonded; they still make one ligand.
	size_t inhibitors = 0;
	for (Ligand &l : m->ligands())
	{
		inhibitors += (l.code() == "478");
	}
	EXPECT_EQ(inhibitors, 1u);
	EXPECT_EQ(m->loadCount(), 0);
}

// Copies numbered on (1-99, 101-199) or pieces too far apart for the
// residues missing between them are not one chain.
TEST(Automodel, MergesOnlyPiecesThatCanBeOneChain)
{
	struct Case
	{
		const char *name;
		const char *deposit;
		char chain;
		int renumber;
		float shift;
		std::set<std::string> polymers;
	};
	const Case cases[] = {
		{"dimer numbered on", "1hpv.pdb", 'B', 100, 0,
		 {"1hpv_A", "1hpv_B"}},
		{"far fragment", "1tii.pdb", 'C', 0, 120,
		 {"1tii_D", "1tii_E", "1tii_F", "1tii_G", "1tii_H", "1tii_A", "1tii_C"}},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		Project project("merge");
		std::string code = std::string(c.deposit).substr(0, 4);
		if (code == "1hpv")
		{
			project.entity("HIV protease", seqres_letters("1hpv.pdb", "A"));
		}
		else
		{
			project.entity("B-pentamer", seqres_letters("1tii.pdb", "D"));
			project.entity("A-subunit", seqres_letters("1tii.pdb", "AC"));
		}
		write_text(c.deposit, edited(c.deposit, c.chain, c.renumber, c.shift));
		Project::files().acceptFile(c.deposit);
		Captured out;
		Environment::autoModel();
		Model *m = Project::models().model(code);
		ASSERT_NE(m, nullptr);
		EXPECT_EQ(polymer_ids(m), c.polymers);
	}
}

TEST(Automodel, BridgeableDistanceGrowsByOneResidueSpanPerMissingResidue)
{
	EXPECT_DOUBLE_EQ(bridgeable_distance(0), 3.8);
	EXPECT_DOUBLE_EQ(bridgeable_distance(1), 7.6);
	EXPECT_DOUBLE_EQ(bridgeable_distance(7), 30.4);
	EXPECT_DOUBLE_EQ(bridgeable_distance(-3), 3.8);
}

// Chains assigned by hand after modelling (as the chain assignment does)
// get their polymers at the next housekeeping, and the entity claims
// them; a fragment the entity already lists, merged into a later one,
// leaves the entity's list with the model's.
TEST(Automodel, ChainsAssignedLaterGetPolymersAndMergedFragmentsLeaveTheEntity)
{
	Project project("late_chains");
	project.entity("B-pentamer", seqres_letters("1tii.pdb", "D"));
	project.add("1tii.pdb");
	Captured out;
	Environment::autoModel();
	Model *m = Project::models().model("1tii");
	ASSERT_NE(m, nullptr);
	ASSERT_EQ(m->polymers().size(), 5u);
	PolymerEntity *subunit =
	    project.entity("A-subunit", seqres_letters("1tii.pdb", "AC"));

	m->setEntityForChain("C", "A-subunit");
	m->housekeeping();
	ASSERT_NE(m->polymerForChain("C"), nullptr);
	ASSERT_EQ(subunit->instanceCount(), 1u);

	m->setEntityForChain("A", "A-subunit");
	m->housekeeping();
	std::set<std::string> expected = {"1tii_D", "1tii_E", "1tii_F", "1tii_G",
	                                  "1tii_H", "1tii_AC"};
	EXPECT_EQ(polymer_ids(m), expected);
	std::vector<Instance *> held = m->instances();
	for (Instance *i : subunit->instances())
	{
		EXPECT_NE(std::find(held.begin(), held.end(), i), held.end())
		    << "the entity lists a polymer its model has freed";
	}
	EXPECT_EQ(subunit->instanceCount(), 1u);
	EXPECT_EQ(m->loadCount(), 0);
}

// Removing a model in any letter case tells the views of each of its
// instances "purge" before the instance goes.
TEST(Automodel, PurgingAModelTellsTheViewsOfItsInstancesFirst)
{
	Project project("purge");
	project.entity("B-pentamer", seqres_letters("1tii.pdb", "D"));
	project.add("1tii.pdb");
	Captured out;
	Environment::autoModel();
	Model *m = Project::models().model("1tii");
	ASSERT_NE(m, nullptr);
	Instance *shown = m->instanceWithId("1tii_D");
	ASSERT_NE(shown, nullptr);

	struct View : public Responder<HasMetadata>
	{
		~View() override { detachFromSenders(); }
		void sendObject(std::string tag, void *object) override
		{
			heard.push_back(tag);
			still = (object == expected) &&
			        Project::models().model("1tii") != nullptr;
		}
		void *expected = nullptr;
		std::vector<std::string> heard;
		bool still = false;
	} view;
	view.expected = shown;
	shown->setResponder(&view);

	Environment::purgeModel("1TII");
	EXPECT_EQ(view.heard, std::vector<std::string>{"purge"});
	EXPECT_TRUE(view.still) << "told after the model had gone";
	EXPECT_EQ(Project::models().model("1tii"), nullptr);
}

// A model whose file went since modelling leaves its own rows out of the
// B-factor and position tables; the other model's rows are all there.
TEST(Automodel, AnUnreadableModelFileLeavesOnlyItsRowsOutOfTheTables)
{
	Project project("unreadable_rows");
	PolymerEntity *pentamer =
	    project.entity("B-pentamer", seqres_letters("1tii.pdb", "D"));
	project.add("1tii.pdb");
	project.add("1tii.pdb", "gone.pdb");
	Captured out;
	Environment::autoModel();
	Model *kept = Project::models().model("1tii");
	ASSERT_NE(kept, nullptr);
	ASSERT_NE(Project::models().model("gone"), nullptr);
	ASSERT_EQ(pentamer->instanceCount(), 10u);
	pentamer->setReference(kept->instanceWithId("1tii_D"));
	ASSERT_EQ(remove("gone.pdb"), 0);

	BFactorData bfactors = pentamer->makeBFactorGroup(false);
	EXPECT_EQ(bfactors.vectorCount(), 5u);
	PositionData positions = pentamer->makePositionalDataGroup();
	EXPECT_EQ(positions.vectorCount(), 5u);
	EXPECT_TRUE(out.has("Warning: gone_D left out of the B factors")) << out.str();
}

namespace
{
// Every chain of the model's file with the entity it was given, "" for
// none.
std::map<std::string, std::string> chain_entities(Model *m)
{
	std::map<std::string, std::string> out;
	m->load(Model::NoRestraints);
	for (Chain *c : m->currentAtoms()->chains())
	{
		out[c->chainId()] = m->entityForChain(c->chainId());
	}
	m->unload();
	return out;
}

// The deposit with only the atoms of residues up to that number.
std::string cut_after(const std::string &deposit, int last)
{
	std::istringstream in(read_text(deposit_file(deposit)));
	std::string out, line;
	while (std::getline(in, line))
	{
		bool atom = line.compare(0, 4, "ATOM") == 0 ||
		            line.compare(0, 6, "HETATM") == 0;
		if (atom && std::stoi(line.substr(22, 4)) > last)
		{
			continue;
		}
		out += line + "\n";
	}
	return out;
}
}

// The whole files of a ubiquitin set and the toxin: each chain with the
// entity a crystallographer gives it. 2k39's models hold only residues
// 1-10 of ubiquitin, which stand unbroken in the entity's sequence.
TEST(Automodel, EveryChainOfTheRealFilesJoinsItsEntity)
{
	Project project("whole_files");
	project.entity("ubiquitin", seqres_letters("1ubi.pdb", "A"));
	project.entity("B-pentamer", seqres_letters("1tii.pdb", "D"));
	project.entity("A-subunit", seqres_letters("1tii.pdb", "AC"));
	for (const char *file : {"1ubi.pdb", "2k39_truncated.pdb", "1tii.pdb"})
	{
		project.add(file);
	}
	Captured out;
	Environment::autoModel();

	typedef std::map<std::string, std::string> Chains;
	const std::map<std::string, Chains> expected = {
		{"1ubi", {{"A", "ubiquitin"}}},
		{"2k39_truncated", {{"A", "ubiquitin"}}},
		// The chain without an id holds the waters.
		{"1tii", {{"", ""}, {"A", "A-subunit"}, {"C", "A-subunit"},
		          {"D", "B-pentamer"}, {"E", "B-pentamer"},
		          {"F", "B-pentamer"}, {"G", "B-pentamer"},
		          {"H", "B-pentamer"}}},
	};
	for (const auto &model : expected)
	{
		SCOPED_TRACE(model.first);
		Model *m = Project::models().model(model.first);
		ASSERT_NE(m, nullptr);
		EXPECT_EQ(chain_entities(m), model.second);
		EXPECT_EQ(m->loadCount(), 0);
	}
	EXPECT_TRUE(out.has("Chain A in model 2k39_truncated becomes ubiquitin"))
	    << out.str();
	Model *nmr = Project::models().model("2k39_truncated");
	ASSERT_NE(nmr, nullptr);
	ASSERT_EQ(nmr->polymers().size(), 1u);
	EXPECT_EQ(nmr->polymers().front().entityId(), "ubiquitin");
}

// A short chain against a long master counts only as an unbroken run of
// at least six letters: its letters scattered through the master, a
// master lacking them, or too few residues leave it unassigned.
TEST(Automodel, AShortChainJoinsALongEntityOnlyByAnUnbrokenRun)
{
	const std::string ubiquitin = seqres_letters("1ubi.pdb", "A");
	std::string scattered;
	for (char c : ubiquitin.substr(0, 10))
	{
		scattered += std::string(1, c) + "WW";
	}
	struct Case
	{
		const char *name;
		std::string master;
		int lastResidue;
		const char *entity;
	};
	const Case cases[] = {
		{"residues 1-10 of the master", ubiquitin, 10, "ubiquitin"},
		{"later in the master", "WWWWWWWWWWWWWWWWWWWW" + ubiquitin, 10, "ubiquitin"},
		{"scattered through the master", scattered, 10, ""},
		{"absent from the master", ubiquitin.substr(10), 10, ""},
		{"six residues", ubiquitin, 6, "ubiquitin"},
		{"five residues", ubiquitin, 5, ""},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		Project project("short_chain");
		project.entity("ubiquitin", c.master);
		write_text("nmr.pdb", cut_after("2k39_truncated.pdb", c.lastResidue));
		Project::files().acceptFile("nmr.pdb");
		Captured out;
		Environment::autoModel();
		Model *m = Project::models().model("nmr");
		ASSERT_NE(m, nullptr);
		EXPECT_EQ(chain_entities(m), (std::map<std::string, std::string>{
		                                 {"A", c.entity}}));
		EXPECT_EQ(m->polymers().size(), std::string(c.entity).empty() ? 0u : 1u);
	}
}
