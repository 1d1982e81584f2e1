#ifndef KELVO_SEQUENCE_COMPARISON_H
#define KELVO_SEQUENCE_COMPARISON_H

#include "core/entities/IndexedSequence.h"
#include "core/entities/sequence_alignment.h"

#include <string>
#include <vector>

class Sequence;

/** The alignment of two sequences' one-letter texts, kept as three display
 *  lines (first text, match line, second text) and the columns' residue
 *  positions. Runs of identical letters are accepted through random seeds
 *  (a generator of the comparison's own, seeded the same way every time),
 *  so equal inputs give equal alignments on any thread. Both sequences must
 *  outlive the comparison. */
class SequenceComparison : public IndexedSequence
{
public:
	SequenceComparison(Sequence *first, Sequence *second);
	~SequenceComparison() override = default;

	/** Identical columns over the second text's letters; NaN for 0/0. */
	float match() const;
	/** Appends each run of mismatches (K12R, GA40SV) and prints them. */
	void calculateMutations();
	const std::vector<std::string> &mutations() const { return _mutations; }

	const std::string &firstLine() const { return _lines.first; }
	const std::string &matchLine() const { return _lines.match; }
	const std::string &secondLine() const { return _lines.second; }
	const std::vector<IndexPair> &columns() const { return _lines.columns; }

	size_t rowCount() override { return 3; }
	size_t entryCount() override { return _lines.match.size(); }
	Residue *residue(int row, int index) override;
	bool hasResidue(int row, int index) override;
	std::string displayString(int row, int index) override;

private:
	Sequence *_first;
	Sequence *_second;
	AlignmentLines _lines;
	std::vector<std::string> _mutations;
};

#endif
