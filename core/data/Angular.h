// One torsion angle in degrees. The flag marks an angle taken for a
// torsion reference that names a single atom; tables never keep it.
#ifndef KELVO_DATA_ANGULAR_H
#define KELVO_DATA_ANGULAR_H

#include "core/data/ValueKind.h"
#include "core/data/csv_text.h"

#include <cmath>
#include <limits>
#include <string>

struct Angular
{
	float value = 0;
	bool single = false;

	Angular() = default;
	Angular(float v) : value(v) {}

	operator float() const { return value; }
};

template <>
struct ValueKind<Angular>
{
	static constexpr int comparables = 2;

	static bool finite(const Angular &a) { return std::isfinite(a.value); }
	static Angular zero() { return Angular(); }

	// The value as tables keep it: the single-atom flag cleared.
	static Angular plain(const Angular &a) { return Angular(a.value); }

	static Angular plus(const Angular &a, const Angular &b)
	{
		return Angular(a.value + b.value);
	}

	static Angular minus(const Angular &a, const Angular &b)
	{
		return Angular(a.value - b.value);
	}

	static Angular times(const Angular &a, float f)
	{
		return Angular(a.value * f);
	}

	static Angular divided(const Angular &a, float f)
	{
		return Angular(a.value / f);
	}

	static double spread(const Angular &d) { return d.value; }

	// cos(d - 90) and sin(d - 90)·cos(d - 90), the product taken of the
	// two floats.
	static void comparable(const Angular &d, float *out)
	{
		float shifted = d.value - 90.f;
		double radians = shifted * M_PI / 180.;
		float c = (float)std::cos(radians);
		float s = (float)std::sin(radians);
		out[0] = c;
		out[1] = s * c;
	}

	static std::string tableText(const Angular &a)
	{
		return fixed_text(a.value);
	}

	static void appendTableText(std::string &line, const Angular &a)
	{
		fixed_append(line, a.value);
	}

	static std::string axisText(const Angular &a)
	{
		return fixed_text(a.value);
	}
};

template <>
inline Angular missing_value<Angular>()
{
	return Angular(std::numeric_limits<float>::quiet_NaN());
}

#endif
