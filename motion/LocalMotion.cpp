/*
 * Scores a point by how fast distances between the atoms around it change along a motion. It first
 * gathers the placements of the nearby atoms, then averages over their pairs, favouring short
 * pairs centred close to the point.
 */
#include "motion/LocalMotion.h"

#include <cmath>
#include <vector>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "motion/named_positions.h"

namespace
{
constexpr float Near = 8.f;

struct NearAtom
{
	glm::vec3 target;
	glm::vec3 moving;
};
}

float LocalMotion::scoreFor(const glm::vec3 &point) const
{
	std::vector<NearAtom> near;
	for (Atom *a : _group->atomVector())
	{
		const glm::vec3 d = a->derivedPosition() - point;
		if (std::fabs(d.x) > Near || std::fabs(d.y) > Near || std::fabs(d.z) > Near)
		{
			continue;
		}
		if (glm::length(d) < Near)
		{
			near.push_back({named_position(a, "target"), named_position(a, "moving")});
		}
	}

	float numerator = 0, denominator = 0;
	for (size_t i = 0; i < near.size(); i++)
	{
		// Each pair is met in both orders with equal terms, which cancels in the quotient.
		for (size_t j = 0; j < near.size(); j++)
		{
			if (i == j)
			{
				continue;
			}
			const glm::vec3 dt = near[j].target - near[i].target;
			const glm::vec3 dm = near[j].moving - near[i].moving;
			const float span = glm::length(dt);
			// Only movement along the connecting line counts: dt = (2, 0, 0) and dm = (0.5, 3, 0)
			// give 0.5. With the midpoint 4 A away, the weight is 1/4/16 = 1/64.
			const float rate = std::fabs(glm::dot(dm, dt)) / span;
			const glm::vec3 mid = (near[i].target + near[j].target) * 0.5f;
			const float toPoint = glm::length(mid - point);
			const float weight = 1.f / (span * span) / (toPoint * toPoint);
			// A pair on one spot or centred on the point says nothing about
			// its neighbours: it is left out rather than spoiling the sum.
			if (!std::isfinite(rate) || !std::isfinite(weight))
			{
				continue;
			}
			numerator += rate * weight;
			denominator += weight;
		}
	}

	const float score = numerator / denominator;
	return std::isfinite(score) ? score : 0.f;
}
