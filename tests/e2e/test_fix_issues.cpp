// Flipped side chains and peptides from the entity hub: a copy of 1ubi
// with one aspartate, one phenylalanine and one peptide turned by half a
// turn is searched against the deposit; exactly those three are listed,
// and resolving them brings the copy's torsions back to the deposit's.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include <SDL2/SDL.h>
#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include "app/DrovWindow.h"
#include "core/entities/Entity.h"
#include "core/entities/EntityManager.h"
#include "core/entities/FixIssues.h"
#include "core/entities/Model.h"
#include "core/entities/Polymer.h"
#include "core/entities/Residue.h"
#include "core/entities/Sequence.h"
#include "core/files/Environment.h"
#include "core/entities/ModelManager.h"
#include "entity_steps.h"
#include "kelvo_session.h"
#include "scenes/FixIssuesView.h"
#include "scenes/ResolveIssues.h"

namespace
{
const char *ubiLetters = "mqifvktltgktitlevepsdtienvkakiqdkegippdqqrli"
                         "fagkqledgrtlsdyniqkestlhlvlrlrgg";

struct PdbAtom
{
	size_t line;
	int residue;
	std::string name;
	glm::dvec3 pos;
};

glm::dvec3 turn_half(glm::dvec3 p, glm::dvec3 a, glm::dvec3 b)
{
	glm::dvec3 axis = glm::normalize(b - a);
	glm::dvec3 along = a + axis * glm::dot(p - a, axis);
	return along - (p - along);
}

// 1ubi with Asp 52's carboxylate and Phe 45's ring turned about CB-CG and
// the peptide between residues `peptide` and `peptide` + 1 turned about
// its two alpha carbons.
void write_flipped(const std::string &path, int peptide)
{
	std::ifstream in(std::string(KELVO_TEST_DATA_DIR) + "/1ubi.pdb");
	std::vector<std::string> lines;
	std::vector<PdbAtom> atoms;
	std::string line;
	while (std::getline(in, line))
	{
		if (line.rfind("ATOM", 0) == 0 && line.size() >= 54)
		{
			PdbAtom a;
			a.line = lines.size();
			a.residue = atoi(line.substr(22, 4).c_str());
			std::stringstream(line.substr(12, 4)) >> a.name;
			a.pos = {atof(line.substr(30, 8).c_str()),
			         atof(line.substr(38, 8).c_str()),
			         atof(line.substr(46, 8).c_str())};
			atoms.push_back(a);
		}
		lines.push_back(line);
	}
	auto find = [&](int res, const std::string &name) {
		for (PdbAtom &a : atoms)
		{
			if (a.residue == res && a.name == name)
			{
				return a.pos;
			}
		}
		ADD_FAILURE() << res << " " << name;
		return glm::dvec3(0);
	};
	for (PdbAtom &a : atoms)
	{
		bool asp = a.residue == 52 && (a.name == "OD1" || a.name == "OD2");
		bool phe = a.residue == 45 &&
		           (a.name == "CD1" || a.name == "CD2" || a.name == "CE1" ||
		            a.name == "CE2" || a.name == "CZ");
		bool pep = (a.residue == peptide && (a.name == "C" || a.name == "O")) ||
		           (a.residue == peptide + 1 && a.name == "N");
		if (asp)
		{
			a.pos = turn_half(a.pos, find(52, "CB"), find(52, "CG"));
		}
		else if (phe)
		{
			a.pos = turn_half(a.pos, find(45, "CB"), find(45, "CG"));
		}
		else if (pep)
		{
			a.pos = turn_half(a.pos, find(peptide, "CA"),
			                  find(peptide + 1, "CA"));
		}
		else
		{
			continue;
		}
		char xyz[32];
		snprintf(xyz, sizeof(xyz), "%8.3f%8.3f%8.3f", a.pos.x, a.pos.y,
		         a.pos.z);
		lines[a.line].replace(30, 24, xyz);
	}
	std::ofstream out(path);
	for (const std::string &l : lines)
	{
		out << l << "\n";
	}
}

Polymer *polymer_of(const std::string &model)
{
	Model *m = Environment::environment().modelManager()->model(model);
	return m ? m->polymerForChain("A") : nullptr;
}

// Reference angle less the copy's for the torsion of that residue.
float difference(Polymer *ref, Polymer *copy, int residue,
                 const std::string &desc)
{
	Residue *local = copy->sequence()->residueLike(ResidueId(residue));
	Residue *master = copy->sequence()->master_residue(local);
	Residue *theirs = ref->sequence()->local_residue(master);
	float d = theirs->copyTorsionRef(desc).angle() -
	          local->copyTorsionRef(desc).angle();
	return d;
}

FixIssuesView *view_of(e2e::Session &s)
{
	return dynamic_cast<FixIssuesView *>(s.scene());
}
}

TEST(FixIssues, FindsTheThreeFlipsOfACopyOf1ubiAndResolvesThem)
{
	std::string folder = e2e::freshFolder("fix_issues");
	const char *env = getenv("KELVO_FLIP_PEPTIDE");
	int peptide = env ? atoi(env) : 7;
	write_flipped(folder + "/1ubi_flipped.pdb", peptide);
	e2e::Session s({"load=1ubi_flipped.pdb,1ubi.pdb"}, {"1ubi.pdb"}, folder);
	ASSERT_TRUE(s.waitForLine("Found file: 1ubi.pdb"));
	ASSERT_TRUE(s.press("entities"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));
	makeEntity(s, ubiLetters, "ubq");
	ASSERT_TRUE(s.press("tools"));
	ASSERT_TRUE(s.press("automodel"));
	ASSERT_TRUE(s.waitUntil([&] {
		return s.window()->progressBar() == nullptr && s.showsText("2 models");
	}, 60000));
	ASSERT_TRUE(s.press("entity_ubq"));
	ASSERT_TRUE(s.waitForTitle("Entity - ubq"));

	// Torsions taken from the deposited positions, not refined.
	ASSERT_TRUE(s.press("conf_space"));
	ASSERT_TRUE(s.waitForDialog("Found 2 unrefined molecules"));
	ASSERT_TRUE(s.press("no"));
	ASSERT_TRUE(s.waitForDialog("Use torsion angles without refinement?"));
	ASSERT_TRUE(s.press("yes"));
	ASSERT_TRUE(s.waitForDialog("Choose number of threads"));
	ASSERT_TRUE(s.press("ok"));
	ASSERT_TRUE(s.waitForTitle("Refined 2 models.", 300000)) << s.title();
	Polymer *refA = polymer_of("1ubi"), *refB = polymer_of("1ubi_flipped");
	ASSERT_TRUE(refA && refB && refA->isRefined() && refB->isRefined());
	ASSERT_TRUE(s.waitUntil([&] {
		if (s.title() == "Entity - ubq")
		{
			return true;
		}
		s.press("back", true, 500);
		return false;
	}, 30000)) << s.title();

	ASSERT_TRUE(s.press("fix_issues"));
	ASSERT_TRUE(s.waitForTitle("Fix issues in ubq"));
	ASSERT_NE(view_of(s), nullptr);
	EXPECT_EQ(view_of(s)->options(), 79u);

	// Nothing ticked: said at once, no list.
	for (const char *t : {"phenylalanine", "tyrosine", "aspartate",
	                      "glutamate", "arginine"})
	{
		ASSERT_TRUE(s.press(t)) << t;
	}
	EXPECT_EQ(view_of(s)->options(), 0u);
	ASSERT_TRUE(s.press("find_issues"));
	ASSERT_TRUE(s.waitForDialog("Tick at least one kind of issue"));
	closeMessage(s);
	EXPECT_EQ(s.title(), "Fix issues in ubq");

	// Every kind has its bit, glutamine too.
	struct Bit
	{
		const char *tag;
		uint32_t bit;
	};
	for (Bit b : {Bit{"peptide_flips", 128}, Bit{"glutamine", 16},
	              Bit{"histidine", 512}, Bit{"asparagine", 32}})
	{
		uint32_t before = view_of(s)->options();
		ASSERT_TRUE(s.press(b.tag)) << b.tag;
		EXPECT_EQ(view_of(s)->options(), before | b.bit) << b.tag;
		ASSERT_TRUE(s.press(b.tag)) << b.tag;
	}

	// Back while the search runs stops it; the view goes too.
	ASSERT_TRUE(s.press("phenylalanine"));
	ASSERT_TRUE(s.press("find_issues"));
	ASSERT_TRUE(s.waitForTitle("Resolve issues"));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Fix issues in ubq"));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Entity - ubq"));

	ASSERT_TRUE(s.press("fix_issues"));
	ASSERT_TRUE(s.waitForTitle("Fix issues in ubq"));
	ASSERT_TRUE(s.press("peptide_flips"));
	EXPECT_EQ(view_of(s)->options(), 79u | 128u);
	ASSERT_TRUE(s.press("find_issues"));
	ASSERT_TRUE(s.waitForTitle("Resolve issues"));
	ResolveIssues *list = dynamic_cast<ResolveIssues *>(s.scene());
	ASSERT_NE(list, nullptr);
	FixIssuesView *view = dynamic_cast<FixIssuesView *>(s.scene()->previous());
	ASSERT_NE(view, nullptr);
	ASSERT_TRUE(s.waitUntil([&] { return view->finder()->finished(); }, 60000));
	// The list follows the finder on the main thread.
	s.waitUntil([&] {
		for (const FixIssues::Issue &i : view->finder()->issues())
		{
			if (!s.showsText(i.fullMessage()))
			{
				return false;
			}
		}
		return true;
	}, 20000);

	// The reference is the entity's first molecule, which the automatic
	// modelling makes of the copy; the deposit is then the one searched.
	Polymer *ref = dynamic_cast<Polymer *>(
	    EntityManager::manager()->entity("ubq")->instances()[0]);
	Polymer *copy = ref == polymer_of("1ubi") ? polymer_of("1ubi_flipped")
	                                          : polymer_of("1ubi");
	ASSERT_NE(ref, nullptr);
	ASSERT_NE(copy, nullptr);
	ASSERT_NE(ref, copy);

	std::vector<FixIssues::Issue> issues = view->finder()->issues();
	// Each flip shows as its two torsions (both ring atoms, or psi and
	// the next phi), and nothing else is found.
	std::map<std::string, int> flips;
	for (const FixIssues::Issue &i : issues)
	{
		std::cout << "Issue: " << i.fullMessage() << std::endl;
		EXPECT_EQ(i.polymer, copy);
		EXPECT_TRUE(s.showsText(i.fullMessage())) << i.fullMessage();
		int n = i.residue->id().num;
		bool peptideFlip = i.message.find("peptide flip") != std::string::npos;
		std::string site = peptideFlip ? "peptide " + std::to_string(peptide)
		                               : i.residue->desc();
		EXPECT_TRUE(peptideFlip ? (n == peptide || n == peptide + 1)
		                        : (n == 45 || n == 52)) << i.fullMessage();
		flips[site]++;
	}
	EXPECT_EQ(flips, (std::map<std::string, int>{
	    {"PHE45", 2}, {"ASP52", 2}, {"peptide " + std::to_string(peptide), 2}}));
	std::vector<float> before;
	for (const FixIssues::Issue &i : issues)
	{
		before.push_back(difference(ref, copy, i.residue->id().num,
		                            i.torsion.desc()));
	}
	ASSERT_TRUE(s.press("resolve"));
	ASSERT_TRUE(s.waitForDialog("Resolved " + std::to_string(issues.size()) +
	                            " selected issues."));
	closeMessage(s);
	EXPECT_EQ(s.title(), "Fix issues in ubq");
	for (size_t k = 0; k < issues.size(); k++)
	{
		const FixIssues::Issue &i = issues[k];
		float d = difference(ref, copy, i.residue->id().num, i.torsion.desc());
		// Side chains come back to the deposit's geometry; a peptide's
		// angle is moved by the whole turns that undo its flip.
		if (i.message.find("peptide") == std::string::npos)
		{
			EXPECT_LT(std::fabs(std::remainder(d, 360.f)), 1.f)
			    << i.fullMessage();
		}
		else
		{
			EXPECT_NEAR(d, before[k] + i.change, 0.01) << i.fullMessage();
		}
	}
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Entity - ubq"));
	quitProgram(s);
}
