#ifndef KELVO_RESIDUE_ID_H
#define KELVO_RESIDUE_ID_H

#include <string>

/** Names a residue inside one structure by number and insertion code.
 *  Copied by value; key of residue maps and sets. */
struct ResidueId
{
	int num = 1;
	std::string insert;

	ResidueId() = default;
	ResidueId(int n, std::string ins = "") : num(n), insert(std::move(ins)) {}

	/** "12A" gives 12 and "A"; text without a leading number gives 0 and
	 *  the whole text as insertion code. */
	explicit ResidueId(const std::string &text);

	std::string as_string() const;

	/** A single blank and the empty code are the same insertion code. */
	bool operator==(const ResidueId &other) const
	{
		/* inline, as restraints compare residues by the hundred thousand
		 * and most have no insertion code */
		if (num != other.num)
		{
			return false;
		}
		if (insert.empty() && other.insert.empty())
		{
			return true;
		}
		return sameInsert(other);
	}
	bool operator!=(const ResidueId &other) const { return !(*this == other); }

	/** Strict order for maps: number, then insertion code byte-wise. Unlike
	 *  ==, it keeps " " and "" apart. */
	bool operator<(const ResidueId &other) const
	{
		if (num != other.num)
		{
			return num < other.num;
		}
		if (insert.empty() || other.insert.empty())
		{
			return insert.size() < other.insert.size();
		}
		return insertBefore(other);
	}

private:
	bool sameInsert(const ResidueId &other) const;
	bool insertBefore(const ResidueId &other) const;
};

#endif
