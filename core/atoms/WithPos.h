#ifndef KELVO_WITH_POS_H
#define KELVO_WITH_POS_H

#include <glm/glm.hpp>
#include <vector>

/** Calculated positions of one atom as the engine hands them over. */
struct WithPos
{
	std::vector<glm::vec3> samples;
	glm::vec3 ave = glm::vec3(0.f);
	glm::vec3 target = glm::vec3(0.f);
	float colour = 0;
};

#endif
