/*
 * Places ideal points around an atom centre by rotating a fixed set of directions onto the known
 * neighbours and scaling it to the wanted length.
 */
#include "protons/align.h"

#include "core/utils/Superpose.h"

namespace hnet
{

namespace
{
std::vector<glm::vec3> template_for(int code)
{
	switch (code)
	{
	case 2: return {{1, 0, 0}, {-1, 0, 0}};
	case 3: return {{1, 0, 0}, {-0.5, 0.866, 0}, {-0.5, -0.866, 0}};
	case 4: return {{1, -1, 1}, {-1, -1, -1}, {-1, 1, 1}, {1, 1, -1}};
	case 14:
		return {{2, -2, 0}, {1, -1, 1}, {-1, -1, -1}, {-1, 1, 1},
		        {1, 1, -1}};
	default: return {};
	}
}
}

std::vector<glm::vec3> align(int code, glm::vec3 const &centre,
                             std::vector<glm::vec3> const &neighbours,
                             float length)
{
	std::vector<glm::vec3> dirs = template_for(code);
	if (dirs.empty())
	{
		return {};
	}
	for (glm::vec3 &dir : dirs)
	{
		dir = glm::normalize(dir);
	}

	Superpose pose;
	glm::vec3 origin(0.f), origin2(0.f);
	pose.addPositionPair(origin, origin2);
	// Pairs go by index, so the order of the neighbours decides which direction each one claims,
	// and surplus neighbours are ignored. None may coincide with the centre, as a zero vector has
	// no direction.
	for (size_t i = 0; i < neighbours.size() && i < dirs.size(); i++)
	{
		glm::vec3 target = glm::normalize(neighbours[i] - centre);
		glm::vec3 mobile = dirs[i];
		pose.addPositionPair(target, mobile);
	}
	pose.superpose();
	// Only the rotation is kept; the centre supplies the shift.
	glm::mat3 rotation(pose.transformation);

	std::vector<glm::vec3> points;
	// Every direction yields a point, matched ones included: code 4 with two neighbours gives four
	// points, the first two towards those neighbours.
	for (const glm::vec3 &dir : dirs)
	{
		points.push_back(centre + length * (rotation * dir));
	}
	return points;
}

}
