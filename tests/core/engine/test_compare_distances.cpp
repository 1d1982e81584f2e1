#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "core/atoms/Atom.h"
#include "core/engine/CompareDistances.h"

namespace
{
// Atoms with a target and a calculated position each, in list order.
struct Lists
{
	Atom *add(const std::string &name, int residue, glm::vec3 target, glm::vec3 calc)
	{
		Atom *a = new Atom();
		a->setCode("GLY");
		a->setAtomName(name);
		a->setElementSymbol(name.substr(0, 1));
		a->setResidueId(std::to_string(residue));
		atoms.emplace_back(a);
		AtomWithPos e;
		e.atom = a;
		e.wp.target = target;
		e.wp.ave = calc;
		list.push_back(e);
		return a;
	}

	std::vector<std::unique_ptr<Atom>> atoms;
	std::vector<AtomWithPos> list;
};

double element(CompareDistances &cd, int i, int j)
{
	PCA::Matrix m = cd.matrix();
	const double v = m.ptrs[i][j];
	PCA::freeMatrix(&m);
	return v;
}
}

TEST(CompareDistances, PairDifferencesInMatrixAndRunningMean)
{
	struct Case
	{
		const char *what;
		bool absolute;
		float calculated; // distance of the pair; the target is 1 A
		double element;   // matrix element after one list
	} cases[] = {
	    {"signed, stretched", false, 1.5f, -0.5},
	    {"absolute, stretched", true, 1.5f, 0.5},
	    {"signed, squeezed", false, 0.75f, 0.25},
	    {"unchanged", false, 1.0f, 0.0},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		Lists l;
		l.add("CA", 1, {0, 0, 0}, {0, 0, 0});
		l.add("CA", 2, {1, 0, 0}, {c.calculated, 0, 0});

		CompareDistances matrix(c.absolute);
		matrix.process(l.list, true);
		ASSERT_TRUE(matrix.hasMatrix());
		ASSERT_EQ(matrix.size, 2);
		EXPECT_EQ(matrix.accumulators[1].load(), static_cast<int64_t>(c.element * 1e6));
		EXPECT_EQ(matrix.accumulators[2].load(), matrix.accumulators[1].load());
		EXPECT_EQ(matrix.accumulators[0].load(), 0) << "the diagonal stays 0";
		EXPECT_NEAR(element(matrix, 0, 1), c.element, 1e-6);
		// Two of four elements hold the difference.
		EXPECT_NEAR(matrix.quickScore(), std::sqrt(2 * c.element * c.element / 4), 1e-5);

		CompareDistances running(c.absolute);
		running.process(l.list, false);
		EXPECT_FALSE(running.hasMatrix());
		EXPECT_EQ(running.quickScore(), 0.f) << "no matrix";
		// One pair counted in both orders: the mean is half the difference.
		EXPECT_EQ(running.runningSum.load(), static_cast<int64_t>(c.element * 1e6) / 2);
		if (c.element >= 0)
		{
			EXPECT_NEAR(running.runningScore(), std::sqrt(c.element / 2), 1e-4);
		}

		// Without the choice both at once, each as the one-sided forms.
		CompareDistances both(c.absolute);
		both.process(l.list);
		ASSERT_TRUE(both.hasMatrix());
		EXPECT_EQ(both.accumulators[1].load(), matrix.accumulators[1].load());
		EXPECT_EQ(both.runningSum.load(), running.runningSum.load());
		EXPECT_EQ(both.runs.load(), 1);
	}
}

TEST(CompareDistances, SelectionTargetsAndResets)
{
	Lists l;
	l.add("CA", 3, {0, 0, 0}, {0, 0, 0});
	l.add("CB", 3, {1, 0, 0}, {2, 0, 0});
	l.add("CA", 1, {0, 1, 0}, {0, 3, 0});
	l.add("CA", 2, {glm::vec3(NAN)}, {0, 0, 4});

	CompareDistances cd(true);
	cd.filter = acceptable;
	cd.process(l.list, true);
	// Reporter atoms only, in list order; the kept atoms sorted by residue.
	EXPECT_EQ(cd.indices, (std::vector<int>{0, 2, 3}));
	ASSERT_EQ(cd.atoms.size(), 3u);
	EXPECT_EQ(cd.atoms[0]->residueId().num, 1);
	EXPECT_EQ(cd.atoms[2]->residueId().num, 3);
	// The atom without a target adds nothing to its pairs.
	EXPECT_EQ(cd.accumulators[0 * 3 + 2].load(), 0);
	EXPECT_EQ(cd.accumulators[1 * 3 + 2].load(), 0);
	EXPECT_EQ(cd.accumulators[0 * 3 + 1].load(), 2000000);

	// Cleared, the next lists use the same selection and size.
	cd.clearMatrix();
	EXPECT_EQ(cd.runs.load(), 0);
	cd.process(l.list, false);
	EXPECT_TRUE(cd.hasMatrix());
	EXPECT_EQ(cd.size, 3);
	cd.process(l.list, true);
	EXPECT_NEAR(element(cd, 0, 1), 1.0, 1e-6) << "two runs, one of them into the matrix";

	// Reset, the next list decides afresh, here without a matrix.
	cd.reset();
	EXPECT_FALSE(cd.hasMatrix());
	cd.filter = nullptr;
	std::vector<AtomWithPos> one(l.list.begin(), l.list.begin() + 1);
	cd.process(one, false);
	EXPECT_EQ(cd.runs.load(), 1);
	EXPECT_EQ(cd.runningSum.load(), 0) << "one atom only counts the run";
	EXPECT_FALSE(cd.hasMatrix());
}

// Many workers feeding one comparison add up to what one thread gets.
TEST(CompareDistances, ConcurrentListsAddUpExactly)
{
	Lists l;
	for (int i = 0; i < 30; i++)
	{
		l.add("CA", i + 1, glm::vec3(i * 3.8f, std::sin(i) * 2, 0),
		      glm::vec3(i * 3.8f + 0.1f * (i % 4), std::sin(i) * 2, 0.2f * (i % 3)));
	}
	CompareDistances serial(false);
	for (int k = 0; k < 64; k++)
	{
		serial.process(l.list, true);
	}

	for (bool toMatrix : {true, false})
	{
		SCOPED_TRACE(toMatrix);
		CompareDistances shared(false);
		CompareDistances single(false);
		std::vector<std::thread> threads;
		for (int t = 0; t < 8; t++)
		{
			threads.emplace_back([&]()
			{
				for (int k = 0; k < 8; k++)
				{
					shared.process(l.list, toMatrix);
				}
			});
		}
		for (auto &t : threads)
		{
			t.join();
		}
		for (int k = 0; k < 64; k++)
		{
			single.process(l.list, toMatrix);
		}
		EXPECT_EQ(shared.runs.load(), 64);
		EXPECT_EQ(shared.runningSum.load(), single.runningSum.load());
		if (toMatrix)
		{
			for (int i = 0; i < shared.size * shared.size; i++)
			{
				ASSERT_EQ(shared.accumulators[i].load(), serial.accumulators[i].load()) << i;
			}
			EXPECT_FLOAT_EQ(shared.quickScore(), serial.quickScore());
		}
	}
}
