#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "motion/LocalMotion.h"
#include "motion_fixtures.h"

namespace
{
// Two atoms 3 A apart along x, around the origin.
const glm::vec3 Left(-1.5f, 0, 0), Right(1.5f, 0, 0);
const glm::vec3 TwoAway(0, 2, 0);
}

TEST(LocalMotion, ScoresTheCasesOfTheRule)
{
	struct Case
	{
		const char *what;
		std::vector<std::pair<glm::vec3, glm::vec3>> atoms; // target, moving
		glm::vec3 point;
		float score;
	} cases[] = {
	    {"no atom near", {{Left, {}}, {Right, {1, 0, 0}}}, {30, 0, 0}, 0},
	    {"one atom near", {{Left, {}}, {glm::vec3(20, 0, 0), {1, 0, 0}}}, {-3, 0, 0}, 0},
	    {"separating along their line", {{Left, {}}, {Right, {1, 0, 0}}}, TwoAway, 1},
	    {"moving together", {{Left, {0, 1, 0}}, {Right, {0, 1, 0}}}, TwoAway, 0},
	    {"on one spot", {{Left, {}}, {Left, {1, 0, 0}}}, TwoAway, 0},
	    // The pair centred on the point is left out; the other pair keeps
	    // its own rate of 1 instead of the whole score turning to 0.
	    {"one pair centred on the point",
	     {{Left, {}}, {Right, {}}, {glm::vec3(0, 3, 0), {}}, {glm::vec3(0, 6, 0), {0, 1, 0}}},
	     glm::vec3(0, 0, 0), -1},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		MovingAtoms m;
		for (auto &a : c.atoms)
		{
			m.add("C", a.first, a.second);
		}
		const float score = LocalMotion(&m.group).scoreFor(c.point);
		if (c.score >= 0)
		{
			EXPECT_NEAR(score, c.score, 1e-5f);
		}
		else
		{
			EXPECT_TRUE(std::isfinite(score));
			EXPECT_GT(score, 0.1f);
		}
	}
}

// Many threads score one group and leave every atom's placements as they
// were (a read that created placements would race here).
TEST(LocalMotion, ScoringOnManyThreadsOnlyReads)
{
	MovingAtoms m;
	for (int i = 0; i < 40; i++)
	{
		Atom *a = m.add("C", glm::vec3(i % 4, (i / 4) % 5, i / 20) * 1.5f,
		                glm::vec3(0, 0.1f * (i % 3), 0));
		if (i % 5 == 0)
		{
			a->otherPositions().erase("moving");
		}
	}
	std::vector<size_t> placements;
	for (auto &a : m.atoms)
	{
		placements.push_back(a->otherPositions().size());
	}
	LocalMotion motion(&m.group);
	const float alone = motion.scoreFor(glm::vec3(2, 3, 1));

	std::vector<float> scores(8);
	std::vector<std::thread> threads;
	for (int t = 0; t < 8; t++)
	{
		threads.emplace_back([&, t]()
		{
			for (int k = 0; k < 50; k++)
			{
				scores[t] = motion.scoreFor(glm::vec3(2, 3, 1));
			}
		});
	}
	for (auto &t : threads)
	{
		t.join();
	}
	for (float s : scores)
	{
		EXPECT_EQ(s, alone);
	}
	for (size_t i = 0; i < m.atoms.size(); i++)
	{
		EXPECT_EQ(m.atoms[i]->otherPositions().size(), placements[i]);
	}
}
