/*
 * Checks that FixIssues finds torsions lying a ring flip, a full turn or a peptide flip away from
 * those of a reference polymer, and that its fixes bring the two closer. The first tests feed it
 * bare angles or no reference. TwoChains ties chains D and E of 1tii to one entity, and its tests
 * turn angles in E, run the search and compare with D through the shared master sequence. A run
 * takes its models and options before findIssues(), and its issues may be read from another thread
 * meanwhile.
 */
#include "models_fixtures.h"

#include "core/entities/EntityManager.h"
#include "core/entities/FixIssues.h"
#include "core/utils/FileReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
TorsionRef torsion(const std::string &desc, float angle)
{
	TorsionRef t;
	t.setDesc(desc);
	t.setAngle(angle);
	return t;
}

// Chains D (the reference) and E of 1tii as two polymers of one entity,
// their torsions extracted from the deposit.
struct TwoChains : public ::testing::Test
{
	TwoChains()
	{
		EntityManager::setManager(&manager);
		{
			Structure s("1tii.pdb");
			Polymer d("template", "D", "", s.chain("D")->fullSequence());
			d.putTorsionRefsInSequence(s.chain("D"));
			PolymerEntity e;
			e.setName("pentamer");
			e.setSequence(d.sequence());
			manager.insertIfUnique(e);
		}
		model.setFilename(data_file("1tii.pdb"));
		populate(model, {{"D", "pentamer"}, {"E", "pentamer"}});
		manager.checkModelsForReferences({&model});
		model.load(Model::Full);
		for (Polymer &p : model.polymers())
		{
			p.extractTorsionAngles(model.currentAtoms(), false);
		}
		model.unload();
		// Both pointers lead into the model's own polymers, so they are taken only after
		// populate() has added the last one.
		reference = model.polymerForChain("D");
		other = model.polymerForChain("E");
	}

	~TwoChains() override
	{
		manager.purgeModel(&model);
		EntityManager::setManager(nullptr);
	}

	// Adds the turn to the polymer's stored angle of the torsion.
	void turn(Residue *r, const std::string &desc, float by)
	{
		// copyTorsionRef() returns a copy, so the new angle counts only once replaceTorsionRef()
		// has put it back. A failed assertion leaves this helper, not the test that called it.
		TorsionRef t = r->copyTorsionRef(desc);
		ASSERT_FALSE(t.desc().empty()) << r->desc() << " " << desc;
		t.setAngle(t.angle() + by);
		r->replaceTorsionRef(t);
	}

	// Reference angle less the polymer's for that residue's torsion.
	float difference(Residue *local, const TorsionRef &t)
	{
		// The residue has to belong to the other polymer. It is followed to the master sequence
		// and from there to the reference, because the two chains hold separate residues.
		Residue *master = other->sequence()->master_residue(local);
		Residue *ref = reference->sequence()->local_residue(master);
		return ref->copyTorsionRef(t.desc()).angle()
		       - local->copyTorsionRef(t.desc()).angle();
	}

	Residue *residueWith(const std::string &code, const std::string &desc,
	                     int skip = 0)
	{
		for (Residue &r : other->sequence()->residues())
		{
			// skip is lowered only for residues that pass the tests before it, so skip = 1 gives
			// the second match.
			if (r.code() == code && !r.copyTorsionRef(desc).desc().empty()
			    && skip-- == 0)
			{
				return &r;
			}
		}
		return nullptr;
	}

	EntityManager manager;
	Model model;
	Polymer *reference = nullptr;
	Polymer *other = nullptr;
};

struct Recorder : public Responder<FixIssues>
{
	explicit Recorder(FixIssues *f) : fixes(f) {}
	~Recorder() override { detachFromSenders(); }
	// Keeps the largest count seen, in an atomic because the search may run on a thread of its
	// own.
	void respond() override { seen = std::max(seen.load(), (int)fixes->issueCount()); }
	FixIssues *fixes;
	std::atomic<int> seen{0};
};
}

TEST(FlipChecks, DifferencesGiveTheChangeThatBringsThemClosest)
{
	struct Case
	{
		float difference;
		float period;
		float change;
	};
	// The change is a whole number of periods, added to the second angle. For -175 the angles are
	// 10 and -165, and 180 brings the second to 15. Likewise 350 becomes -10 and -700 becomes 20.
	const Case cases[] = {
	    {-175, 180, 180}, {175, 180, -180}, {30, 180, 0}, {-60, 180, 0},
	    /* never left larger than found: 60 does not become -120 */
	    {60, 180, 0},     {-120, 180, 180}, {350, 360, -360},
	    /* nor 100 -260 */
	    {100, 360, 0},    {-100, 360, 0},   {-700, 360, 720},
	};

	Residue residue(ResidueId(23), "PHE", "A");
	for (const Case &c : cases)
	{
		FixIssues fixes(nullptr);
		fixes.checkTorsions(nullptr, &residue,
		                    {{torsion("CD1-CG-CB-CA", 10),
		                      torsion("CD1-CG-CB-CA", 10 + c.difference)}},
		                    c.period);
		std::vector<FixIssues::Issue> found = fixes.issues();
		if (c.change == 0)
		{
			EXPECT_TRUE(found.empty()) << c.difference << " " << c.period;
			continue;
		}
		ASSERT_EQ(1u, found.size()) << c.difference << " " << c.period;
		EXPECT_FLOAT_EQ(c.change, found[0].change);
		EXPECT_LE(std::fabs(c.difference + c.change), std::fabs(c.difference));

		// Found again, it overwrites its issue.
		fixes.checkTorsions(nullptr, &residue,
		                    {{torsion("CA-CB-CG-CD1", 10),
		                      torsion("CA-CB-CG-CD1", 10 + c.difference)}},
		                    c.period);
		// The same four atoms named in reverse describe the same torsion, so no second issue
		// appears.
		EXPECT_EQ(1u, fixes.issueCount());
	}

	float phi = 0, psi = 0;
	// Taken together, 170 and 170 make 340, which a change of -360 brings to -20. The 100 and 50
	// below make 150, which the same change would widen to -210.
	check_phi_psi(170, 170, phi, psi);
	EXPECT_EQ(-360, phi);
	EXPECT_EQ(0, psi);
	// Cleared so that the -360 from the first call cannot pass for a result of the second.
	phi = psi = 0;
	check_phi_psi(100, 50, phi, psi);
	EXPECT_EQ(0, phi);
}

TEST(FlipChecks, WithoutAReferenceTheRunEndsAtOnceAndNoIndexOutsideTheListFixes)
{
	FixIssues fixes(nullptr);
	fixes.setOptions(FixIssues::Phenylalanine);
	struct Ends : public Responder<FixIssues>
	{
		~Ends() override { detachFromSenders(); }
		void respond() override { calls++; }
		int calls = 0;
	} ends;
	fixes.setResponder(&ends);
	testing::internal::CaptureStdout();
	fixes.findIssues();
	testing::internal::GetCapturedStdout();
	EXPECT_TRUE(fixes.finished());
	EXPECT_EQ(ends.calls, 1);
	// The list is empty, so even index 0 lies outside it.
	for (int i : {0, -1, 7})
	{
		EXPECT_NO_THROW(fixes.fixIssue(i)) << i;
	}
}

TEST_F(TwoChains, FindsAndFixesATurnedRingWithoutWideningAnyDifference)
{
	Residue *phe = residueWith("PHE", "CD1-CG-CB-CA");
	ASSERT_NE(nullptr, phe);
	const TorsionRef chi2 = phe->copyTorsionRef("CD1-CG-CB-CA");
	// Taken before the ring is turned, as the value that the fix has to restore at the end.
	float before = difference(phe, chi2);
	turn(phe, "CD1-CG-CB-CA", 180);

	FixIssues fixes(reference);
	fixes.setModels({&model});
	fixes.setOptions(FixIssues::Phenylalanine | FixIssues::FullTurns);
	fixes.findIssues();
	EXPECT_TRUE(fixes.finished());
	EXPECT_EQ(0, model.loadCount());

	std::vector<FixIssues::Issue> found = fixes.issues();
	int ours = -1;
	for (size_t i = 0; i < found.size(); i++)
	{
		// Only chain E may be reported, never the reference itself.
		EXPECT_EQ(other, found[i].polymer);
		if (found[i].residue == phe && found[i].torsion == chi2)
		{
			ours = (int)i;
		}
	}
	ASSERT_GE(ours, 0);
	EXPECT_FLOAT_EQ(180, std::fabs(found[ours].change));
	EXPECT_EQ("1tii_E, " + phe->desc() + ": change by "
	          + f_to_str(found[ours].change, 0) + " degrees for CD1-CG-CB-CA",
	          found[ours].fullMessage());

	for (size_t i = 0; i < found.size(); i++)
	{
		// Without a torsion description there is no single angle whose difference could be
		// measured.
		if (found[i].torsion.desc().empty())
		{
			continue;
		}
		float was = difference(found[i].residue, found[i].torsion);
		fixes.fixIssue((int)i);
		float now = difference(found[i].residue, found[i].torsion);
		EXPECT_LT(std::fabs(now), std::fabs(was)) << found[i].fullMessage();
	}
	// The turn of 180 degrees and its fix have cancelled out.
	EXPECT_NEAR(before, difference(phe, chi2), 1e-3);

	FixIssues none(reference);
	none.setModels({&model});
	// No options were set here, and such a call does not count as a finished run.
	none.findIssues();
	EXPECT_FALSE(none.finished());
}

TEST_F(TwoChains, FindsAFlippedPeptide)
{
	// Residue k's phi and the next residue's psi both turned by -170.
	Residue *k = nullptr;
	std::deque<Residue> &rs = other->sequence()->residues();
	// Stops at the first suitable pair. The torsions are known to exist before difference() is
	// asked for them, and starting differences under 5 degrees end up between 165 and 175 after
	// the turn of -170.
	for (size_t i = 10; i + 1 < rs.size() && !k; i++)
	{
		if (!rs[i].copyTorsionRef("C-N-CA-C").desc().empty()
		    && !rs[i + 1].copyTorsionRef("N-CA-C-N").desc().empty()
		    && std::fabs(difference(&rs[i], rs[i].copyTorsionRef("C-N-CA-C"))) < 5
		    && std::fabs(difference(&rs[i + 1],
		                            rs[i + 1].copyTorsionRef("N-CA-C-N"))) < 5)
		{
			k = &rs[i];
			turn(&rs[i], "C-N-CA-C", -170);
			turn(&rs[i + 1], "N-CA-C-N", -170);
		}
	}
	ASSERT_NE(nullptr, k);

	FixIssues fixes(reference);
	fixes.setModels({&model});
	fixes.setOptions(FixIssues::PeptideFlips);
	fixes.findIssues();

	bool phi = false;
	for (const FixIssues::Issue &issue : fixes.issues())
	{
		// Other residues may be reported too; the flag makes sure that this one was.
		if (issue.residue == k)
		{
			EXPECT_EQ("peptide flip phi, change by -360 degrees", issue.message);
			phi = true;
		}
	}
	EXPECT_TRUE(phi);
}

TEST_F(TwoChains, ViewsReadTheIssueListWhileTheRunAppends)
{
	for (int skip = 0; skip < 3; skip++)
	{
		// A turned residue still has its torsion and so still matches, which is why skip has to
		// grow with each round.
		Residue *phe = residueWith("PHE", "CD1-CG-CB-CA", skip);
		if (phe) turn(phe, "CD1-CG-CB-CA", 180);
	}

	FixIssues fixes(reference);
	Recorder view(&fixes);
	fixes.setResponder(&view);
	fixes.setModels({&model});
	fixes.setOptions(FixIssues::Phenylalanine | FixIssues::FullTurns);

	std::thread run([&]() { fixes.findIssues(); });
	size_t read = 0;
	while (!fixes.finished())
	{
		for (const FixIssues::Issue &issue : fixes.issues())
		{
			// Reads each message so that the loop really touches the entries while the run is
			// adding more.
			read += issue.message.size() > 0;
		}
	}
	run.join();
	EXPECT_GE(fixes.issueCount(), 3u);
	// The view has seen the full count, so a notification came after the last issue was added.
	EXPECT_EQ((int)fixes.issueCount(), view.seen.load());
}
