/*
 * Describes a display rule, matches it against objects and scales their numbers for display.
 * Matching and scaling both read an object's row from the table source() picks, then look up the
 * header in it. setVals fixes the min and max that valuesForObjects later divides by, so it has to
 * run first if the scale is to follow the data.
 */
#include "core/data/Rule.h"
#include "core/data/HasMetadata.h"
#include "core/data/ObjectData.h"
#include "core/data/c_numbers.h"
#include "core/utils/edition.h"

#include <cmath>
#include <limits>

std::string Rule::desc() const
{
	switch (type)
	{
		case LineSeries: return "Line series on " + exactDesc();
		case ChangeIcon: return "Change icon if " + exactDesc();
		case VaryColour: return "Vary colour on " + exactDesc();
	}
	return exactDesc();
}

std::string Rule::exactDesc() const
{
	switch (type)
	{
		case LineSeries:
		return header;

		case VaryColour:
		return header + " from " + c_fixed(min, 1) + " to " + c_fixed(max, 1);

		default:
		break;
	}

	return assigned ? header : header + " = " + headervalue;
}

void Rule::setVals(const std::vector<float> &values)
{
	if (&values != &vals)
	{
		vals = values;
	}

	// The limits start reversed so that the first ordinary number replaces both. NaN fails both
	// comparisons and drops out: 3, NaN, 5 give 3 and 5.
	min = std::numeric_limits<float>::max();
	max = -std::numeric_limits<float>::max();
	for (float v : vals)
	{
		if (v < min)
		{
			min = v;
		}
		if (v > max)
		{
			max = v;
		}
	}
}

Metadata *Rule::source() const
{
	return earlier_edition() ? nullptr : metadata;
}

bool Rule::appliesToObject(const HasMetadata *object) const
{
	KeyValues row = object->metadata(source());
	auto it = row.find(header);
	if (it == row.end())
	{
		return false;
	}

	return assigned || it->second.text == headervalue;
}

std::vector<float> Rule::valuesForObjects(const ObjectData &data) const
{
	std::vector<float> result;
	const float nan = std::numeric_limits<float>::quiet_NaN();

	for (const HasMetadata *object : data.objects())
	{
		KeyValues row = object->metadata(source());
		auto it = row.find(header);
		if (it == row.end() || !it->second.isNumber)
		{
			result.push_back(nan);
			continue;
		}

		float number = it->second.number;
		// Equal limits would divide by zero below.
		if (min == max)
		{
			result.push_back(std::isfinite(number) ? 0.5f : nan);
			continue;
		}
		// Nothing is clamped: with limits 4 and 6, 5 gives 0.5 and 7 gives 1.5.
		result.push_back((number - min) / (max - min));
	}
	return result;
}

namespace
{
bool same_floats(const std::vector<float> &a, const std::vector<float> &b)
{
	if (a.size() != b.size())
	{
		return false;
	}

	for (size_t i = 0; i < a.size(); i++)
	{
		// NaN never equals itself, so without the second test a rule holding one would not equal
		// its own copy.
		if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i]))))
		{
			return false;
		}
	}
	return true;
}
}

bool operator==(const Rule &a, const Rule &b)
{
	return a.type == b.type && a.scheme == b.scheme && a.label == b.label
	       && a.min == b.min && a.max == b.max && a.assigned == b.assigned
	       && same_floats(a.vals, b.vals) && a.header == b.header
	       && a.headervalue == b.headervalue && a.metadata == b.metadata
	       && a.point_type == b.point_type;
}
