/*
 * Aligns the one-letter texts of two sequences and answers questions about the result column by
 * column. The constructor does all the aligning and leaves parallel display lines plus, for each
 * column, an index into either sequence; the other methods read only these. Residues are fetched
 * through the indices at each call, so the sequences must keep their order after construction.
 */
#include "core/entities/SequenceComparison.h"
#include "core/entities/Sequence.h"
#include "core/utils/Line.h"

#include <cmath>
#include <iostream>

SequenceComparison::SequenceComparison(Sequence *first, Sequence *second)
: _first(first), _second(second)
{
	const std::string a = first->str();
	const std::string b = second->str();

	Alignment A, B;
	int unaligned = 0, lengthDifference = 0;
	compare_sequences_and_alignments(a, b, unaligned, lengthDifference, A, B, 10);
	tidy_alignments(A, B);
	print_alignments(A, B, _lines);
}

// Gaps in the second text are not counted, so a short chain lying wholly inside a longer first
// text can still reach 1; 8 identical columns over 10 letters give 0.8.
float SequenceComparison::match() const
{
	size_t identical = 0, letters = 0;
	for (size_t i = 0; i < _lines.match.size(); i++)
	{
		identical += (_lines.match[i] == '.') ? 1 : 0;
		letters += (_lines.second[i] != ' ') ? 1 : 0;
	}
	return (float)identical / (float)letters;
}

bool SequenceComparison::hasResidue(int row, int i)
{
	if (i < 0 || i >= (int)_lines.columns.size())
	{
		return false;
	}
	if (row == 0)
	{
		// A negative index marks a column where this sequence has no residue.
		return _lines.columns[i].first >= 0;
	}
	if (row == 2)
	{
		return _lines.columns[i].second >= 0;
	}
	return false;
}

Residue *SequenceComparison::residue(int row, int i)
{
	if (!hasResidue(row, i))
	{
		return nullptr;
	}
	if (row == 0)
	{
		return _first->residue(0, _lines.columns[i].first);
	}
	return _second->residue(0, _lines.columns[i].second);
}

std::string SequenceComparison::displayString(int row, int i)
{
	if (i < 0 || i >= (int)_lines.match.size())
	{
		return "";
	}
	switch (row)
	{
		case 0: return std::string(1, _lines.first[i]);
		case 1: return std::string(1, _lines.match[i]);
		case 2: return std::string(1, _lines.second[i]);
		default: return "";
	}
}

void SequenceComparison::calculateMutations()
{
	const std::string &top = _lines.first, &mid = _lines.match;
	const std::string &bottom = _lines.second;
	Line line;

	for (size_t i = 0; i < mid.size(); i++)
	{
		if (mid[i] != ' ')
		{
			continue;
		}

		size_t j = i;
		while (j < mid.size() && j < top.size() && j < bottom.size() &&
		       mid[j] == ' ')
		{
			j++;
		}
		// An X on either line cuts the run just before it; an X in the first column leaves the run
		// empty, and it is skipped below.
		for (size_t k = i; k < j; k++)
		{
			if (top[k] == 'X' || bottom[k] == 'X')
			{
				j = k;
				break;
			}
		}

		// A run that reaches the end of a line is no mutation.
		Residue *res = residue(0, (int)i);
		if (j == i || j >= top.size() || j >= bottom.size() || res == nullptr)
		{
			continue;
		}

		std::string text = top.substr(i, j - i) + res->id().as_string() +
		                   bottom.substr(i, j - i);
		line << text << " ";
		_mutations.push_back(text);
		// Column j is no mismatch or holds an X, so the loop's own increment can pass over it.
		i = j;
	}

	line << " - total " << _mutations.size() << " mutations.";
}
