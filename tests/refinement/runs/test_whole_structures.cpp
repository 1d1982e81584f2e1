// Whole refinement runs of deposits moved by a rigid 0.5 A shift, against
// reflections gemmi made from the deposits: R factors fall below 35%, the
// shift is undone, and gemmi's own R factors of the refined model are
// close to the last one printed. Too long for the sanitized builds, which
// run the short chain of the unit tests instead.
#include "../refinement_runs.h"

#include <iostream>

namespace
{
// gemmi's R of the refined model and the program's own, from its density
// of 120 samples, agree to this: the model is written at each atom's mean
// position over the samples with their spread, as ANISOU, on top of its B
// factor, so gemmi's density of it is the program's density of the cloud
// (measured: 0.009 work and 0.003 free for 1ubi; 0.001 and 0.003 for 1ejg).
const double rAgreement = 0.01;

void whole_run(const RunCase &c)
{
#ifdef KELVO_SANITIZED
	GTEST_SKIP() << "a whole structure's run is too long under a sanitizer";
#endif
	RunFigures f = run_refinement(c);
	std::cout << c.pdb << ": R " << f.r.front() << "% -> " << f.r.back()
	          << "%; gemmi R work " << f.gemmi.work * 100 << "%, free "
	          << f.gemmi.free * 100 << "%; RMSD to the deposit " << f.rmsdBefore
	          << " -> " << f.rmsdAfter << " A" << std::endl;
	expect_whole_run(f);
	EXPECT_LT(f.r.back(), f.r.front());
	EXPECT_LT(f.r.back(), 35.0);
	EXPECT_NEAR(f.gemmi.work, f.r.back() / 100, rAgreement);
	EXPECT_NEAR(f.gemmi.free, f.r.back() / 100, rAgreement);
	EXPECT_NEAR(f.rmsdBefore, 0.5, 0.01);
	EXPECT_LT(f.rmsdAfter, 0.2);
}
}

TEST(RefinementWholeRun, Ubiquitin)
{
	whole_run({"1ubi.pdb", "ubiquitin", 2.0, 0});
}

TEST(RefinementWholeRun, CrambinCutToTwoAngstrom)
{
	whole_run({"1ejg.pdb", "crambin", 2.0, 0});
}
