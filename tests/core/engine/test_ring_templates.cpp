/*
 * Checks the ring templates and the curve fit behind them. A template is read from JSON into a
 * ring whose parameters define a curve; the fit sends parameter offsets as jobs, scores the
 * lengths and angles that result, and keeps ticket order when scores are collected. The last test
 * covers the conversion between a pair of ring torsions and an amplitude with a phase offset.
 */
#include "core/engine/Cyclic.h"
#include "core/engine/RingProgrammer.h"
#include "core/engine/SpecialTable.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>

TEST(RingTemplates, LoadOnceFromTheProlineFile)
{
	std::vector<RingProgrammer *> &first = RingProgrammer::allProgrammers();
	ASSERT_EQ(first.size(), 1u);
	RingProgrammer *pro = first[0];
	std::vector<RingProgrammer *> &second = RingProgrammer::allProgrammers();
	// Comparing addresses shows that the second call hands back the same list instead of loading
	// the file again.
	EXPECT_EQ(&first, &second);
	EXPECT_EQ(second[0], pro);

	EXPECT_EQ(pro->code, "PRO");
	EXPECT_EQ(pro->cyclic.num, 5);
	EXPECT_TRUE(pro->cyclic.pointPerAtom);
	EXPECT_EQ(pro->cyclic.atomIndices.size(), 5u);
	ASSERT_EQ(pro->paramSpecs.size(), 2u);
	EXPECT_EQ(pro->paramSpecs[0].paramName, "pseudo_psi");
	EXPECT_EQ(pro->paramSpecs[1].paramName, "pseudo_x2");
	// The pinned atom must be one of the ring's own names, as -1 means the name was not found.
	EXPECT_NE(pro->cyclic.indexOfName(pro->pinned), -1);
	EXPECT_FALSE(pro->groups.empty());
	EXPECT_FALSE(pro->groups[0].skip);
	EXPECT_FALSE(pro->groups[0].atoms[0].belongs);
}

TEST(RingTemplates, OptionalKeysTakeDefaultsAndMissingOnesFail)
{
	nlohmann::json bare = nlohmann::json::parse(R"({
	  "cyclic": {"names": ["A", "B", "C"], "num": 3, "sinmult": 2,
	             "lengths": [1, 1, 1], "angles": [60, 60, 60], "step": 0.5,
	             "params": {"radius": 1, "z_amplitude": 0, "offset": 0,
	                        "nudges": []}}})");
	RingProgrammer r;
	from_json(bare, r);
	EXPECT_TRUE(r.groups.empty());
	EXPECT_TRUE(r.code.empty());
	EXPECT_TRUE(r.pinned.empty());
	EXPECT_TRUE(r.paramSpecs.empty());

	nlohmann::json broken = bare;
	broken["cyclic"].erase("num");
	// A fresh object is used, so nothing filled in by the successful parse can hide the missing
	// key.
	RingProgrammer s;
	EXPECT_THROW(from_json(broken, s), nlohmann::json::exception);
}

TEST(RingFit, PerAtomStepsWrapIntoOneTurn)
{
	Cyclic c;
	for (int i = 0; i < 5; i++)
	{
		c.addNextAtomName("A" + std::to_string(i), 1.5, 108);
	}
	c.pointPerAtom = true;
	c.setup();

	// Five atoms share a turn, 360 / 5 = 72 degrees apart. The fifth would be at 360 and wraps to
	// 0.
	float expected[] = {72, 144, 216, 288, 0};
	ASSERT_EQ(c.steps.size(), 5u);
	for (int i = 0; i < 5; i++)
	{
		EXPECT_NEAR(c.steps[i], expected[i], 1e-3) << i;
	}

	Cyclic sampled;
	sampled.addNextAtomName("A", 1.5, 108);
	sampled.setup();
	EXPECT_EQ(sampled.curve.size(), 720u);

	Cyclic empty;
	// A ring size without any atoms behind it must still set up, and scores 0.
	empty.num = 3;
	empty.pointPerAtom = true;
	empty.setup();
	EXPECT_EQ(empty.score(), 0);
}

TEST(RingFit, JobsAreScoredAtOnceAndCollectedInTicketOrder)
{
	// Works on a copy, so the shared template is left as it was for other tests.
	Cyclic c = RingProgrammer::allProgrammers()[0]->cyclic;
	c.startParams = c.params;
	std::vector<float> zero(c.parameterCount(), 0.f);
	int t1 = c.sendJob(zero);
	EXPECT_FLOAT_EQ(c.params.radius, c.startParams.radius);
	EXPECT_EQ(c.params.nudges.size(), 5u);

	std::vector<float> moved = zero;
	// Offsets are scaled before they reach the radius: 10 units add 0.1, which is 0.01 per unit,
	// measured from startParams and not from the previous job.
	moved[0] = 10;
	int t2 = c.sendJob(moved);
	EXPECT_NEAR(c.params.radius, c.startParams.radius + 0.1, 1e-6);

	int t = 0;
	c.getResult(&t);
	EXPECT_EQ(t, t1);
	c.getResult(&t);
	EXPECT_EQ(t, t2);
	// With no job left, the score is the largest float, so it can never pass for a good fit, and
	// the ticket is set to -1.
	EXPECT_EQ(c.getResult(&t), FLT_MAX);
	EXPECT_EQ(t, -1);
}

TEST(RingFit, ProlineTemplateRefitsFromPerturbedParameters)
{
	Cyclic c = RingProgrammer::allProgrammers()[0]->cyclic;
	float start = c.score();

	c.params.radius += 0.15f;
	c.params.zAmplitude -= 0.1f;
	c.params.offset += 0.05f;
	// The curve is derived from the parameters, so it must be rebuilt before the score can reflect
	// the changes.
	c.updateCurve();
	float perturbed = c.score();
	ASSERT_GT(perturbed, start + 0.1f);

	c.refine();
	/* The curve cannot take the puckered angles exactly: the template,
	 * fitted to deposited rings across their puckers, scores about 0.17 at
	 * its resting phase (Å of length plus radians of angle deviation); a
	 * refit from a perturbed start must get back below 0.2. */
	EXPECT_LT(start, 0.2f);
	EXPECT_LT(c.score(), 0.2f) << c.lengths() << "\n" << c.angles();
	EXPECT_LT(c.score(), perturbed / 2);
	for (float d : c.currentLengths())
	{
		EXPECT_GT(d, 1.4f);
		EXPECT_LT(d, 1.6f);
	}
}

TEST(RingFit, TorsionsAndAmplitudeOffsetRoundTrip)
{
	SpecialTable table;
	float amp = 0, off = 0;

	table.toAmpOffset(table.cosPoint.x, table.cosPoint.y, &amp, &off);
	EXPECT_NEAR(amp, 0.771, 1e-4);
	EXPECT_NEAR(off, 0.0541, 1e-4);
	table.toAmpOffset(table.sinPoint.x, table.sinPoint.y, &amp, &off);
	EXPECT_NEAR(amp, 0.7925, 1e-4);
	EXPECT_NEAR(off, 0.1791, 1e-4);
	// At the centre the amplitude is zero and no phase is defined, so the offset is reported as 0.
	table.toAmpOffset(table.centre.x, table.centre.y, &amp, &off);
	EXPECT_EQ(amp, 0);
	EXPECT_EQ(off, 0);

	/* every phase, not only quarter turns, comes back */
	for (float a = 0.2f; a < 1.5f; a += 0.3f)
	{
		for (float o = 0.0f; o < 0.5f; o += 0.037f)
		{
			float t1 = 0, t2 = 0, a2 = 0, o2 = 0;
			table.toTorsions(&t1, &t2, a, o);
			table.toAmpOffset(t1, t2, &a2, &o2);
			EXPECT_NEAR(a2, a, 1e-4) << a << " " << o;
			// Offsets repeat every 0.5, so 0.4999 and 0 count as neighbours: 0.7499 modulo 0.5 is
			// 0.2499, and taking off 0.25 leaves -0.0001.
			float diff = fmodf(fabsf(o2 - o) + 0.25f, 0.5f) - 0.25f;
			EXPECT_NEAR(diff, 0, 1e-4) << a << " " << o;

			float t3 = 0, t4 = 0;
			// Converting the recovered pair again must give the same torsions, even where the
			// offset came back a whole period away.
			table.toTorsions(&t3, &t4, a2, o2);
			EXPECT_NEAR(t3, t1, 1e-3);
			EXPECT_NEAR(t4, t2, 1e-3);
		}
	}
}
