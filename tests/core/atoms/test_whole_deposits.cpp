#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/BondAngle.h"
#include "core/atoms/BondLength.h"
#include "core/engine/DrovenelPositions.h"
#include "core/engine/Grapher.h"
#include "core/engine/PositionRefinery.h"
#include "core/files/File.h"
#include "atoms_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
const char *const deposits[] = {"1ubi.pdb", "1tii.pdb", "1a8o.pdb",
                                "1a8o.cif", "4cup.cif", "2k39_truncated.pdb"};

// Further from its deposit than this, an atom that is not rebuilt has moved.
constexpr float Kept = 1e-3f;

bool finite(const glm::vec3 &v)
{
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

std::unique_ptr<File> read_deposit(const std::string &path)
{
	std::unique_ptr<File> file(File::openUnknown(path));
	file->parse();
	return file;
}

// The placements that nothing may touch: alternate conformers and the
// positions of later models, by atom and name.
using Placements = std::map<std::pair<Atom *, std::string>, glm::vec3>;

Placements placements_of(AtomGroup &g)
{
	Placements out;
	for (Atom *a : g.atomVector())
	{
		for (auto &c : a->conformers())
		{
			out[{a, "conformer " + c.first}] = c.second.pos.ave;
		}
		for (auto &m : a->otherPositions())
		{
			out[{a, m.first}] = m.second.pos.ave;
		}
	}
	return out;
}

// Atoms of pieces with at least three heavy atoms: the engine may rebuild
// them, so ideal geometry may move them from their deposit.
std::set<Atom *> rebuildable(AtomGroup &g)
{
	std::set<Atom *> out;
	for (AtomGroup *piece : g.connectedGroups(true))
	{
		const auto heavy = std::count_if(piece->atomVector().begin(), piece->atomVector().end(),
		                                 [](Atom *a) { return a->elementSymbol() != "H"; });
		if (heavy >= 3)
		{
			out.insert(piece->atomVector().begin(), piece->atomVector().end());
		}
	}
	return out;
}

struct Figures
{
	size_t kept = 0;
	float keptWorst = 0;
	float rebuiltWorst = 0;
	float bondWorst = 0;
};

// Checks every atom against its deposit and every other placement against
// what was read; returns the worst deviations for the record.
Figures check_every_atom(AtomGroup &g, const std::set<Atom *> &rebuilt,
                         const Placements &before, float bondTolerance)
{
	Figures f;
	for (Atom *a : g.atomVector())
	{
		if (!finite(a->derivedPosition()))
		{
			ADD_FAILURE() << a->desc() << " has no finite position";
			continue;
		}
		const float d = glm::length(a->derivedPosition() - a->initialPosition());
		if (rebuilt.count(a))
		{
			if (a->elementSymbol() != "H")
			{
				f.rebuiltWorst = std::max(f.rebuiltWorst, d);
			}
			continue;
		}
		EXPECT_LE(d, Kept) << a->desc() << " left its deposit";
		f.keptWorst = std::max(f.keptWorst, d);
		f.kept++;
	}
	EXPECT_EQ(placements_of(g), before) << "conformers and later models stay as read";

	// Rebuilt atoms come from the engine, whole: their bonds have restraint
	// lengths, ring closures within the given tolerance.
	for (BondLength *b : g.bondLengths())
	{
		Atom *x = b->atom(0), *y = b->atom(1);
		// Disulfides close rings the engine does not build through.
		if (x->elementSymbol() == "H" || y->elementSymbol() == "H" || !rebuilt.count(x) ||
		    !Grapher::preferredConnection(x, y))
		{
			continue;
		}
		const float built = glm::length(x->derivedPosition() - y->derivedPosition());
		f.bondWorst = std::max(f.bondWorst, std::fabs(built - static_cast<float>(b->length())));
	}
	EXPECT_LT(f.bondWorst, bondTolerance);
	return f;
}

void print(const char *name, const char *what, const Figures &f)
{
	std::printf("%s after %s: %zu atoms kept, worst %.6f A; rebuilt heavy atoms up to "
	            "%.3f A from their deposit, bonds within %.3f A of restraint\n",
	            name, what, f.kept, f.keptWorst, f.rebuiltWorst, f.bondWorst);
}

void refine_every_atom(const char *name, bool oneWindow)
{
	std::unique_ptr<File> file = read_deposit(std::string(KELVO_TEST_DATA_DIR) + "/" + name);
	AtomGroup &g = file->macroAtomGroup();
	const Placements before = placements_of(g);
	const std::set<Atom *> rebuilt = rebuildable(g);

	PositionRefinery refinery(&g);
	if (oneWindow)
	{
		refinery.finish();
	}
	refinery.refine();
	ASSERT_TRUE(refinery.isFinished());
	// Refinement turns torsions inside aromatic rings too, which opens their
	// closing bonds by about a tenth of an Angstrom.
	print(name, oneWindow ? "one window of refinement" : "refinement",
	      check_every_atom(g, rebuilt, before, 0.2f));
}
}

// Waters, ions, ligands the dictionary lacks and lone hydrogens stay on
// their deposits; chains are rebuilt; conformers and models stay as read.
TEST(WholeDeposit, RecalculationKeepsWhatItDoesNotRebuild)
{
	for (const char *name : deposits)
	{
		SCOPED_TRACE(name);
		std::unique_ptr<File> file = read_deposit(std::string(KELVO_TEST_DATA_DIR) + "/" + name);
		AtomGroup &g = file->macroAtomGroup();
		const Placements before = placements_of(g);
		const std::set<Atom *> rebuilt = rebuildable(g);
		ASSERT_FALSE(rebuilt.empty());
		ASSERT_LT(rebuilt.size(), g.size()) << "every deposit has atoms that stay";

		ASSERT_TRUE(g.recalculate());
		print(name, "recalculation", check_every_atom(g, rebuilt, before, 0.06f));
	}
}

// Each piece set up and scored, with one window refined: every atom is
// visited, in seconds.
TEST(WholeDeposit, RefinementWindowKeepsWhatItDoesNotRebuild)
{
	for (const char *name : deposits)
	{
		SCOPED_TRACE(name);
		refine_every_atom(name, true);
	}
}

// Whole refinements take about ten seconds each here; under the sanitizers
// only the second, its hydrogens and three models.
TEST(WholeChain, RefinementKeepsWhatItDoesNotRebuild)
{
	// A ligand, waters and conformers; hydrogens and three models.
	std::vector<const char *> names = {"4cup.cif", "2k39_truncated.pdb"};
#ifdef KELVO_SANITIZED
	names.erase(names.begin());
#endif
	for (const char *name : names)
	{
		SCOPED_TRACE(name);
		refine_every_atom(name, false);
	}
}

TEST(WholeDeposit, CaOnlyChainKeepsEveryCa)
{
	const std::string path = testing::TempDir() + "ubiquitin_ca_only.pdb";
	{
		std::ifstream in(std::string(KELVO_TEST_DATA_DIR) + "/1ubi.pdb");
		std::ofstream out(path);
		std::string line;
		while (std::getline(in, line))
		{
			if (line.rfind("ATOM", 0) == 0 && line.substr(12, 4) == " CA ")
			{
				out << line << "\n";
			}
		}
		out << "END\n";
	}
	std::unique_ptr<File> file = read_deposit(path);
	AtomGroup &g = file->macroAtomGroup();
	ASSERT_EQ(g.size(), 76u);

	ASSERT_TRUE(g.recalculate());
	for (Atom *a : g.atomVector())
	{
		EXPECT_LE(glm::length(a->derivedPosition() - a->initialPosition()), Kept) << a->desc();
	}
	g.refinePositions(true);
	for (Atom *a : g.atomVector())
	{
		ASSERT_TRUE(finite(a->derivedPosition())) << a->desc();
		EXPECT_LE(glm::length(a->derivedPosition() - a->initialPosition()), Kept) << a->desc();
	}
	std::remove(path.c_str());
}

namespace
{
struct Piece
{
	const char *what;
	// Deposited positions; bonds join consecutive atoms, angles consecutive
	// triples.
	std::vector<glm::vec3> heavy;
	int hydrogensOnFirst;
	bool rebuilt;
};

// Deposited lengths differ from the restraints (1.53 A, 0.96 A to
// hydrogen), so a rebuilt piece moves and a kept one shows that it did not.
void make_piece(const Piece &p, OwnedAtoms &f)
{
	std::vector<Atom *> heavy;
	for (size_t i = 0; i < p.heavy.size(); i++)
	{
		heavy.push_back(f.add("LIG", "C" + std::to_string(i + 1), "1", p.heavy[i], "C"));
		if (i > 0)
		{
			new BondLength(f.group.get(), heavy[i - 1], heavy[i], 1.53);
		}
		if (i > 1)
		{
			new BondAngle(f.group.get(), heavy[i - 2], heavy[i - 1], heavy[i], 109.5, 1.0);
		}
	}
	for (int i = 0; i < p.hydrogensOnFirst; i++)
	{
		const glm::vec3 at = p.heavy[0] + glm::vec3(i ? -0.6f : 0.6f, 0.8f, 0);
		Atom *h = f.add("LIG", "H" + std::to_string(i + 1), "1", at, "H");
		new BondLength(f.group.get(), heavy[0], h, 0.96);
	}
}
}

// A rigid superposition needs three heavy atoms off one line; anything less
// keeps its deposit through recalculation and refinement alike.
TEST(WholeDeposit, PiecesTooSmallToSuperposeKeepTheirDeposits)
{
	const glm::vec3 o(12, -3, 7);
	const Piece pieces[] = {
	    {"lone atom", {o}, 0, false},
	    {"water with its hydrogens", {o}, 2, false},
	    {"two bonded atoms", {o, o + glm::vec3(1.4f, 0, 0)}, 0, false},
	    {"three atoms on a line", {o, o + glm::vec3(1.4f, 0, 0), o + glm::vec3(2.8f, 0.05f, 0)}, 0, false},
	    {"three atoms bent", {o, o + glm::vec3(1.4f, 0, 0), o + glm::vec3(1.9f, 1.3f, 0)}, 1, true},
	};
	for (const Piece &p : pieces)
	{
		SCOPED_TRACE(p.what);
		OwnedAtoms f;
		make_piece(p, f);
		ASSERT_EQ(f.group->connectedGroups(false).size(), 1u);

		ASSERT_TRUE(f.group->recalculate());
		float moved = 0;
		for (auto &a : f.atoms)
		{
			ASSERT_TRUE(finite(a->derivedPosition())) << a->desc();
			if (a->elementSymbol() != "H")
			{
				moved = std::max(moved, glm::length(a->derivedPosition() - a->initialPosition()));
			}
		}
		if (p.rebuilt)
		{
			EXPECT_GT(moved, 0.01f) << "the bent piece takes its restraint geometry";
			continue;
		}
		EXPECT_LE(moved, Kept);

		PositionRefinery refinery(f.group.get());
		testing::internal::CaptureStdout();
		refinery.refine();
		EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing was refined";
		for (auto &a : f.atoms)
		{
			EXPECT_LE(glm::length(a->derivedPosition() - a->initialPosition()), Kept) << a->desc();
		}
	}
}

// A heavy atom the engine cannot reach (bonded to the piece only through a
// hydrogen) is reported, not silently left behind, and keeps its deposit.
TEST(WholeDeposit, UnplacedAtomFailsTheRecalculation)
{
	const glm::vec3 o(12, -3, 7);
	OwnedAtoms f;
	make_piece({"bent", {o, o + glm::vec3(1.4f, 0, 0), o + glm::vec3(1.9f, 1.3f, 0)}, 0, true}, f);
	Atom *c1 = f.atoms[0].get();
	Atom *h = f.add("LIG", "H1", "1", o + glm::vec3(-0.6f, -0.8f, 0), "H");
	Atom *w = f.add("LIG", "O9", "1", o + glm::vec3(-1.2f, -2.5f, 0), "O");
	new BondLength(f.group.get(), c1, h, 0.96);
	new BondLength(f.group.get(), h, w, 1.9);
	ASSERT_EQ(f.group->connectedGroups(false).size(), 1u);

	testing::internal::CaptureStdout();
	const bool ok = f.group->recalculate();
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_FALSE(ok);
	EXPECT_EQ(out.rfind("Giving up: ", 0), 0u) << out;
	EXPECT_NE(out.find(w->desc()), std::string::npos) << out;
	EXPECT_LE(glm::length(w->derivedPosition() - w->initialPosition()), Kept);
}

// The whole-piece score that ends a refinement leaves its superposed
// positions in the atoms even on a ticket that otherwise writes none.
TEST(WholeDeposit, FinalScoreAlwaysWritesItsPositions)
{
	const glm::vec3 o(12, -3, 7);
	OwnedAtoms f;
	make_piece({"bent", {o, o + glm::vec3(1.5f, 0, 0), o + glm::vec3(2.0f, 1.4f, 0),
	                     o + glm::vec3(3.5f, 1.5f, 0.3f)}, 0, true}, f);
	DrovenelPositions dp(f.group.get());
	dp.setup();
	// Tickets 1 to 50; the score below is job 51.
	for (int ticket = 1; ticket <= 50; ticket++)
	{
		dp.submitJobAndRetrieve(false)->destroy();
	}
	const glm::vec3 away(100.f, 100.f, 100.f);
	for (auto &a : f.atoms)
	{
		a->setDerivedPosition(away);
	}
	dp.fullResidual();
	for (auto &a : f.atoms)
	{
		EXPECT_LT(glm::length(a->derivedPosition() - a->initialPosition()), 2.f) << a->desc();
	}
}
