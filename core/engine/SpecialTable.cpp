#include "core/engine/SpecialTable.h"

#include <cmath>

void SpecialTable::toAmpOffset(float t1, float t2, float *amp,
                               float *off) const
{
	glm::vec2 e = cosPoint - centre;
	glm::vec2 g = sinPoint - centre;
	float d = e.x * g.y - e.y * g.x;
	float dx = t1 - centre.x;
	float dy = t2 - centre.y;
	float alpha = (dx * g.y - dy * g.x) / d;
	float beta = (dy * e.x - dx * e.y) / d;

	*amp = sqrtf((sinScale * beta) * (sinScale * beta) +
	             (cosScale * alpha) * (cosScale * alpha));

	/* The phase is taken from the scaled components, so that toTorsions,
	 * which builds them as amp cos / cosScale and amp sin / sinScale, is
	 * its exact inverse. */
	float c = alpha * cosScale;
	float s = beta * sinScale;
	float n = sqrtf(c * c + s * s);
	double phi = atan2(-s / n, c / n);
	float w = 0;
	if (phi > 0)
	{
		w = (float)(2 * M_PI - phi);
		w = (float)(w / (2 * M_PI));
	}
	else
	{
		w = (float)(-phi / (2 * M_PI));
	}

	float o = (w - phase) * 0.5f;
	if (std::isnan(o))
	{
		o = 0;
	}
	*off = o;
}

void SpecialTable::toTorsions(float *t1, float *t2, float amp,
                              float off) const
{
	float turns = 2 * off + phase;
	float theta = (float)(2 * M_PI * turns);
	float alpha = amp * cosf(theta) / cosScale;
	float beta = amp * sinf(theta) / sinScale;
	glm::vec2 t = centre + alpha * (cosPoint - centre) +
	              beta * (sinPoint - centre);
	*t1 = t.x;
	*t2 = t.y;
}
