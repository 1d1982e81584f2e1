/*
 * Runs torsion refinement on chains whose torsions have been pushed away from their deposited
 * values, and checks how far the atoms come back. The PositionRefinery tests drive whole runs,
 * including a missing group, a thrown fault, unbonded atoms and an early stop. The
 * DrovenelPositions tests work one level down, on single depth windows, where jobs are sent by
 * ticket and scored, and the offsets found are later folded into the torsions. The
 * AtomGroupRefinement tests start runs through the group, blocking or in the background, and use a
 * counting responder to see that each run reports its end once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/atoms/Atom.h"
#include "core/engine/BondCalculator.h"
#include "core/engine/BondSequenceHandler.h"
#include "core/engine/DrovenelPositions.h"
#include "core/engine/PositionRefinery.h"
#include "core/engine/Result.h"
#include "core/engine/TorsionBasis.h"
#include "engine_fixtures.h"
#include "engine_test_helpers.h"
#include "small_molecules.h"

using namespace std::chrono_literals;

namespace
{
// Two of the AtomGroupRefinement tests take just the first six of these ten torsions, which gives
// them a shorter chain to refine.
const std::vector<float> staggered{180, 60, -65, 175, -70, 170, 65, -175, 60, 180};

// A carbon chain whose torsion parameters are set off by 10 to 20 degrees
// from the angles its deposited positions were built with.
struct PerturbedChain : CarbonChain
{
	explicit PerturbedChain(const std::vector<float> &torsions = staggered)
	: CarbonChain(torsions)
	{
		int i = 0;
		for (BondTorsion *t : group->bondTorsions())
		{
			// The sign alternates and the size varies with i, so neighbouring torsions neither
			// share an offset nor cancel exactly: i = 0 gives +10, i = 1 gives -17, i = 2 gives
			// +13 and i = 3 gives -20 degrees.
			const double off = (i % 2 ? -1 : 1) * (10 + 10 * ((i * 7) % 11) / 10.0);
			// The value has to be recorded before setValue overwrites it, as it is the reference
			// the residual error is measured from.
			deposited[t] = t->value();
			t->setValue(t->value() + off);
			offsets[t] = off;
			i++;
		}
	}

	// Mean distance between derived and deposited positions.
	float meanDistance()
	{
		float sum = 0;
		for (auto &a : atoms)
		{
			sum += glm::length(a->derivedPosition() - a->initialPosition());
		}
		return sum / atoms.size();
	}

	// Belongs to the far end of the chain, so an unchanged value here shows that a stopped run
	// never got that far. The chain must have at least one torsion.
	BondTorsion *lastTorsion() { return group->bondTorsions().back(); }

	std::map<BondTorsion *, double> deposited;
	std::map<BondTorsion *, double> offsets;
};

// Smallest separation of two angles in degrees, from 0 to 180, whatever turn each is expressed in.
// For 175 and -175 the raw difference is 350, and the smaller of 350 and 10 is returned.
float angle_between(double a, double b)
{
	double d = std::fmod(std::fabs(a - b), 360.0);
	return static_cast<float>(std::min(d, 360.0 - d));
}

struct CountingResponder : Responder<AtomGroup>
{
	// Detaching in the destructor body happens while calls still exists, since members are
	// destroyed after the body has run.
	~CountingResponder() override { detachFromSenders(); }
	void respond() override { calls.arrive(); }
	// Background runs respond from another thread, so tests wait on this counter with a timeout
	// instead of reading it straight away.
	Countdown calls;
};
}

TEST(PositionRefinery, PerturbedChainReturnsToItsDepositedPositions)
{
	PerturbedChain mol;
	CountingResponder watcher;
	mol.group->setResponder(&watcher);

	PositionRefinery refinery(mol.group.get());
	// Measured once the refinery exists and before it runs. The check that it exceeds 0.3 makes
	// sure there is a real displacement to remove, otherwise the ratio test below would mean
	// little.
	const float before = mol.meanDistance();
	refinery.refine();
	const float after = mol.meanDistance();
	std::cout << "Mean distance to deposited positions: " << before << " before, "
	          << after << " after refinement" << std::endl;

	EXPECT_GT(before, 0.3f);
	EXPECT_LT(after, 0.2f * before);
	EXPECT_TRUE(refinery.isFinished());
	EXPECT_EQ(watcher.calls.count(), 1);
	// Most of every offset is taken back out of the torsions.
	float residual = 0, offset = 0;
	for (auto &entry : mol.deposited)
	{
		// Totals are compared rather than single torsions, so one angle may stay further out as
		// long as the summed error drops below 40 percent of the summed perturbation.
		residual += angle_between(entry.first->value(), entry.second);
		offset += std::fabs(mol.offsets[entry.first]);
	}
	EXPECT_LT(residual, 0.4f * offset);
}

TEST(PositionRefinery, PieceOfARealChainRefinesTowardsItsDeposit)
{
	// The first three residues of ubiquitin, every torsion set off by 15
	// degrees.
	const std::string piece = testing::TempDir() + "refinery_ubiquitin_1_3.pdb";
	{
		// The inner scope closes the output stream at its end, so the excerpt is completely
		// written before KnottedChain opens it.
		std::ifstream in(engine_data("1ubi.pdb"));
		std::ofstream out(piece);
		std::string line;
		while (std::getline(in, line))
		{
			// PDB records have fixed columns: the chain letter is at index 21 and the residue
			// number fills indices 22 to 25. The length test comes first so that neither access
			// runs past a short line.
			if (line.rfind("ATOM", 0) == 0 && line.size() > 26 && line[21] == 'A'
			    && std::stoi(line.substr(22, 4)) <= 3)
			{
				out << line << "\n";
			}
		}
		out << "END\n";
	}
	KnottedChain chain(piece, "A");
	auto heavyDistance = [&chain]()
	{
		float sum = 0;
		int n = 0;
		for (auto &a : chain.atoms)
		{
			// Hydrogens are left out of both the sum and the count, so the measure follows the
			// heavy atoms alone.
			if (a->elementSymbol() != "H")
			{
				sum += glm::length(a->derivedPosition() - a->initialPosition());
				n++;
			}
		}
		return sum / n;
	};
	// The excerpt has to form a single bonded piece, so that the run refines it as one chain and
	// the distance describes one result.
	ASSERT_EQ(chain.group->connectedGroups(false).size(), 1u);
	int i = 0;
	for (BondTorsion *t : chain.group->bondTorsions())
	{
		t->setValue(t->value() + (i++ % 2 ? -15 : 15));
	}

	PositionRefinery refinery(chain.group.get());
	const float before = heavyDistance();
	refinery.refine();
	const float after = heavyDistance();
	std::cout << "Ubiquitin 1-3, heavy atoms to deposited positions: " << before
	          << " before, " << after << " after refinement" << std::endl;

	EXPECT_TRUE(std::isfinite(after));
	EXPECT_LT(after, 0.3f * before);
	std::remove(piece.c_str());
}

TEST(PositionRefinery, WithoutGroupRefusesToRefine)
{
	PositionRefinery refinery(nullptr);
	try
	{
		refinery.refine();
		FAIL() << "refined without a group";
	}
	catch (const std::runtime_error &err)
	{
		EXPECT_STREQ(err.what(), "Attempting to refine group, but no group specified.");
	}
	// The exception leaves refine() before the run counts as finished, unlike a fault inside a
	// piece, which still ends the run normally.
	EXPECT_FALSE(refinery.isFinished());
}

TEST(PositionRefinery, APieceThatFailsInAnyWayStillEndsTheRunForTheGroup)
{
	// A piece whose refinement meets a fault of any kind, not only a
	// runtime error.
	struct Failing : public PositionRefinery
	{
		using PositionRefinery::PositionRefinery;
		void refineThroughEach(AtomGroup *) override
		{
			// std::out_of_range derives from std::logic_error, so a handler for std::runtime_error
			// alone would let it escape from refine().
			throw std::out_of_range("no sequence at index 0");
		}
	};
	PerturbedChain mol;
	CountingResponder watcher;
	mol.group->setResponder(&watcher);
	Failing refinery(mol.group.get());
	// The message is the visible trace of the swallowed exception, so output is captured around
	// the call and searched for the exception's own text.
	testing::internal::CaptureStdout();
	EXPECT_NO_THROW(refinery.refine());
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("Giving up: no sequence at index 0"), std::string::npos)
	    << out;
	EXPECT_TRUE(refinery.isFinished());
	EXPECT_EQ(watcher.calls.count(), 1);
}

TEST(PositionRefinery, SingleAtomsRefineNothingButStillFinish)
{
	// Owns the atoms through a container declared before the group, so the group is destroyed
	// first and does not outlive the atoms it refers to.
	std::vector<std::unique_ptr<Atom>> atoms;
	AtomGroup group;
	for (int i = 0; i < 3; i++)
	{
		Atom *a = new Atom();
		a->setCode("HOH");
		a->setAtomName("O");
		a->setResidueId(std::to_string(i + 1));
		a->setChain("W");
		a->setElementSymbol("O");
		// The atoms sit at x = 0, 4 and 8 with no bonds between them, so each is a piece of its
		// own without a torsion to vary.
		a->setInitialPosition(glm::vec3(4.f * i, 0, 0), 20);
		atoms.emplace_back(a);
		group.add(a);
	}
	CountingResponder watcher;
	group.setResponder(&watcher);

	PositionRefinery refinery(&group);
	testing::internal::CaptureStdout();
	refinery.refine();
	const std::string out = testing::internal::GetCapturedStdout();

	EXPECT_EQ(out, "");
	EXPECT_TRUE(refinery.isFinished());
	EXPECT_EQ(watcher.calls.count(), 1);
}

TEST(PositionRefinery, StopRequestedBeforehandRunsOneWindowOnly)
{
	PerturbedChain mol;
	const double perturbedLast = mol.lastTorsion()->value();
	PositionRefinery refinery(mol.group.get());
	// Asking for the stop before refine() shows that starting a run does not clear the request.
	// The window already due is still carried out.
	refinery.finish();
	ASSERT_TRUE(refinery.stopRequested());
	refinery.refine();

	EXPECT_TRUE(refinery.isFinished());
	// The first window reaches eight levels into the chain, not its end.
	EXPECT_NEAR(mol.lastTorsion()->value(), perturbedLast, 1e-3);
	BondTorsion *second = mol.group->bondTorsions()[1];
	// The sum is the perturbed value the chain started with. A change of more than half a degree
	// from it proves that the first window really ran and its result was kept.
	EXPECT_GT(angle_between(second->value(), mol.deposited[second] + mol.offsets[second]), 0.5f);
}

namespace
{
// Positions of a job over every block; a job whose ticket carries no atom
// list is followed by one that does.
std::map<Atom *, glm::vec3> all_positions(DrovenelPositions &dp)
{
	// Earlier windows leave the depth range narrowed, so it is opened to the full chain before
	// positions are requested.
	dp.resources.sequences->imposeDepthLimits(0, INT_MAX, false);
	Result *r = dp.submitJobAndRetrieve(false);
	if (r->atomList.empty())
	{
		r->destroy();
		r = dp.submitJobAndRetrieve(false);
	}
	std::map<Atom *, glm::vec3> out;
	for (const AtomWithPos &entry : r->atomList)
	{
		// Positions are copied out before the result is destroyed, so the returned map does not
		// depend on it.
		out[entry.atom] = entry.wp.ave;
	}
	r->destroy();
	return out;
}
}

TEST(DrovenelPositions, AbsorbedOffsetsLeaveTheStructureUnchanged)
{
	PerturbedChain mol;
	mol.group->recalculate();
	DrovenelPositions dp(mol.group.get());
	dp.setup();
	ASSERT_TRUE(dp.refineBetween(0, 8));
	// The second window overlaps the first in levels 3 to 8, so some torsions may already carry an
	// offset when it starts.
	ASSERT_TRUE(dp.refineBetween(3, 11));

	TorsionBasis *basis = dp.resources.sequences->torsionBasis();
	const std::vector<float> offsets = dp.torsionOffsets();
	ASSERT_EQ(offsets.size(), basis->parameterCount());
	std::vector<double> expected;
	int moved = 0;
	for (size_t i = 0; i < offsets.size(); i++)
	{
		// The expected angle is the stored one plus its pending offset, and must be taken now
		// because updateAllTorsions changes both parts of that sum.
		expected.push_back(basis->angle(static_cast<int>(i)) + offsets[i]);
		moved += std::fabs(offsets[i]) > 0.1f;
	}
	EXPECT_GT(moved, 2);
	const std::map<Atom *, glm::vec3> before = all_positions(dp);

	dp.updateAllTorsions();

	for (size_t i = 0; i < offsets.size(); i++)
	{
		// The offsets must go back to zero once they are absorbed, or they would be applied a
		// second time on top of the new angles.
		EXPECT_EQ(dp.torsionOffsets()[i], 0.f);
		EXPECT_NEAR(basis->parameters[i]->value(), expected[i], 1e-3) << i;
	}
	const std::map<Atom *, glm::vec3> after = all_positions(dp);
	ASSERT_EQ(after.size(), mol.atoms.size());
	for (auto &entry : after)
	{
		// Moving an amount from offset to parameter keeps their sum, so each atom must land in the
		// same place to within a thousandth.
		EXPECT_LT(glm::length(entry.second - before.at(entry.first)), 1e-3f)
		    << entry.first->desc();
	}
}

TEST(DrovenelPositions, WindowLeavesItsBestPointInTheOffsets)
{
	PerturbedChain mol;
	mol.group->recalculate();
	DrovenelPositions dp(mol.group.get());
	dp.setup();
	auto windowScore = [&dp]()
	{
		Result *r = dp.submitJobAndRetrieve(false);
		const double score = r->deviation;
		r->destroy();
		return score;
	};
	// The starting score is taken over the same levels 0 to 8 that the window refines, so both
	// scores cover the same atoms.
	dp.resources.sequences->imposeDepthLimits(0, 8, false);
	const double start = windowScore();

	ASSERT_TRUE(dp.refineBetween(0, 8));
	const double end = windowScore();
	std::cout << "First window: " << start << " -> " << end << " Angstroms" << std::endl;
	EXPECT_LT(end, 0.5 * start);
	for (float offset : dp.torsionOffsets())
	{
		EXPECT_TRUE(std::isfinite(offset));
	}
}

TEST(DrovenelPositions, EveryFiftyFirstJobScoresWithoutWritingPositions)
{
	PerturbedChain mol;
	mol.group->recalculate();
	DrovenelPositions dp(mol.group.get());
	dp.setup();
	ASSERT_TRUE(dp.refineBetween(0, 8));
	const std::vector<float> zero(dp.parameterCount(), 0.f);
	int ticket = dp.sendJob(zero);
	// Stops one ticket short of a multiple of 51. If the last ticket is 50, for example, 51 is the
	// next one sent.
	while ((ticket + 1) % 51 != 0)
	{
		ticket = dp.sendJob(zero);
	}
	int t = 0;
	// Collects every outstanding result until the ticket comes back negative, so that the next
	// getResult can only answer for the quiet job.
	do
	{
		dp.getResult(&t);
	} while (t >= 0);

	const glm::vec3 away(100.f, 100.f, 100.f);
	for (auto &a : mol.atoms)
	{
		// Places every atom at a point no job would produce, so any later write shows up as a
		// difference.
		a->setDerivedPosition(away);
	}
	const int quiet = dp.sendJob(zero);
	ASSERT_EQ(quiet % 51, 0);
	for (auto &a : mol.atoms)
	{
		// Positions are compared straight after sendJob, before its result is collected. The job
		// that follows the quiet one is checked the same way and must move at least one atom.
		EXPECT_EQ(a->derivedPosition(), away) << a->desc();
	}
	const float score = dp.getResult(&t);
	EXPECT_EQ(t, quiet);
	EXPECT_TRUE(std::isfinite(score));
	EXPECT_LT(score, 1.f);

	dp.sendJob(zero);
	int written = 0;
	for (auto &a : mol.atoms)
	{
		written += a->derivedPosition() != away;
	}
	EXPECT_GT(written, 0);
}

TEST(DrovenelPositions, WindowsPastTheLastLevelsVaryNothing)
{
	PerturbedChain mol;
	DrovenelPositions dp(mol.group.get());
	dp.setup();
	const int n = dp.totalPositions();
	ASSERT_EQ(n, static_cast<int>(mol.atoms.size()) + 1);
	const int ticket = dp.submitJob(false);
	// Each submitted job leaves a result to be acquired and destroyed by the caller, even when its
	// content is of no interest.
	dp.resources.calculator->acquireResult()->destroy();
	// Tries the last eight starting levels, n - 8 to n - 1. With n one more than the atom count,
	// none of these windows has a torsion left to vary, and refineBetween reports that by
	// returning false.
	for (int start = n - 8; start < n; start++)
	{
		EXPECT_FALSE(dp.refineBetween(start, start + 8)) << start;
	}
	// No optimiser was made, so no job was sent.
	EXPECT_EQ(dp.submitJob(false), ticket + 1);
	dp.resources.calculator->acquireResult()->destroy();
}

TEST(AtomGroupRefinement, SecondRequestWhileRunningStartsNothing)
{
	PerturbedChain mol(std::vector<float>(staggered.begin(), staggered.begin() + 6));
	CountingResponder watcher;
	mol.group->setResponder(&watcher);

	mol.group->refinePositions(false, true);
	// Kept to compare identity: a request during the run must leave this same object in place,
	// with the flag it was started with.
	const PositionRefinery *first = mol.group->refinery();
	ASSERT_NE(first, nullptr);
	EXPECT_TRUE(first->second());
	mol.group->refinePositions(false, false);
	EXPECT_EQ(mol.group->refinery(), first);

	ASSERT_TRUE(watcher.calls.waitFor(1, 30s));
	// The response alone is not taken as the end of the run. A request made while the run still
	// counts as active starts nothing, so the test also waits for isFinished before asking again.
	ASSERT_TRUE(ends_within(30s, [first]()
	{
		while (!first->isFinished())
		{
			std::this_thread::yield();
		}
	}));
	// A finished run is replaced by the next request.
	mol.group->refinePositions(false, false);
	EXPECT_NE(mol.group->refinery(), first);
	ASSERT_TRUE(watcher.calls.waitFor(2, 30s));
	mol.group->cleanupRefinement();
	EXPECT_EQ(mol.group->refinery(), nullptr);
	EXPECT_EQ(watcher.calls.count(), 2);
}

TEST(AtomGroupRefinement, BlockingRunEndsWithinTheCall)
{
	PerturbedChain mol(std::vector<float>(staggered.begin(), staggered.begin() + 6));
	CountingResponder watcher;
	mol.group->setResponder(&watcher);
	// Brings the derived positions in line with the perturbed torsions, so that the distance
	// measured next is the true starting point.
	mol.group->recalculate();
	const float before = mol.meanDistance();
	mol.group->refinePositions(true, false);
	EXPECT_EQ(watcher.calls.count(), 1);
	EXPECT_EQ(mol.group->refinery(), nullptr);
	EXPECT_LT(mol.meanDistance(), 0.3f * before);
}

TEST(AtomGroupRefinement, CancelStopsABackgroundRunEarly)
{
	// With 24 torsions the end of the chain lies far beyond the first window, which leaves time
	// for the cancel to take effect before the last torsion is touched.
	PerturbedChain mol(std::vector<float>(24, 175.f));
	const double perturbedLast = mol.lastTorsion()->value();
	CountingResponder watcher;
	mol.group->setResponder(&watcher);

	mol.group->refinePositions(false, false);
	mol.group->cancelRefinement();
	ASSERT_TRUE(watcher.calls.waitFor(1, 30s));
	mol.group->cleanupRefinement();

	EXPECT_NEAR(mol.lastTorsion()->value(), perturbedLast, 1e-3);
	EXPECT_EQ(watcher.calls.count(), 1);
}

TEST(AtomGroupRefinement, GroupDestroyedDuringARunJoinsItsThread)
{
	PerturbedChain mol(std::vector<float>(24, 175.f));
	CountingResponder watcher;
	mol.group->setResponder(&watcher);

	mol.group->refinePositions(false, false);
	// Destroying the group has to wait for the worker thread, so it is done under a time limit
	// that turns a deadlock into a test failure.
	EXPECT_TRUE(ends_within(30s, [&mol]() { mol.group.reset(); }));
	// The run was stopped, and still said so before the group went.
	EXPECT_EQ(watcher.calls.count(), 1);
}

// A window's score is the RMS distance of its listed heavy atoms from their
// targets: hydrogens and atoms without a target do not count, and a list
// with nothing to count leaves the job's own deviation. One atom far off
// scores worse than every atom a little off, which a mean would rank the
// other way.
TEST(DrovenelPositions, WindowScoreIsTheRmsOfItsHeavyAtoms)
{
	std::vector<std::unique_ptr<Atom>> owned;
	auto entry = [&owned](const char *element, glm::vec3 at, glm::vec3 target)
	{
		// The entries hold raw atom pointers, so the atoms are kept alive here. Growth of the
		// vector moves the owning pointers but not the atoms.
		owned.emplace_back(new Atom());
		owned.back()->setElementSymbol(element);
		AtomWithPos e;
		e.atom = owned.back().get();
		e.wp.ave = at;
		e.wp.target = target;
		return e;
	};
	const glm::vec3 o(0.f);
	// Marks an atom without a target. Counted by mistake, it would turn the whole sum into NaN.
	const glm::vec3 nan(NAN, NAN, NAN);
	struct Case
	{
		const char *what;
		std::vector<AtomWithPos> list;
		float expected;
	};
	// In the first case the RMS is sqrt(0.64 / 4) = 0.4, above the 0.3 of the second, while the
	// means would be 0.2 and 0.3. In the third, just the first carbon counts, giving sqrt(9 + 16)
	// = 5.
	const std::vector<Case> cases = {
	    {"one atom 0.8 A off among four", {entry("C", {0.8f, 0, 0}, o), entry("C", o, o),
	                                       entry("N", o, o), entry("O", o, o)}, 0.4f},
	    {"four atoms 0.3 A off", {entry("C", {0.3f, 0, 0}, o), entry("C", {0, 0.3f, 0}, o),
	                              entry("N", {0, 0, 0.3f}, o), entry("O", {0.3f, 0, 0}, o)}, 0.3f},
	    {"hydrogen and targetless atoms left out", {entry("C", {0, 3.f, 4.f}, o),
	                                                entry("H", {9.f, 0, 0}, o),
	                                                entry("C", o, nan)}, 5.f},
	    {"nothing to count", {entry("H", {1.f, 0, 0}, o)}, 0.25f},
	    {"empty list", {}, 0.25f},
	};
	for (const Case &c : cases)
	{
		Result r;
		// Differs from the score of each case that has atoms to count, so a result of 0.25 can
		// only come from the fallback.
		r.deviation = 0.25;
		r.atomList = c.list;
		EXPECT_NEAR(DrovenelPositions::windowScore(r), c.expected, 1e-5f) << c.what;
	}
}
