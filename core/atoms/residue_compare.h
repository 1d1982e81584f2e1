#ifndef KELVO_RESIDUE_COMPARE_H
#define KELVO_RESIDUE_COMPARE_H

#include "core/atoms/ResidueId.h"

#include <string>

/* Compares for the knotting loops, where nearly every name and insertion
 * code is a single character: those are settled without a call to memcmp.
 * Each gives the same answer as the operator it stands for. */

/** Same as a == b. */
inline bool same_text(const std::string &a, const std::string &b)
{
	if (a.size() != b.size())
	{
		return false;
	}
	if (a.size() == 1)
	{
		return a[0] == b[0];
	}
	return a == b;
}

/** Same as a == b, blank and empty insertion codes alike. */
inline bool same_residue(const ResidueId &a, const ResidueId &b)
{
	if (a.num != b.num)
	{
		return false;
	}
	if (a.insert.size() == 1 && b.insert.size() == 1)
	{
		return a.insert[0] == b.insert[0];
	}
	return a == b;
}

/** Same as a < b. */
inline bool residue_before(const ResidueId &a, const ResidueId &b)
{
	if (a.num != b.num)
	{
		return a.num < b.num;
	}
	if (a.insert.size() == 1 && b.insert.size() == 1)
	{
		return (unsigned char)a.insert[0] < (unsigned char)b.insert[0];
	}
	return a < b;
}

/** Same as !(a < b) && !(b < a). */
inline bool same_residue_key(const ResidueId &a, const ResidueId &b)
{
	return a.num == b.num && same_text(a.insert, b.insert);
}

#endif
