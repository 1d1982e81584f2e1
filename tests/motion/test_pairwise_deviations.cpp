#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "core/atoms/BondTorsion.h"
#include "core/engine/BondSequence.h"
#include "motion/PairwiseDeviations.h"
#include "motion_fixtures.h"

namespace
{
// A sequence whose blocks hold the fixture's atoms, active, with their
// calculated positions (and targets) where the fixture put them.
struct Sequenced : MovingAtoms
{
	BondSequence &sequence()
	{
		seq.blocks.clear();
		for (auto &a : atoms)
		{
			AtomBlock b;
			b.atom = a.get();
			b.basis[3] = glm::vec4(a->derivedPosition(), 1.f);
			b.target = named_position(a.get(), "target");
			seq.blocks.push_back(b);
		}
		return seq;
	}

	void place(size_t i, const glm::vec3 &calc) { atoms[i]->setDerivedPosition(calc); }

	template <class T>
	float run(Task<BondSequence *, T> *task)
	{
		std::unique_ptr<Task<BondSequence *, T>> owned(task);
		return owned->function(&sequence()).value;
	}

	BondSequence seq;
};

size_t listed(const PairwiseDeviations &pd)
{
	size_t n = 0;
	for (auto &e : pd.pairs())
	{
		n += e.second.size() / 2;
	}
	return n;
}
}

TEST(PairwiseDeviations, ListsThePairsThatComeClose)
{
	// Two atoms 9 A apart at both ends whose paths cross in the middle.
	{
		Sequenced s;
		s.add("C", {0, 0, 0}, {9, 0, 0});
		s.add("C", {9, 0, 0}, {-9, 0, 0});
		s.add("C", {40, 0, 0}, {0, 0, 0});
		PairwiseDeviations pd(&s.sequence(), nullptr, 8);
		EXPECT_EQ(pd.count(), 6);
		ASSERT_EQ(listed(pd), 2u) << "the crossing pair, twice in its one residue";
		EXPECT_EQ(pd.pairs().at(ResidueId(1)), (std::vector<int>{0, 1, 0, 1}));
	}
	// A pair across residues is listed once in each.
	{
		Sequenced s;
		s.add("C", {0, 0, 0}, {}, 1);
		s.add("C", {3, 0, 0}, {}, 2);
		PairwiseDeviations pd(&s.sequence(), nullptr, 8);
		EXPECT_EQ(pd.pairs().at(ResidueId(1)), (std::vector<int>{0, 1}));
		EXPECT_EQ(pd.pairs().at(ResidueId(2)), (std::vector<int>{0, 1}));
	}
	// Atoms of one torsion restraint are never paired, however close; a
	// filtered atom is not counted.
	{
		Sequenced s;
		Atom *a = s.add("C", {0, 0, 0}, {});
		Atom *b = s.add("C", {1.5f, 0, 0}, {});
		Atom *c = s.add("C", {2, 1.4f, 0}, {});
		Atom *d = s.add("C", {3.5f, 1.4f, 0}, {});
		s.add("O", {1, 1, 1}, {});
		s.group.setOwnsBondstraints(true);
		BondTorsion *t = new BondTorsion(&s.group, a, b, c, d, 180, false);
		PairwiseDeviations pd(&s.sequence(), [](Atom *const &x) { return x->elementSymbol() == "C"; }, 8);
		EXPECT_EQ(pd.count(), 8);
		EXPECT_EQ(listed(pd), 0u);
		(void)t;
	}
}

TEST(PairwiseDeviations, MomentumScoresDistanceChanges)
{
	Sequenced s;
	s.add("C", {0, 0, 0}, {});
	s.add("C", {4, 0, 0}, {});
	s.add("C", {0, 3, 0}, {});
	PairwiseDeviations pd(&s.sequence(), nullptr, 8);
	EXPECT_FLOAT_EQ(s.run(pd.momentum_task({})), 0.f) << "calculated on the targets";

	s.place(1, {5, 0, 0});
	const float moved = s.run(pd.momentum_task({}));
	EXPECT_GT(moved, 0.1f);
	EXPECT_TRUE(std::isfinite(moved));
	EXPECT_TRUE(std::isnan(s.run(pd.momentum_task({ResidueId(7)})))) << "no pairs";
}

TEST(PairwiseDeviations, ClashTermsOfTwoCarbons)
{
	struct Case
	{
		const char *what;
		float distance;
		double term;
	} cases[] = {
	    {"touching", 3.4f, 0.0},
	    {"overlapping", 3.0f, 4 * 0.12 * (std::pow(3.4 / 3.0, 12) - std::pow(3.4 / 3.0, 6))},
	    // On one spot: the worst clash, finite, not a skipped term.
	    {"coincident", 0.f, 4 * 0.12 * (std::pow(ClashRatioCap, 12) - std::pow(ClashRatioCap, 6))},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		Sequenced s;
		s.add("C", {0, 0, 0}, {});
		s.add("C", {3.4f, 0, 0}, {});
		PairwiseDeviations pd(&s.sequence(), nullptr, 8);
		s.place(1, {c.distance, 0, 0});
		const float score = s.run(pd.clash_task({}));
		ASSERT_TRUE(std::isfinite(score));
		EXPECT_NEAR(score, c.term, 1e-4 * std::max(1.0, c.term));
	}
	// The coincident pair outweighs every merely overlapping one.
	Sequenced s;
	s.add("C", {0, 0, 0}, {});
	s.add("C", {3.4f, 0, 0}, {});
	s.add("C", {0, 3.4f, 0}, {});
	PairwiseDeviations pd(&s.sequence(), nullptr, 8);
	s.place(1, {0, 0, 0});
	EXPECT_GT(s.run(pd.clash_task({})), 1000.f);
	Sequenced none;
	none.add("C", {0, 0, 0}, {});
	PairwiseDeviations lonely(&none.sequence(), nullptr, 8);
	EXPECT_TRUE(std::isnan(none.run(lonely.clash_task({}))));
}

// Tasks keep the pair lists they were made with, so preparing again (or
// freeing the object) leaves a task in flight valid.
TEST(PairwiseDeviations, TasksOutliveTheirPairLists)
{
	Sequenced s;
	s.add("C", {0, 0, 0}, {});
	s.add("C", {3.0f, 0, 0}, {});
	auto pd = std::make_unique<PairwiseDeviations>(&s.sequence(), nullptr, 8);
	Task<BondSequence *, ActivationEnergy> *task = pd->clash_task({});
	s.place(1, {10, 0, 0});
	pd->prepare(&s.sequence());
	pd.reset();
	s.place(1, {3.4f, 0, 0});
	EXPECT_NEAR(s.run(task), 0.f, 1e-5f);
}
