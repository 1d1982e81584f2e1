/*
 * Parses a cell's text once, at construction, so that comparing cells later needs no parsing.
 */
#include "core/data/Value.h"
#include "core/data/c_numbers.h"

#include <cmath>

Value::Value(std::string t) : text(std::move(t))
{
	housekeeping();
}

Value::Value(const char *t) : Value(std::string(t ? t : ""))
{
}

Value::Value(float f) : Value(c_fixed(f, 6))
{
}

void Value::housekeeping()
{
	// "12 A" gives number 12 but isNumber false, because only 2 of its 4 characters are consumed.
	size_t consumed = 0;
	double d = c_strtod(text, &consumed);
	number = (consumed > 0) ? (float)d : 0.f;
	isNumber = (consumed == text.size());
}

bool operator==(const Value &left, const Value &right)
{
	if (left.isNumber)
	{
		return std::fabs(left.number - right.number) < 1e-6;
	}

	return left.text == right.text;
}

bool rows_equal(const KeyValues &left, const KeyValues &right)
{
	if (left.size() != right.size())
	{
		return false;
	}

	// Both maps iterate in key order, so equal key sets line up pair by pair.
	auto r = right.begin();
	for (auto l = left.begin(); l != left.end(); ++l, ++r)
	{
		if (l->first != r->first || !(l->second == r->second))
		{
			return false;
		}
	}
	return true;
}
