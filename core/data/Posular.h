// A position or displacement of one atom in ångström.
#ifndef KELVO_DATA_POSULAR_H
#define KELVO_DATA_POSULAR_H

#include "core/data/ValueKind.h"

#include <glm/glm.hpp>
#include <cmath>
#include <iosfwd>
#include <limits>
#include <string>

struct Posular : public glm::vec3
{
	Posular() : glm::vec3(0.f) {}
	Posular(float x, float y, float z) : glm::vec3(x, y, z) {}
	Posular(const glm::vec3 &v) : glm::vec3(v) {}

	// "x, y, z", each in the stream's default float form.
	std::string str() const;
};

std::ostream &operator<<(std::ostream &ss, const Posular &p);

template <>
struct ValueKind<Posular>
{
	static constexpr int comparables = 3;

	// The x component speaks for the whole position.
	static bool finite(const Posular &p) { return std::isfinite(p.x); }
	static Posular zero() { return Posular(); }

	static Posular plain(const Posular &v) { return v; }

	static Posular plus(const Posular &a, const Posular &b)
	{
		return Posular(glm::vec3(a) + glm::vec3(b));
	}

	static Posular minus(const Posular &a, const Posular &b)
	{
		return Posular(glm::vec3(a) - glm::vec3(b));
	}

	static Posular times(const Posular &a, float f)
	{
		return Posular(glm::vec3(a) * f);
	}

	static Posular divided(const Posular &a, float f)
	{
		return Posular(glm::vec3(a) / f);
	}

	static double spread(const Posular &d)
	{
		return std::sqrt((double)d.x * d.x + (double)d.y * d.y
		                 + (double)d.z * d.z);
	}

	static void comparable(const Posular &d, float *out)
	{
		out[0] = d.x;
		out[1] = d.y;
		out[2] = d.z;
	}

	// "(vec3(x, y, z))" with six decimals; the commas make it a quoted
	// field when written to CSV.
	static std::string tableText(const Posular &p);

	static std::string axisText(const Posular &p) { return p.str(); }
};

template <>
inline Posular missing_value<Posular>()
{
	float nan = std::numeric_limits<float>::quiet_NaN();
	return Posular(nan, nan, nan);
}

#endif
