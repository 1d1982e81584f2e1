#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include <gemmi/qcp.hpp>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/engine/AlignmentTool.h"
#include "core/engine/PositionRefinery.h"
#include "core/files/File.h"
#include "engine_fixtures.h"
#include "refine_windows.h"

namespace
{
// 1tii's B chains close a disulfide between cysteines 10 and 81.
struct Gapped
{
	const char *chain;
	int from; // residues from..to are deleted; none when from > to
	int to;
};

// A copy of 1tii without residues from..to of one chain, in a file of this
// process's own; the caller removes it.
std::string without_residues(const Gapped &c)
{
	const std::string path = testing::TempDir() + "gap_" + c.chain + std::to_string(c.from) +
	                         "_" + std::to_string(::getpid()) + "_1tii.pdb";
	std::ifstream in(engine_data("1tii.pdb"));
	std::ofstream out(path);
	std::string line;
	while (std::getline(in, line))
	{
		const bool atom = line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0;
		if (atom && line.size() > 26 && line[21] == c.chain[0])
		{
			const int r = std::stoi(line.substr(22, 4));
			if (r >= c.from && r <= c.to)
			{
				continue;
			}
		}
		out << line << "\n";
	}
	return path;
}

// The chain's polymer atoms without hydrogens, as the engine rebuilds them.
AtomGroup polymer_chain(AtomGroup &model, const std::string &chain)
{
	AtomGroup out;
	for (Atom *a : model.atomVector())
	{
		if (a->chain() == chain && a->code() != "HOH" && a->elementSymbol() != "H")
		{
			out.add(a);
		}
	}
	return out;
}

gemmi::Position position(const glm::vec3 &v)
{
	return gemmi::Position(v.x, v.y, v.z);
}

// As in the whole-deposit refinement test: chain D's deposit opens the angle
// at proline 56's nitrogen beyond what torsions can give back, and several of
// its windows end between 0.15 and 0.17 A.
double window_limit(const std::string &chain)
{
	return chain == "D" ? 0.17 : 0.15;
}

double sg_distance(AtomGroup &chain, bool derived)
{
	Atom *a = chain.atomByIdName(ResidueId("10"), "SG");
	Atom *b = chain.atomByIdName(ResidueId("81"), "SG");
	return derived ? glm::length(a->derivedPosition() - b->derivedPosition())
	               : glm::length(a->initialPosition() - b->initialPosition());
}
}

// Chain D of 1tii whole, and with residues cut between its two cysteines so
// that only the disulfide joins the pieces: the alignment tool places every
// heavy atom, each piece on its own deposit, and refinement then brings
// every window and the disulfide back to the deposit.
TEST(WholeRebuild, EveryHeavyAtomIsPlacedAndEachPieceSitsOnItsDeposit)
{
	// Under the sanitizers, the one chain cut between its cysteines.
	std::vector<Gapped> cases = {{"D", 40, 45}};
	if (!Sanitized)
	{
		cases.insert(cases.begin(), Gapped{"D", 1, 0});
		cases.push_back(Gapped{"E", 70, 70});
	}
	for (const Gapped &c : cases)
	{
		SCOPED_TRACE(std::string(c.chain) + " without " + std::to_string(c.from) + "-" +
		             std::to_string(c.to));
		const std::string path = without_residues(c);
		std::unique_ptr<File> file(File::loadUnknown(path));
		std::remove(path.c_str());
		AtomGroup chain = polymer_chain(file->macroAtomGroup(), c.chain);
		const size_t pieces = c.from <= c.to ? 2 : 1;
		ASSERT_EQ(chain.connectedGroups(true).size(), pieces);

		AlignmentTool tool(&chain);
		ASSERT_TRUE(tool.recalculateAll()) << tool.lastError;
		EXPECT_EQ(tool.placed, chain.size()) << "every heavy atom placed by the engine";

		// A piece lies on its deposit when no rigid motion brings it closer.
		for (AtomGroup *piece : chain.connectedGroups(true))
		{
			std::vector<gemmi::Position> built, deposit;
			double sum = 0;
			for (Atom *a : piece->atomVector())
			{
				built.push_back(position(a->derivedPosition()));
				deposit.push_back(position(a->initialPosition()));
				sum += built.back().dist_sq(deposit.back());
			}
			const double as_built = std::sqrt(sum / built.size());
			const gemmi::SupResult fit =
			    gemmi::superpose_positions(deposit.data(), built.data(), built.size(), nullptr);
			EXPECT_NEAR(as_built, fit.rmsd, 1e-3) << piece->size() << " atoms";
			EXPECT_LT(fit.center1.dist(fit.center2), 1e-2);
		}

		PositionRefinery refinery(&chain);
		testing::internal::CaptureStdout();
		refinery.refine();
		testing::internal::GetCapturedStdout();
		for (AtomGroup *piece : chain.connectedGroups(true))
		{
			for (const WindowRmsd &w : window_rmsds(*piece))
			{
				EXPECT_LT(w.rmsd, window_limit(c.chain)) << w.first << "-" << w.last << (w.tail ? " (tail)" : "");
			}
		}
		std::printf("chain %s: SG-SG %.3f A after refinement, %.3f A deposited\n", c.chain,
		            sg_distance(chain, true), sg_distance(chain, false));
		EXPECT_NEAR(sg_distance(chain, true), sg_distance(chain, false), 0.1);
	}
}
