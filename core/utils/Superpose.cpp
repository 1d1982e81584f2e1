/*
 * Finds the rotation and translation that carry the mobile positions onto their targets.
 * superpose() centres the pairs in place, sums their coordinate products into svd.u, decomposes
 * that matrix and builds the transformation from U and V. It then empties the pairs, while an
 * uncentred copy stays behind for rmsd().
 */
#include "core/utils/Superpose.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>

Superpose::Superpose()
{
	// This one workspace serves every superposition and is freed in the destructor. A copied
	// object would share its pointers and free them twice.
	PCA::setupSVD(&svd, 3, 3);
}

Superpose::Superpose(int n) : Superpose()
{
	pairs.reserve(n);
}

Superpose::~Superpose()
{
	PCA::freeSVD(&svd);
}

void Superpose::addPositionPair(glm::vec3 &target, glm::vec3 &mobile)
{
	if (std::isnan(target.x) || std::isnan(mobile.x))
	{
		return;
	}
	pairs.push_back(PosPair{target, mobile});
}

void Superpose::addPositionPairs(std::vector<PosPair> &v)
{
	pairs.insert(pairs.end(), v.begin(), v.end());
}

void Superpose::getAveragePositions(glm::vec3 &target, glm::vec3 &mobile)
{
	glm::vec3 t(0.f), m(0.f);
	for (PosPair const &p : pairs)
	{
		t += p.target;
		m += p.mobile;
	}
	// Needs at least one pair; superpose() handles the empty case before calling this.
	target = t / (float)pairs.size();
	mobile = m / (float)pairs.size();
}

void Superpose::subtractPositions(glm::vec3 const &targetCentre,
                                  glm::vec3 const &mobileCentre)
{
	glm::vec3 t = useForcedCentres ? forcedTargetCentre : targetCentre;
	glm::vec3 m = useForcedCentres ? forcedMobileCentre : mobileCentre;
	for (PosPair &p : pairs)
	{
		p.target -= t;
		p.mobile -= m;
	}
}

void Superpose::populateSVD(PCA::SVD &s)
{
	PCA::zeroMatrix(&svd.u);
	PCA::zeroMatrix(&svd.v);
	for (PosPair const &p : pairs)
	{
		for (int r = 0; r < 3; r++)
		{
			for (int c = 0; c < 3; c++)
			{
				// Rows belong to the mobile side and columns to the target, which is why V·Uᵀ
				// turns mobile onto target. Mobile (1, 0, 0) with target (0, 1, 0) adds 1 to entry
				// [0][1].
				float product = p.mobile[r] * p.target[c];
				s.u.ptrs[r][c] += product;
			}
		}
	}
}

void Superpose::svd_to_rot(PCA::SVD &s, glm::mat3 &r, bool flip)
{
	// The reflection is undone on the direction that matters least to the
	// fit: the singular pair with the smallest value.
	int smallest = 0;
	for (int k = 1; k < 3; k++)
	{
		if (s.w[k] < s.w[smallest])
		{
			smallest = k;
		}
	}

	r = glm::mat3(0.f);
	for (int i = 0; i < 3; i++)
	{
		for (int j = 0; j < 3; j++)
		{
			float sum = 0;
			for (int k = 0; k < 3; k++)
			{
				// Negating one term of the sum reverses the sign of the determinant. For w = (5,
				// 0.2, 3) that is term 1.
				float d = (flip && k == smallest) ? -1.f : 1.f;
				sum += (float)(s.v.ptrs[i][k] * d * s.u.ptrs[j][k]);
			}
			r[j][i] = sum; // glm: column j, row i
		}
	}
}

glm::mat3 Superpose::getRotation(PCA::SVD &s)
{
	glm::mat3 r;
	svd_to_rot(s, r, false);
	// V·Uᵀ is orthogonal, so its determinant is about 1 or -1, and a negative one means a mirror
	// image.
	if (forbidReflection && glm::determinant(r) < 0)
	{
		svd_to_rot(s, r, true);
	}
	return r;
}

void Superpose::createTransformation(glm::vec3 &mobileCentre,
                                     glm::mat3 &rotation,
                                     glm::vec3 &targetCentre)
{
	mobileCentre = -mobileCentre;
	glm::mat4 t = glm::translate(glm::mat4(1.f), targetCentre);
	glm::mat4 m = glm::translate(glm::mat4(1.f), mobileCentre);
	// Applied from right to left: the mobile centre goes to the origin, the rotation acts there,
	// and the result moves to the target centre.
	transformation = t * glm::mat4(rotation) * m;
	transformation4x3 = glm::mat4x3(transformation);
}

namespace
{

bool finite_matrix(PCA::Matrix const &m)
{
	for (int i = 0; i < m.rows * m.cols; i++)
	{
		if (!std::isfinite(m.vals[i]))
		{
			return false;
		}
	}
	return true;
}

} // namespace

void Superpose::superpose()
{
	// Copied before the centring, since the transformation contains both centre shifts and rmsd()
	// must apply it to the original coordinates.
	keptPairs = pairs;

	if (pairs.empty())
	{
		transformation = glm::mat4(1.f);
		transformation4x3 = glm::mat4x3(1.f);
	}
	else
	{
		glm::vec3 targetCentre, mobileCentre;
		getAveragePositions(targetCentre, mobileCentre);
		subtractPositions(targetCentre, mobileCentre);
		populateSVD(svd);

		if (finite_matrix(svd.u))
		{
			PCA::runSVD(&svd);
			glm::mat3 rotation = getRotation(svd);
			createTransformation(mobileCentre, rotation, targetCentre);
		}
		else
		{
			float nan = std::numeric_limits<float>::quiet_NaN();
			for (int c = 0; c < 4; c++)
			{
				transformation[c] = glm::vec4(nan);
			}
			transformation4x3 = glm::mat4x3(transformation);
		}
	}

	// keptPairs stays for rmsd() until the next superposition.
	pairs.clear();
	forcedTargetCentre = glm::vec3(0.f);
	forcedMobileCentre = glm::vec3(0.f);
}

float Superpose::rmsd()
{
	if (keptPairs.empty())
	{
		return 0;
	}
	float sum = 0;
	for (PosPair const &p : keptPairs)
	{
		// The fourth coordinate of 1 makes the translation take effect.
		glm::vec3 moved = glm::vec3(transformation * glm::vec4(p.mobile, 1.f));
		glm::vec3 diff = moved - p.target;
		sum += glm::dot(diff, diff);
	}
	return std::sqrt(sum / (float)keptPairs.size());
}
