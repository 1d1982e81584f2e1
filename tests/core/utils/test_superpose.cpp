/*
 * Checks a least-squares fit that moves one set of points onto another. The fitting tests apply a
 * known motion to mobile points, feed the pairs through add_all, call superpose() and compare the
 * resulting matrix with that motion or measure the misfit. Pairs go in before the fit, and the
 * matrix and rmsd() are read after it, since superpose() empties the pair list. The determinant,
 * +1 for a rotation and -1 for a reflection, tells which kind of fit came out.
 */
#include "core/utils/Superpose.h"

#include <gemmi/pdb.hpp>
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>
#include <random>

namespace
{

std::vector<glm::vec3> ubiquitin_ca()
{
	gemmi::Structure st =
	    gemmi::read_pdb_file(std::string(KELVO_TEST_DATA_DIR) + "/1ubi.pdb");
	std::vector<glm::vec3> ca;
	for (gemmi::Chain const &chain : st.models.at(0).chains)
	{
		for (gemmi::Residue const &res : chain.residues)
		{
			for (gemmi::Atom const &atom : res.atoms)
			{
				// The name alone decides, so a calcium ion or a second alternate position would be
				// taken too; the count of 76 asserted by the first test guards against that.
				if (atom.name == "CA")
				{
					ca.emplace_back(atom.pos.x, atom.pos.y, atom.pos.z);
				}
			}
		}
	}
	return ca;
}

glm::mat3 known_rotation()
{
	return glm::mat3(glm::rotate(glm::mat4(1.f), glm::radians(127.f),
	                             glm::normalize(glm::vec3(0.3f, -1.f, 0.6f))));
}

glm::vec3 apply(glm::mat4 const &t, glm::vec3 const &p)
{
	return glm::vec3(t * glm::vec4(p, 1.f));
}

// Returns the largest distance rather than a mean, so one badly placed point shows. An empty list
// gives 0. std::max keeps the old value when the new one is NaN, so a matrix of NaNs would also
// give 0 and finiteness has to be tested separately.
float max_misfit(glm::mat4 const &t, std::vector<glm::vec3> const &mobile,
                 std::vector<glm::vec3> const &target)
{
	float worst = 0;
	for (size_t i = 0; i < mobile.size(); i++)
	{
		worst = std::max(worst, glm::length(apply(t, mobile[i]) - target[i]));
	}
	return worst;
}

float det3(glm::mat4 const &t)
{
	return glm::determinant(glm::mat3(t));
}

void add_all(Superpose &s, std::vector<glm::vec3> &target,
             std::vector<glm::vec3> &mobile)
{
	for (size_t i = 0; i < target.size(); i++)
	{
		// The target comes first. Swapped arguments would fit the inverse motion.
		s.addPositionPair(target[i], mobile[i]);
	}
}

} // namespace

TEST(Superpose, RecoversKnownMotionOfRealCaAtoms)
{
	std::vector<glm::vec3> mobile = ubiquitin_ca();
	ASSERT_EQ(mobile.size(), 76u);

	glm::mat3 r = known_rotation();
	glm::vec3 shift(12.5f, -7.25f, 30.f);
	std::vector<glm::vec3> target;
	for (glm::vec3 const &p : mobile)
	{
		target.push_back(r * p + shift);
	}

	// The motion is a proper rotation, so the flag must make no difference to the result.
	for (bool forbid : {false, true})
	{
		SCOPED_TRACE(forbid ? "reflection forbidden" : "reflection allowed");
		Superpose s;
		s.forbidReflection = forbid;
		add_all(s, target, mobile);
		s.superpose();

		for (int c = 0; c < 3; c++)
		{
			for (int k = 0; k < 3; k++)
			{
				EXPECT_NEAR(s.transformation[c][k], r[c][k], 1e-5);
				EXPECT_NEAR(s.transformation4x3[c][k], r[c][k], 1e-5);
			}
		}
		// The translation column is the motion of the origin.
		for (int k = 0; k < 3; k++)
		{
			EXPECT_NEAR(s.transformation[3][k], shift[k], 1e-4);
			EXPECT_NEAR(s.transformation4x3[3][k], shift[k], 1e-4);
		}
		EXPECT_LT(max_misfit(s.transformation, mobile, target), 1e-4);
		EXPECT_LT(s.rmsd(), 1e-4);
		EXPECT_NEAR(det3(s.transformation), 1, 1e-5);
		EXPECT_TRUE(s.pairs.empty());
	}
}

TEST(Superpose, MirrorImageIsReflectedOnlyWhenAllowed)
{
	std::vector<glm::vec3> mobile = ubiquitin_ca();
	std::vector<glm::vec3> target;
	for (glm::vec3 const &p : mobile)
	{
		// Negating three axes has determinant -1, so this is a mirror image and not a turned copy.
		target.push_back(-p);
	}

	Superpose allowed;
	add_all(allowed, target, mobile);
	allowed.superpose();
	EXPECT_NEAR(det3(allowed.transformation), -1, 1e-5);
	EXPECT_LT(max_misfit(allowed.transformation, mobile, target), 1e-3);

	Superpose forbidden;
	forbidden.forbidReflection = true;
	add_all(forbidden, target, mobile);
	forbidden.superpose();
	// No rotation can lay a chiral chain on its mirror image, so only the determinant is checked
	// here and not the misfit.
	EXPECT_NEAR(det3(forbidden.transformation), 1, 1e-5);
}

TEST(Superpose, ReflectionIsUndoneOnTheSmallestSingularPair)
{
	// A decomposition whose smallest value does not come third.
	Superpose s;
	PCA::zeroMatrix(&s.svd.u);
	PCA::zeroMatrix(&s.svd.v);
	for (int i = 0; i < 3; i++)
	{
		s.svd.u.ptrs[i][i] = 1;
		s.svd.v.ptrs[i][i] = 1;
	}
	s.svd.w[0] = 0.1;
	s.svd.w[1] = 5;
	s.svd.w[2] = 3;
	glm::mat3 r;
	// The last argument requests the flip itself: u and v are identities, whose product is already
	// a rotation, and still one axis is turned. It has to be the first, where the value is 0.1;
	// always negating the third would give (1, 1, -1) on the diagonal.
	s.svd_to_rot(s.svd, r, true);
	EXPECT_EQ(r, glm::mat3(glm::vec3(-1, 0, 0), glm::vec3(0, 1, 0),
	                       glm::vec3(0, 0, 1)));

	// A noisy flat sheet and its mirror image through the sheet, turned and
	// moved: the best rotation keeps the sheet and turns its normal over.
	std::mt19937 gen(5);
	std::uniform_real_distribution<float> in_plane(-15, 15);
	std::normal_distribution<float> noise(0, 0.05f);
	glm::mat3 rot = known_rotation();
	glm::vec3 shift(-3, 4, 8);
	std::vector<glm::vec3> mobile, target;
	for (int i = 0; i < 40; i++)
	{
		glm::vec3 p(in_plane(gen), in_plane(gen), noise(gen));
		mobile.push_back(p);
		target.push_back(rot * glm::vec3(p.x, p.y, -p.z) + shift);
	}
	Superpose fit;
	fit.forbidReflection = true;
	add_all(fit, target, mobile);
	fit.superpose();
	EXPECT_NEAR(det3(fit.transformation), 1, 1e-5);
	// Using rot itself leaves each point off by 2z, about 0.1 for a noise of 0.05. Flipping an
	// axis within the sheet instead would displace points by up to 30.
	EXPECT_LT(fit.rmsd(), 0.2f);
}

TEST(Superpose, DegenerateInputGivesDefinedResults)
{
	glm::mat3 r = known_rotation();
	glm::vec3 shift(1, 2, 3);
	struct Case
	{
		const char *name;
		std::vector<glm::vec3> mobile;
	} cases[] = {
	    {"no pairs", {}},
	    {"one pair", {{4, 5, 6}}},
	    {"two pairs", {{0, 0, 0}, {3, -1, 2}}},
	    {"collinear", {{0, 0, 0}, {1, 2, 3}, {2, 4, 6}, {-1, -2, -3}, {5, 10, 15}}},
	    {"all at one place", {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}},
	};

	for (Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		std::vector<glm::vec3> target;
		for (glm::vec3 const &p : c.mobile)
		{
			target.push_back(r * p + shift);
		}
		Superpose s;
		s.forbidReflection = true;
		add_all(s, target, c.mobile);
		s.superpose();

		// This comes before the misfit check, which cannot see NaN.
		for (int i = 0; i < 4; i++)
			for (int k = 0; k < 4; k++)
				ASSERT_TRUE(std::isfinite(s.transformation[i][k]));
		// These inputs leave the rotation partly free, such as the spin about a line, so the
		// result is not compared with r. It must only be a proper rotation that puts the points in
		// place.
		EXPECT_NEAR(det3(s.transformation), 1, 1e-5);
		EXPECT_LT(max_misfit(s.transformation, c.mobile, target), 1e-4);
		if (c.mobile.empty())
		{
			EXPECT_EQ(s.transformation, glm::mat4(1.f));
		}
	}
}

TEST(Superpose, NaNPositionsAreSkippedOnlyOneByOne)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	glm::vec3 good(1, 2, 3), bad(nan, 0, 0);
	Superpose s;
	s.addPositionPair(good, bad);
	s.addPositionPair(bad, good);
	s.addPositionPair(good, good);
	EXPECT_EQ(s.pairs.size(), 1u);

	std::vector<Superpose::PosPair> raw = {{good, good}, {bad, good}, {good, bad}};
	Superpose t;
	// Unlike addPositionPair, the bulk call does not filter. One NaN in x then spreads through the
	// whole fit, even into the z of the translation.
	t.addPositionPairs(raw);
	EXPECT_EQ(t.pairs.size(), 3u);
	t.superpose();
	EXPECT_TRUE(std::isnan(t.transformation[0][0]));
	EXPECT_TRUE(std::isnan(t.transformation[3][2]));
}

TEST(Superpose, ForcedCentresFitTheRotationAboutThem)
{
	std::vector<glm::vec3> mobile = ubiquitin_ca();
	mobile.resize(20);
	std::mt19937 gen(9);
	std::normal_distribution<float> noise(0, 0.5f);
	glm::mat3 r = known_rotation();
	std::vector<glm::vec3> target;
	for (glm::vec3 const &p : mobile)
	{
		target.push_back(r * p + glm::vec3(5, 0, -2) +
		                 glm::vec3(noise(gen), noise(gen), noise(gen)));
	}

	// Kabsch about the origin, uncentred.
	Eigen::Matrix3d h = Eigen::Matrix3d::Zero();
	glm::vec3 tc(0.f), mc(0.f);
	for (size_t i = 0; i < mobile.size(); i++)
	{
		Eigen::Vector3d m(mobile[i].x, mobile[i].y, mobile[i].z);
		Eigen::Vector3d t(target[i].x, target[i].y, target[i].z);
		h += m * t.transpose();
		tc += target[i];
		mc += mobile[i];
	}
	tc /= (float)mobile.size();
	mc /= (float)mobile.size();
	Eigen::JacobiSVD<Eigen::Matrix3d> svd(h, Eigen::ComputeFullU |
	                                             Eigen::ComputeFullV);
	// There is no determinant correction, as s below leaves reflections allowed too. The shift
	// stays in the sums, so the result need not equal r.
	Eigen::Matrix3d expected = svd.matrixV() * svd.matrixU().transpose();

	Superpose s;
	s.useForcedCentres = true;
	s.forcedTargetCentre = glm::vec3(0.f);
	s.forcedMobileCentre = glm::vec3(0.f);
	add_all(s, target, mobile);
	s.superpose();

	glm::mat3 got(s.transformation4x3[0], s.transformation4x3[1],
	              s.transformation4x3[2]);
	for (int i = 0; i < 3; i++)
		for (int j = 0; j < 3; j++)
			EXPECT_NEAR(got[j][i], expected(i, j), 1e-4);
	// The forced centres govern only the rotation; the translation still carries the real mobile
	// centroid onto the real target centroid.
	glm::vec3 translation = tc - got * mc;
	for (int k = 0; k < 3; k++)
		EXPECT_NEAR(s.transformation4x3[3][k], translation[k], 1e-3);
	EXPECT_TRUE(s.useForcedCentres);
}

TEST(Superpose, ObjectCanBeFilledAgainAfterAFit)
{
	std::vector<glm::vec3> mobile = ubiquitin_ca();
	mobile.resize(10);
	std::vector<glm::vec3> first, second;
	for (glm::vec3 const &p : mobile)
	{
		first.push_back(p + glm::vec3(1, 0, 0));
		second.push_back(known_rotation() * p);
	}

	Superpose s;
	s.forbidReflection = true;
	s.useForcedCentres = true;
	s.forcedMobileCentre = glm::vec3(1, 1, 1);
	add_all(s, first, mobile);
	s.superpose();
	EXPECT_TRUE(s.pairs.empty());
	// The fit resets the forced centre but keeps the flags, so a caller who leaves
	// useForcedCentres on must set the centre again before the next fit.
	EXPECT_EQ(s.forcedMobileCentre, glm::vec3(0.f));
	EXPECT_TRUE(s.forbidReflection);

	s.useForcedCentres = false;
	add_all(s, second, mobile);
	s.superpose();
	EXPECT_LT(max_misfit(s.transformation, mobile, second), 1e-4);
	// Ten and not twenty: the kept pairs of the first fit are replaced.
	EXPECT_EQ(s.keptPairs.size(), 10u);
}

TEST(Superpose, CreateTransformationNegatesTheMobileCentre)
{
	Superpose s;
	glm::vec3 mobileCentre(1, 2, 3), targetCentre(-4, 0, 4);
	glm::mat3 r = known_rotation();
	s.createTransformation(mobileCentre, r, targetCentre);
	EXPECT_EQ(mobileCentre, glm::vec3(-1, -2, -3));
	glm::vec3 p(7, 8, 9);
	// The centre is written out again because the call has negated mobileCentre.
	glm::vec3 expected = r * (p - glm::vec3(1, 2, 3)) + targetCentre;
	EXPECT_LT(glm::length(apply(s.transformation, p) - expected), 1e-5);
}
