// One plain number of a data set: a B factor, a path value.
#ifndef KELVO_DATA_DATA_FLOAT_H
#define KELVO_DATA_DATA_FLOAT_H

#include "core/data/ValueKind.h"
#include "core/data/csv_text.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

struct DataFloat
{
	float value = 0;

	DataFloat() = default;
	DataFloat(float v) : value(v) {}

	operator float() const { return value; }
};

template <>
struct ValueKind<DataFloat>
{
	// The number of floats comparable() writes, so its out needs room for one.
	static constexpr int comparables = 1;

	static bool finite(const DataFloat &f) { return std::isfinite(f.value); }
	static DataFloat zero() { return DataFloat(); }

	static DataFloat plain(const DataFloat &v) { return v; }

	static DataFloat plus(const DataFloat &a, const DataFloat &b)
	{
		return DataFloat(a.value + b.value);
	}

	static DataFloat minus(const DataFloat &a, const DataFloat &b)
	{
		return DataFloat(a.value - b.value);
	}

	static DataFloat times(const DataFloat &a, float f)
	{
		return DataFloat(a.value * f);
	}

	// Division by zero is not caught: 1 / 0 gives infinity and 0 / 0 gives NaN, and finite()
	// rejects both.
	static DataFloat divided(const DataFloat &a, float f)
	{
		return DataFloat(a.value / f);
	}

	// Keeps the sign: a difference of -3 gives -3, not 3.
	static double spread(const DataFloat &d) { return d.value; }

	static void comparable(const DataFloat &d, float *out)
	{
		out[0] = d.value;
	}

	static std::string tableText(const DataFloat &f)
	{
		return general_text(f.value);
	}

	static std::string axisText(const DataFloat &f)
	{
		return fixed_text(f.value);
	}
};

// NaN rather than the default 0, so that finite() can tell a gap from a measured zero. It also
// carries through plus, minus, times and divided.
template <>
inline DataFloat missing_value<DataFloat>()
{
	return DataFloat(std::numeric_limits<float>::quiet_NaN());
}

#endif
