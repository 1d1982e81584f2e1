#include "environment_fixtures.h"

#include "core/entities/Polymer.h"
#include "core/entities/automodel.h"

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
	EXPECT_TRUE(out.has("Chain A of ")) << out.str();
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
