// The "export" command on the real environment: models not yet refined are
// written at their deposited positions, PDB and mmCIF alike, a refined one
// from its torsions with every atom that is not rebuilt left in place, and
// one failed write leaves the other models exported. Every written atom is
// checked against the deposit with gemmi.
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gemmi/mmread.hpp>
#include <gtest/gtest.h>

#include "../core/files/environment_fixtures.h"
#include "app/Dictator.h"
#include "app/EnvironmentHost.h"

namespace
{
// Every atom gemmi reads, by model, chain, residue, name and alternate
// location.
std::map<std::string, gemmi::Position> atoms_of(const std::string &path, bool *twice = nullptr)
{
	std::map<std::string, gemmi::Position> atoms;
	gemmi::Structure st = gemmi::read_structure_file(path);
	for (const gemmi::Model &model : st.models)
	{
		for (const gemmi::Chain &chain : model.chains)
		{
			for (const gemmi::Residue &res : chain.residues)
			{
				for (const gemmi::Atom &atom : res.atoms)
				{
					const std::string key = model.name + " " + chain.name + " " + res.name +
					                        " " + res.seqid.str() + " " + atom.name + " " +
					                        atom.altloc_or('.');
					if (!atoms.emplace(key, atom.pos).second && twice)
					{
						*twice = true;
					}
				}
			}
		}
	}
	return atoms;
}

std::string run(const std::vector<std::string> &args)
{
	EnvironmentHost host;
	std::ostringstream out;
	Dictator d(&host, out);
	d.setArgs(args);
	while (d.nextJob())
	{
	}
	return out.str();
}

bool has(const std::string &text, const std::string &piece)
{
	return text.find(piece) != std::string::npos;
}

// Largest distance of a written atom from its deposit; every deposited
// atom must be written, and nothing else.
double worst_move(const std::string &deposit, const std::string &written)
{
	const auto before = atoms_of(deposit);
	const auto after = atoms_of(written);
	EXPECT_EQ(after.size(), before.size()) << written;
	double worst = 0;
	for (const auto &entry : before)
	{
		auto it = after.find(entry.first);
		if (it == after.end())
		{
			ADD_FAILURE() << written << " lacks " << entry.first;
			continue;
		}
		worst = std::max(worst, it->second.dist(entry.second));
	}
	return worst;
}
}

TEST(Export, ModelsNotRefinedAreWrittenAtTheirDepositsAndAFailedWriteStopsNoOther)
{
	Project project("export");
	project.add("1tii.pdb");
	project.add("1a8o.cif");
	Captured quiet;
	std::string out = run({"automodel", "export"});
	for (const char *name : {"kelvo_1tii.pdb", "kelvo_1a8o.cif"})
	{
		SCOPED_TRACE(name);
		EXPECT_TRUE(has(out, std::string("Wrote ") + name +
		                         " at the deposited positions: the model is not refined yet.\n"))
		    << out;
		const std::string deposit = std::string(name).substr(6);
		EXPECT_LT(worst_move(deposit, name), 1e-3);
	}
	EXPECT_TRUE(has(out, "Done.\n")) << out;

	// A folder in the way of one file: that model is reported, the other
	// is still written.
	std::remove("kelvo_1a8o.cif");
	std::remove("kelvo_1tii.pdb");
	ASSERT_EQ(mkdir("kelvo_1tii.pdb", 0755), 0);
	out = run({"export"});
	EXPECT_TRUE(has(out, "Could not export model 1tii: Cannot write PDB file: kelvo_1tii.pdb\n"))
	    << out;
	EXPECT_TRUE(has(out, "Wrote kelvo_1a8o.cif at the deposited positions")) << out;
	EXPECT_TRUE(has(out, "Done, but 1 model could not be exported.\n")) << out;
	EXPECT_LT(worst_move("1a8o.cif", "kelvo_1a8o.cif"), 1e-3);
}

TEST(Export, ARefinedModelMovesOnlyTheAtomsItRebuilt)
{
	Project project("export_refined");
	project.entity("ubiquitin", seqres_letters("1ubi.pdb", "A"));
	// Its waters without a chain and numbered from 1, as some deposits have
	// them: each water shares its number with a residue of the chain.
	{
		std::istringstream in(read_text(deposit_file("1ubi.pdb")));
		std::ostringstream copy;
		std::string line;
		int water = 0;
		while (std::getline(in, line))
		{
			if (line.rfind("HETATM", 0) == 0 && line.compare(17, 3, "HOH") == 0)
			{
				char number[5];
				std::snprintf(number, sizeof(number), "%4d", ++water);
				line[21] = ' ';
				line.replace(22, 4, number);
			}
			copy << line << "\n";
		}
		write_text("1ubi.pdb", copy.str());
		ASSERT_TRUE(Project::files().acceptFile("1ubi.pdb"));
	}
	Captured quiet;
	Environment::autoModel();
	Model *m = Project::models().model("1ubi");
	ASSERT_NE(m, nullptr);
	m->refine(true, false);
	ASSERT_TRUE(m->refined());

	const std::string out = run({"export=1ubi"});
	EXPECT_TRUE(has(out, "Wrote kelvo_1ubi.pdb with the positions rebuilt from its refined "
	                     "torsions.\n")) << out;

	const auto before = atoms_of("1ubi.pdb");
	const auto after = atoms_of("kelvo_1ubi.pdb");
	ASSERT_EQ(after.size(), before.size());
	double protein = 0, water = 0;
	size_t waters = 0;
	for (const auto &entry : before)
	{
		const double d = after.at(entry.first).dist(entry.second);
		if (has(entry.first, " HOH "))
		{
			water = std::max(water, d);
			waters++;
		}
		else
		{
			protein = std::max(protein, d);
		}
	}
	EXPECT_GT(waters, 0u);
	EXPECT_LT(water, 1e-3) << "waters never move";
	EXPECT_GT(protein, 1e-3) << "the chain is rebuilt";
	EXPECT_LT(protein, 1.0) << "the chain is rebuilt onto its deposit";
}
