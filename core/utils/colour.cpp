/*
 * Converts colours through the caller's three variables, which carry the input and are overwritten
 * with the result.
 */
#include "core/utils/colour.h"

#include <algorithm>
#include <cmath>

void hsv_to_rgb(float &h, float &s, float &v)
{
	if (h > 360 || h < 0 || s > 100 || s < 0 || v > 100 || v < 0)
	{
		return;
	}

	// For h = 30 and s = v = 100, c is 1, x is 0.5 and m is 0; truncation then gives 1, 127/255
	// and 0.
	float c = (s / 100) * (v / 100);
	float x = c * (1 - fabs(fmod(h / 60, 2) - 1));
	float m = v / 100 - c;

	float r, g, b;
	if (h < 60)
	{
		r = c; g = x; b = 0;
	}
	else if (h < 120)
	{
		r = x; g = c; b = 0;
	}
	else if (h < 180)
	{
		r = 0; g = c; b = x;
	}
	else if (h < 240)
	{
		r = 0; g = x; b = c;
	}
	else if (h < 300)
	{
		r = x; g = 0; b = c;
	}
	else
	{
		r = c; g = 0; b = x;
	}

	h = (int)((r + m) * 255) / 255.f;
	s = (int)((g + m) * 255) / 255.f;
	v = (int)((b + m) * 255) / 255.f;
}

void rgb_to_hsv(float &r, float &g, float &b)
{
	float max = std::max(r, std::max(g, b));
	float min = std::min(r, std::min(g, b));
	float d = max - min;

	if (d < 0.00001)
	{
		r = 0;
		g = 0;
		return;
	}

	if (max > 0)
	{
		float sat = d / max;
		float hue;
		if (r >= max)
		{
			hue = 60 * (g - b) / d;
		}
		else if (g >= max)
		{
			hue = 60 * ((b - r) / d + 2);
		}
		else
		{
			hue = 60 * ((r - g) / d + 4);
		}

		// Happens when red leads and blue exceeds green: (1, 0, 0.5) gives -30, hence 330.
		if (hue < 0)
		{
			hue += 360;
		}

		r = hue;
		g = sat;
		b = max;
		return;
	}

	g = 0;
	r = NAN;
}
