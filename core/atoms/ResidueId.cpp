/*
 * Converts residue ids to and from text and settles the insertion code comparisons that the inline
 * operators leave over.
 */
#include "core/atoms/ResidueId.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

ResidueId::ResidueId(const std::string &text)
{
	const char *start = text.c_str();
	char *end = nullptr;
	// Parsing stops at the first character that is no digit, so "-5B" gives -5 and leaves "B".
	long value = strtol(start, &end, 10);
	num = (int)value;
	insert = std::string(end);
}

std::string ResidueId::as_string() const
{
	std::string out = std::to_string(num);
	if (insert != " ")
	{
		out += insert;
	}
	return out;
}

bool ResidueId::sameInsert(const ResidueId &other) const
{
	if (insert == other.insert)
	{
		return true;
	}
	bool blankPair = (insert.empty() && other.insert == " ") ||
	                 (insert == " " && other.insert.empty());
	return blankPair;
}

bool ResidueId::insertBefore(const ResidueId &other) const
{
	size_t common = std::min(insert.size(), other.insert.size());
	int cmp = memcmp(insert.data(), other.insert.data(), common);
	if (cmp != 0)
	{
		return cmp < 0;
	}
	// With the shared bytes equal the shorter code comes first: "A" before "AB".
	return insert.size() < other.insert.size();
}
