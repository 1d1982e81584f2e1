#ifndef KELVO_SEQUENCE_ALIGNMENT_H
#define KELVO_SEQUENCE_ALIGNMENT_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

/** Working record of one text being aligned: a status and a partner per
 *  position. Status 9 untried; 1 to 6 tried as a seed at that level without
 *  success; -1 in an accepted run; -2 paired as a mismatch inside a gap of
 *  equal length; -3 blank. Partner -1 means none. */
struct Alignment
{
	std::string text;
	std::vector<std::int8_t> status;
	std::vector<std::int64_t> partner;

	Alignment() = default;
	explicit Alignment(const std::string &t)
	: text(t), status(t.size(), 9), partner(t.size(), -1) {}

	long size() const { return (long)text.size(); }
};

/** Positions, in their own sequences, of the two residues one display
 *  column shows; -1 where that line shows a blank. */
struct IndexPair
{
	int first = -1;
	int second = -1;
};

/** The three display lines of an alignment and its columns. */
struct AlignmentLines
{
	std::string first;
	std::string match;
	std::string second;
	/** Per column: whether its two letters are paired, so that equal
	 *  letters there count as identical. Letters side by side in a gap of
	 *  uneven length are not. */
	std::vector<bool> paired;
	std::vector<IndexPair> columns;
};

/** Keeps the pass, of several, that leaves fewest letters unaligned over
 *  both texts (the first pass always counts). Seeds come from a generator
 *  owned by the call and seeded the same way every time. */
void compare_sequences_and_alignments(const std::string &a, const std::string &b,
                                      int &unaligned, int &lengthDifference,
                                      Alignment &bestA, Alignment &bestB,
                                      int passes);

/** Accepts runs of identical letters through random seeds, from runs of 7
 *  or more down to runs of 2. */
void loop_alignment(Alignment &A, Alignment &B, std::mt19937 &rng);

/** A random position eligible as a seed at the level, or -1. */
long choose_seed(const Alignment &A, unsigned long level, std::mt19937 &rng);

/** Accepts the longest run through the seed in the open stretch when it
 *  scores at least the level, returning its score; else marks the seed
 *  tried at this level and returns 0. */
int best_match(Alignment &A, Alignment &B, unsigned long seed, int level);

/** Marks blanks and pairs gaps of equal length between runs. */
void tidy_alignments(Alignment &A, Alignment &B);

/** Builds the display lines and columns of a tidied alignment. */
void print_alignments(const Alignment &A, const Alignment &B, AlignmentLines &out);
void print_gap_between_alignments(const Alignment &A, const Alignment &B,
                                  AlignmentLines &out, long &p);
void print_matched_region(const Alignment &A, const Alignment &B,
                          AlignmentLines &out, long &p);
void assign_indices(AlignmentLines &out);
void improve_aligned(AlignmentLines &out);

/** Letters of al after+1 ... before-1, then pad blanks. */
std::string write_gap(const Alignment &al, long after, long before, int pad);
/** Blanks, then count copies of "-" (minus) or "+". */
std::string write_codes(int spaces, int count, bool minus);

#endif
