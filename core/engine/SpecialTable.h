#ifndef KELVO_SPECIAL_TABLE_H
#define KELVO_SPECIAL_TABLE_H

#include <glm/glm.hpp>

/** Converts a ring's two controlling torsions (degrees) to the amplitude
 *  and turn offset of its curve and back. */
struct SpecialTable
{
	glm::vec2 centre = glm::vec2(-71.4f, 0.0f);
	glm::vec2 cosPoint = glm::vec2(-85.44f, 21.29f);
	glm::vec2 sinPoint = glm::vec2(-103.4f, -22.44f);
	float cosScale = 0.771f;
	float sinScale = 0.7925f;
	float phase = -0.1082f;

	void toAmpOffset(float t1, float t2, float *amp, float *off) const;
	void toTorsions(float *t1, float *t2, float amp, float off) const;
};

#endif
