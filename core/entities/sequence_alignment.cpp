#include "core/entities/sequence_alignment.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace
{
// Every comparison draws its seeds from the same starting point, so equal
// texts give equal alignments on any thread.
const std::mt19937::result_type alignment_seed = 5489u;

bool eligible(std::int8_t status, unsigned long level)
{
	return status == 9 || (long)status > (long)level;
}

bool aligned_or_blank(std::int8_t status)
{
	return status == -1 || status == -3;
}
}

namespace
{
// Equal texts give equal alignments, and a folder of models compares the
// same chains with the same masters over and over: the last few hundred
// results are kept. Any thread; guarded by its mutex.
struct AlignmentMemo
{
	typedef std::tuple<std::string, std::string, int> Key;
	struct Result
	{
		int unaligned = 0;
		Alignment A, B;
	};

	std::mutex mutex;
	std::map<Key, Result> results;
	static constexpr size_t most = 256;

	bool find(const Key &key, Result &out)
	{
		std::lock_guard<std::mutex> lock(mutex);
		auto it = results.find(key);
		if (it == results.end())
		{
			return false;
		}
		out = it->second;
		return true;
	}

	void keep(Key key, Result result)
	{
		std::lock_guard<std::mutex> lock(mutex);
		if (results.size() >= most)
		{
			results.clear();
		}
		results.emplace(std::move(key), std::move(result));
	}
};

AlignmentMemo &alignment_memo()
{
	static AlignmentMemo *memo = new AlignmentMemo();
	return *memo;
}

void align_afresh(const std::string &a, const std::string &b, int &unaligned,
                  Alignment &bestA, Alignment &bestB, int passes);
}

void compare_sequences_and_alignments(const std::string &a, const std::string &b,
                                      int &unaligned, int &lengthDifference,
                                      Alignment &bestA, Alignment &bestB,
                                      int passes)
{
	lengthDifference = (int)std::abs((long)a.size() - (long)b.size());
	if (passes <= 0)
	{
		/* nothing to remember: the outputs are left as they were */
		align_afresh(a, b, unaligned, bestA, bestB, passes);
		return;
	}
	AlignmentMemo::Key key(a, b, passes);
	AlignmentMemo::Result known;
	if (alignment_memo().find(key, known))
	{
		unaligned = known.unaligned;
		bestA = std::move(known.A);
		bestB = std::move(known.B);
		return;
	}

	align_afresh(a, b, unaligned, bestA, bestB, passes);
	known.unaligned = unaligned;
	known.A = bestA;
	known.B = bestB;
	alignment_memo().keep(std::move(key), std::move(known));
}

namespace
{
void align_afresh(const std::string &a, const std::string &b, int &unaligned,
                  Alignment &bestA, Alignment &bestB, int passes)
{
	std::mt19937 rng(alignment_seed);
	// Not "the first text's length + 1": a second text much longer than the
	// first would then never beat it and stay unaligned.
	long best = LONG_MAX;

	for (int pass = 0; pass < passes; pass++)
	{
		Alignment A(a), B(b);
		loop_alignment(A, B, rng);

		long count = 0;
		for (std::int8_t s : A.status)
		{
			count += (s != -1) ? 1 : 0;
		}
		for (std::int8_t s : B.status)
		{
			count += (s != -1) ? 1 : 0;
		}

		if (count < best)
		{
			bestA = std::move(A);
			bestB = std::move(B);
			best = count;
		}
	}

	unaligned = (best == LONG_MAX) ? (int)(a.size() + b.size()) : (int)best;
}
}

void loop_alignment(Alignment &A, Alignment &B, std::mt19937 &rng)
{
	// The positions eligible at the level, in order, kept as seeds are
	// tried: the same draw picks the same seed as choose_seed would,
	// without a count over the whole text for every draw.
	std::vector<long> seeds;
	seeds.reserve(A.status.size());
	for (int level = 6; level >= 1; level--)
	{
		seeds.clear();
		for (long i = 0; i < A.size(); i++)
		{
			if (eligible(A.status[i], level))
			{
				seeds.push_back(i);
			}
		}

		while (true)
		{
			if (seeds.empty())
			{
				return;
			}
			const long n = (long)seeds.size();
			const long r = (long)(rng() % (unsigned long)n);
			const long seed = seeds[r];
			if (best_match(A, B, seed, level) != 0)
			{
				/* the accepted run is aligned, the seed with it */
				seeds.erase(std::remove_if(seeds.begin(), seeds.end(),
				                           [&A](long i)
				                           { return A.status[i] == -1; }),
				            seeds.end());
				continue;
			}

			/* tried at this level, so no longer eligible */
			seeds.erase(seeds.begin() + r);
			if (seeds.empty())
			{
				break;
			}
		}
	}
}

long choose_seed(const Alignment &A, unsigned long level, std::mt19937 &rng)
{
	long n = 0;
	for (std::int8_t s : A.status)
	{
		n += eligible(s, level) ? 1 : 0;
	}
	if (n == 0)
	{
		return -1;
	}

	long r = (long)(rng() % (unsigned long)n);
	for (long i = 0; i < A.size(); i++)
	{
		if (eligible(A.status[i], level) && r-- == 0)
		{
			return i;
		}
	}
	return -1;
}

int best_match(Alignment &A, Alignment &B, unsigned long useed, int level)
{
	const long seed = (long)useed;
	const long lenA = A.size(), lenB = B.size();

	// 1. The open stretch around the seed, between the runs beside it.
	long highA = lenA, highB = lenB;
	for (long i = seed; i < lenA; i++)
	{
		if (A.partner[i] >= 0)
		{
			highA = i;
			highB = A.partner[i];
			break;
		}
	}
	long lowA = 0, lowB = 0;
	for (long i = seed; i >= 0; i--)
	{
		if (A.partner[i] >= 0)
		{
			lowA = i + 1;
			lowB = A.partner[i];
			break;
		}
	}

	// 2.
	const double fracA = (double)(seed - lowA) / (double)(highA - lowA);

	// 3. The longest run through the seed; the nearest in relative place on
	// a tie.
	int bestScore = -2;
	long bestStartA = 0, bestStartB = 0, bestLength = 0;
	double bestDistance = 0;
	const char letter = A.text[seed];

	for (long pos = lowB; pos < highB; pos++)
	{
		if (B.text[pos] != letter)
		{
			continue;
		}

		long startA = 0, startB = 0;
		for (long i = 0;; i++)
		{
			long x = seed - i, y = pos - i;
			if (A.status[x] == -1 || B.status[y] == -1)
			{
				startA = x + 1;
				startB = y + 1;
				break;
			}
			if (x <= 0 || y <= 0 || A.text[x - 1] != B.text[y - 1])
			{
				startA = x;
				startB = y;
				break;
			}
		}

		long j = 0;
		while (pos + j < lenB && seed + j < lenA)
		{
			if (A.text[seed + j] != B.text[pos + j] ||
			    A.status[seed + j] == -1 || B.status[pos + j] == -1)
			{
				break;
			}
			j++;
		}

		long length = seed + j - startA;
		int score = (int)length - 1;
		double fracB = (double)(pos - lowB) / (double)(highB - lowB);
		double distance = std::fabs(fracB - fracA);

		if (score > bestScore || (score == bestScore && distance < bestDistance))
		{
			bestScore = score;
			bestStartA = startA;
			bestStartB = startB;
			bestLength = length;
			bestDistance = distance;
		}
	}

	// 4.
	if (bestScore < level)
	{
		A.status[seed] = (std::int8_t)level;
		return 0;
	}

	// 5.
	for (long k = 0; k < bestLength; k++)
	{
		A.status[bestStartA + k] = -1;
		A.partner[bestStartA + k] = bestStartB + k;
		B.status[bestStartB + k] = -1;
		B.partner[bestStartB + k] = bestStartA + k;
	}
	return bestScore;
}

void tidy_alignments(Alignment &A, Alignment &B)
{
	for (Alignment *al : {&A, &B})
	{
		for (long i = 0; i < al->size(); i++)
		{
			if (al->text[i] == ' ')
			{
				al->status[i] = -3;
			}
		}
	}

	long i = 0;
	while (i < A.size() && A.status[i] != -1)
	{
		i++;
	}
	if (i == A.size())
	{
		return;
	}

	for (; i < A.size(); i++)
	{
		if (A.status[i] == -1)
		{
			continue;
		}

		const std::int64_t p = (i > 0) ? A.partner[i - 1] : -1;
		if (A.status[i] == -3)
		{
			if (p != -1)
			{
				A.partner[i] = p + 1;
			}
			continue;
		}

		const long k = p + 1;
		if (p == -1 || k >= B.size())
		{
			continue;
		}
		if (B.status[k] == -3)
		{
			A.status[i] = -3;
			A.partner[i] = k;
			continue;
		}

		long x = i, y = k;
		while (x < A.size() && y < B.size())
		{
			if (aligned_or_blank(A.status[x]))
			{
				if (aligned_or_blank(B.status[y]))
				{
					// Gaps of the same length: pair them letter by letter.
					for (long xx = i; xx < x; xx++)
					{
						A.partner[xx] = A.partner[xx - 1] + 1;
						if (A.status[xx] != -3)
						{
							A.status[xx] = -2;
						}
					}
					for (long yy = k; yy < k + (x - i); yy++)
					{
						B.partner[yy] = B.partner[yy - 1] + 1;
						if (B.status[yy] != -3)
						{
							B.status[yy] = -2;
						}
					}
				}
				break;
			}
			if (aligned_or_blank(B.status[y]))
			{
				break;
			}
			x++;
			y++;
		}
		i = x;
	}
}

std::string write_gap(const Alignment &al, long after, long before, int pad)
{
	std::string out;
	for (long i = after + 1; i < before; i++)
	{
		out += al.text[i];
	}
	out.append(pad, ' ');
	return out;
}

std::string write_codes(int spaces, int count, bool minus)
{
	return std::string(spaces, ' ') + std::string(count, minus ? '-' : '+');
}

namespace
{
void emit_column(const Alignment &A, const Alignment &B, AlignmentLines &out,
                 long x)
{
	out.first += A.text[x];
	const std::int64_t q = A.partner[x];
	if (q >= 0)
	{
		out.second += B.text[q];
		out.match += '.';
	}
	else
	{
		out.second += ' ';
		out.match += ' ';
	}
	out.paired.push_back(q >= 0);
}
}

void print_gap_between_alignments(const Alignment &A, const Alignment &B,
                                  AlignmentLines &out, long &p)
{
	const long a = p;
	if (a + 1 >= A.size())
	{
		p = a + 1;
		return;
	}

	long gapA = 0;
	while (a + 1 + gapA < A.size() && A.partner[a + 1 + gapA] < 0)
	{
		gapA++;
	}
	const long d = a + 1 + gapA;
	p = d;

	const long endB = (d < A.size()) ? (long)A.partner[d] : B.size();
	const long startB = (a >= 0) ? (long)A.partner[a] + 1 : 0;
	const long gapB = std::max(0L, endB - startB);
	const long width = std::max(gapA, gapB);
	if (width <= 0)
	{
		return;
	}

	const int padA = (int)(width - gapA), padB = (int)(width - gapB);
	const int marks = std::max(padA, padB);
	out.first += write_gap(A, a, d, padA);
	out.second += write_gap(B, startB - 1, endB, padB);
	out.match += write_codes((int)width - marks, marks, padA > padB);
	// Letters of a gap are paired only when both sides are equally long.
	out.paired.insert(out.paired.end(), width, gapA == gapB);
}

void print_matched_region(const Alignment &A, const Alignment &B,
                          AlignmentLines &out, long &p)
{
	while (p + 1 < A.size() && A.partner[p + 1] == A.partner[p] + 1)
	{
		emit_column(A, B, out, p);
		p++;
	}
	emit_column(A, B, out, p);
	// An unpaired last letter is left to the gap step, which also shows the
	// letters of the second text that follow the last run.
}

void print_alignments(const Alignment &A, const Alignment &B, AlignmentLines &out)
{
	out = AlignmentLines();

	long p = -1;
	while (true)
	{
		print_gap_between_alignments(A, B, out, p);
		if (p >= A.size())
		{
			break;
		}
		print_matched_region(A, B, out, p);
		if (p >= A.size())
		{
			break;
		}
	}

	// Trailing letters of the second text after the last paired position.
	long q = A.size() > 0 ? (long)A.partner[A.size() - 1] : -1;
	long from = (A.size() == 0) ? 0 : (q >= 0 ? q + 1 : B.size());
	for (long i = from; i < B.size(); i++)
	{
		out.first += ' ';
		out.second += B.text[i];
		out.match += '-';
		out.paired.push_back(false);
	}

	assign_indices(out);
	improve_aligned(out);
}

void assign_indices(AlignmentLines &out)
{
	out.columns.clear();
	int countFirst = 0, countSecond = 0;
	for (size_t c = 0; c < out.first.size(); c++)
	{
		IndexPair pair;
		if (out.first[c] != ' ')
		{
			pair.first = countFirst++;
		}
		if (out.second[c] != ' ')
		{
			pair.second = countSecond++;
		}
		out.columns.push_back(pair);
	}
}

void improve_aligned(AlignmentLines &out)
{
	for (size_t c = 0; c < out.match.size(); c++)
	{
		if (out.first[c] == out.second[c] && out.paired[c])
		{
			out.match[c] = '.';
		}
		else if (out.match[c] == '.')
		{
			out.match[c] = ' ';
		}
	}
}
