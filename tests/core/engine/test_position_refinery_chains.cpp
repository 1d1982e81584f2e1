#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/atoms/AtomGroup.h"
#include "core/engine/PositionRefinery.h"
#include "core/files/File.h"
#include "engine_fixtures.h"
#include "refine_windows.h"

namespace
{
// Each window of ten residues, and each chain's last eight, ends this close
// to the deposit. Most windows end below 0.1 A; ubiquitin's 30-39 and the
// worst of 1tii's B chains end between 0.14 and 0.15 A.
constexpr double WindowLimit = 0.15;

// Except around chain D's proline 56. There, as in the other B chains, the
// deposit opens the C-N-CA angle at the proline's nitrogen to 128 degrees
// (119 ideal) and takes CD 9 degrees out of the nitrogen's plane, which no
// torsion can give back: refining the ring's pucker only trades its CD (0.5 A
// off) against its neighbours, and residues 50-59 end at 0.166 A. Chains E
// and G end at 0.149 A over the same stretch.
double window_limit(const char *file, const std::string &chain)
{
	return (std::string(file) == "1tii.pdb" && chain == "D") ? 0.17 : WindowLimit;
}

struct Refined
{
	std::unique_ptr<File> file;
	std::vector<AtomGroup *> proteins;
	std::vector<SummaryLine> lines;
	size_t rebuilt = 0;
};

// Reads a deposit, whose torsions are measured from the deposited atoms,
// and refines every piece of it from there on ideal geometry.
Refined refine_deposit(const std::string &path)
{
	Refined r;
	r.file.reset(File::loadUnknown(path));
	AtomGroup &g = r.file->macroAtomGroup();
	PositionRefinery refinery(&g);
	testing::internal::CaptureStdout();
	refinery.refine();
	const std::string out = testing::internal::GetCapturedStdout();
	std::fputs(out.c_str(), stdout);
	r.lines = summary_lines(out);
	for (AtomGroup *piece : g.connectedGroups(true))
	{
		r.rebuilt += (piece->size() >= 2 && AlignmentTool::rebuildable(*piece));
		if (is_protein_piece(*piece))
		{
			r.proteins.push_back(piece);
		}
	}
	return r;
}
}

// Every protein chain of both deposits, gaps, alternate conformations and
// prolines included: every ten-residue window and each chain's tail end
// within WindowLimit of the deposit, one summary line per piece that
// improves. Under the sanitizers, only residues 40-66 of 1tii's chain D,
// around its proline 56.
TEST(WholeChain, EveryChainRefinesOntoItsDepositWindowByWindow)
{
	struct Deposit
	{
		const char *name;
		std::string path;
	};
	std::vector<Deposit> deposits;
	if (Sanitized)
	{
		deposits.push_back({"1tii.pdb", deposit_excerpt("1tii.pdb", "D", 66, 40)});
	}
	else
	{
		deposits.push_back({"1ubi.pdb", engine_data("1ubi.pdb")});
		deposits.push_back({"1tii.pdb", engine_data("1tii.pdb")});
	}
	for (const Deposit &d : deposits)
	{
		const char *name = d.name;
		SCOPED_TRACE(name);
		Refined r = refine_deposit(d.path);
		ASSERT_FALSE(r.proteins.empty());

		ASSERT_EQ(r.lines.size(), r.rebuilt) << "one summary line per refined piece";
		for (const SummaryLine &line : r.lines)
		{
			EXPECT_LT(line.after, line.before) << line.atoms << " atoms";
		}

		for (AtomGroup *piece : r.proteins)
		{
			double worst = 0, tail = 0;
			std::string where;
			const std::string chain = piece->atomVector().front()->chain();
			for (const WindowRmsd &w : window_rmsds(*piece))
			{
				EXPECT_LT(w.rmsd, window_limit(name, chain))
				<< w.chain << " " << w.first << "-" << w.last << (w.tail ? " (tail)" : "");
				if (w.tail)
				{
					tail = w.rmsd;
				}
				else if (w.rmsd > worst)
				{
					worst = w.rmsd;
					where = w.first + "-" + w.last;
				}
			}
			std::printf("%s chain %s (%zu atoms): worst window %s %.3f A, last eight residues "
			            "%.3f A\n", name, chain.c_str(),
			            piece->size(), where.c_str(), worst, tail);
		}
		if (Sanitized)
		{
			std::remove(d.path.c_str());
		}
	}
}

// A stop asked for before the run: the first piece runs its one window and
// is reported, and no later piece of the deposit is set up or moved.
TEST(PositionRefinery, StopIsHonouredBetweenPieces)
{
	std::unique_ptr<File> file(File::loadUnknown(engine_data("1tii.pdb")));
	AtomGroup &g = file->macroAtomGroup();
	PositionRefinery refinery(&g);
	std::map<Atom *, glm::vec3> recalculated;
	for (Atom *a : g.atomVector())
	{
		recalculated[a] = a->derivedPosition();
	}
	std::vector<AtomGroup *> pieces = g.connectedGroups(true);
	ASSERT_GT(pieces.size(), 5u);

	refinery.finish();
	testing::internal::CaptureStdout();
	refinery.refine();
	const std::vector<SummaryLine> lines = summary_lines(testing::internal::GetCapturedStdout());

	EXPECT_TRUE(refinery.isFinished());
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(lines[0].atoms, pieces[0]->size());
	size_t moved = 0;
	for (Atom *a : pieces[0]->atomVector())
	{
		moved += (a->derivedPosition() != recalculated[a]);
	}
	EXPECT_GT(moved, 0u) << "the first piece ran its window";
	for (size_t i = 1; i < pieces.size(); i++)
	{
		for (Atom *a : pieces[i]->atomVector())
		{
			ASSERT_EQ(a->derivedPosition(), recalculated[a]) << a->desc();
		}
	}
}
