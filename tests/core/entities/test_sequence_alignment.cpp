#include "core/entities/Sequence.h"
#include "core/entities/SequenceComparison.h"
#include "core/entities/sequence_alignment.h"
#include "entities_fixtures.h"

#include <gtest/gtest.h>

#include <gemmi/seqalign.hpp>

#include <cmath>
#include <fstream>
#include <thread>

namespace
{
struct Compared
{
	Sequence first, second;
	SequenceComparison cmp;

	Compared(const std::string &a, const std::string &b)
	: first(a, 0), second(b, 0), cmp(&first, &second) {}
};

// Every letter of the first text stands in an identical column beside the
// letter at the same place of `second` from `offset` on.
void expect_aligned_whole(SequenceComparison &cmp, size_t count, int offset)
{
	size_t found = 0;
	for (size_t i = 0; i < cmp.entryCount(); i++)
	{
		const IndexPair &col = cmp.columns()[i];
		if (col.first < 0)
		{
			continue;
		}
		EXPECT_EQ(col.second, col.first + offset) << "column " << i;
		EXPECT_EQ(cmp.displayString(1, (int)i), ".") << "column " << i;
		found++;
	}
	EXPECT_EQ(found, count);
}

// gemmi's global alignment of the same texts: identical pairs over the
// second text's length.
double gemmi_identity(const std::string &a, const std::string &b)
{
	std::vector<std::string> query, target;
	for (char c : a) query.push_back(std::string(1, c));
	for (char c : b) target.push_back(std::string(1, c));
	gemmi::AlignmentResult r = gemmi::align_string_sequences(query, target, {},
	                                                        gemmi::AlignmentScoring());
	return r.calculate_identity(2) / 100.;
}

std::string seqres(const std::string &file, const std::string &chain)
{
	// SEQRES three-letter codes of the chain, as the depositors gave them.
	std::ifstream in(data_file(file));
	std::string line, text;
	while (std::getline(in, line))
	{
		if (line.compare(0, 6, "SEQRES") != 0 || line.substr(11, 1) != chain)
		{
			continue;
		}
		for (size_t col = 19; col + 3 <= line.size(); col += 4)
		{
			std::string code = line.substr(col, 3);
			if (code != "   ")
			{
				Residue r(ResidueId(1), code, chain);
				text += (char)toupper(r.one_letter_code()[0]);
			}
		}
	}
	return text;
}
}

TEST(SequenceComparison, LinesAndMatchOfTheListedCases)
{
	struct Case
	{
		const char *a, *b;
		const char *first, *match, *second;
		float match_fraction;
	};
	const Case cases[] =
	{
		{"ACDEFGHIKL", "ACDEFGHIKL", "ACDEFGHIKL", "..........", "ACDEFGHIKL", 1},
		{"ACDEF", "ACDEF", "ACDEF", ".....", "ACDEF", 1},
		{"AC", "AC", "AC", "..", "AC", 1},
		{"W", "W", "W", ".", "W", 1},
		// J names no amino acid and reads as X.
		{"ABCDEFGHIJ", "ABCDEFGHIJKLM", "ABCDEFGHIX   ", "..........---",
		 "ABCDEFGHIXKLM", 10.f / 13},
		{"MKVLAAGGTT", "MRVLAAGGTT", "MKVLAAGGTT", ". ........", "MRVLAAGGTT", 0.9f},
		// An unpaired last letter no longer hides the second text's tail.
		{"ACDEFGHIKW", "ACDEFGHIKLMN", "ACDEFGHIKW  ", "......... --",
		 "ACDEFGHIKLMN", 9.f / 12},
	};
	for (const Case &c : cases)
	{
		Compared x(c.a, c.b);
		EXPECT_EQ(x.cmp.firstLine(), c.first) << c.a << " / " << c.b;
		EXPECT_EQ(x.cmp.matchLine(), c.match) << c.a << " / " << c.b;
		EXPECT_EQ(x.cmp.secondLine(), c.second) << c.a << " / " << c.b;
		EXPECT_FLOAT_EQ(x.cmp.match(), c.match_fraction) << c.a << " / " << c.b;
	}
}

TEST(SequenceComparison, ListsMutationsAndAnswersAsRowsOfCells)
{
	Compared x("MKVLAAGGTT", "MRVLAAGGTT");
	testing::internal::CaptureStdout();
	x.cmp.calculateMutations();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "K2R  - total 1 mutations.\n");
	EXPECT_EQ(x.cmp.mutations(), (std::vector<std::string>{"K2R"}));
	testing::internal::CaptureStdout();
	x.cmp.calculateMutations();
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(x.cmp.mutations().size(), 2u);

	// A changed pair inside a gap of equal length; a change in the last
	// column is none; an X cuts a run of changes.
	Compared y("ACDEFGHIKLMNGAPQRSTVWYCHK", "ACDEFGHIKLMNSVPQRSTVWYCHR");
	testing::internal::CaptureStdout();
	y.cmp.calculateMutations();
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(y.cmp.mutations(), (std::vector<std::string>{"GA13SV"}));

	Compared z("ACDEFGHIKLMNGAPQRSTVWY", "ACDEFGHIKLMNSXPQRSTVWY");
	testing::internal::CaptureStdout();
	z.cmp.calculateMutations();
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(z.cmp.mutations(), (std::vector<std::string>{"G13S"}));

	EXPECT_EQ(x.cmp.rowCount(), 3u);
	EXPECT_EQ(x.cmp.entryCount(), 10u);
	EXPECT_EQ(x.cmp.displayString(1, 10), "");
	EXPECT_EQ(x.cmp.displayString(3, 0), "");
	EXPECT_EQ(x.cmp.displayString(2, 1), "R");
	EXPECT_EQ(x.cmp.residue(1, 0), nullptr);
	EXPECT_EQ(x.cmp.residue(0, 1), x.first.residue(0, 1));
	EXPECT_EQ(x.cmp.residue(2, 9), x.second.residue(0, 9));
	EXPECT_FALSE(x.cmp.hasResidue(0, -1));
}

TEST(SequenceComparison, LettersSideBySideInAnUnevenGapAreNotIdentical)
{
	// Between the runs the first text has AG, the second WGWW: G over G is
	// a coincidence of layout, not a pairing.
	Compared x("ACDEFGHIKLAGMNPQRSTVWY", "ACDEFGHIKLWGWWMNPQRSTVWY");
	const std::string &m = x.cmp.matchLine();
	size_t gap = x.cmp.firstLine().find("AG");
	ASSERT_EQ(gap, 10u);
	EXPECT_EQ(x.cmp.secondLine().substr(gap, 4), "WGWW");
	EXPECT_EQ(m.substr(gap, 4), "  --");
	EXPECT_FLOAT_EQ(x.cmp.match(), 20.f / 24);
}

TEST(SequenceComparison, EmptyOrUnrelatedTextsShowBothTexts)
{
	Compared empty("", "ACDE");
	EXPECT_EQ(empty.cmp.secondLine(), "ACDE");
	EXPECT_EQ(empty.cmp.firstLine(), "    ");
	EXPECT_FLOAT_EQ(empty.cmp.match(), 0);
	Compared none("", "");
	EXPECT_TRUE(std::isnan(none.cmp.match()));

	Compared unrelated("ACACACAC", "WYWYWY");
	EXPECT_EQ(unrelated.cmp.firstLine(), "ACACACAC");
	EXPECT_EQ(unrelated.cmp.secondLine(), "WYWYWY  ");
	EXPECT_LT(unrelated.cmp.match(), 0.01);
}

TEST(SequenceComparison, SameInputsGiveTheSameAlignmentOnAnyThread)
{
	// Repeats make the seeds matter: many runs compete for each seed.
	const std::string a = "GAGAGAGKLMGAGAGAGKLWGAGAGAGAGPGAGAG";
	const std::string b = "GAGAGKLMGAGAGAGGAGKLWGAGAGAGPGAGAGAGAG";
	Compared here(a, b);

	std::string lines[4];
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++)
	{
		threads.emplace_back([&, t]()
		{
			Compared there(a, b);
			lines[t] = there.cmp.firstLine() + "|" + there.cmp.matchLine() +
			           "|" + there.cmp.secondLine();
		});
	}
	for (std::thread &t : threads)
	{
		t.join();
	}
	const std::string expected = here.cmp.firstLine() + "|" +
	                             here.cmp.matchLine() + "|" + here.cmp.secondLine();
	for (const std::string &l : lines)
	{
		EXPECT_EQ(l, expected);
	}
}

TEST(SequenceComparison, RealChainsAlignLikeGemmi)
{
	Structure lt("1tii.pdb");
	Sequence *d = lt.chain("D")->fullSequence();
	Sequence *e = lt.chain("E")->fullSequence();
	SequenceComparison de(d, e);
	EXPECT_FLOAT_EQ(de.match(), 1.0f);
	expect_aligned_whole(de, d->size(), 0);

	// Deposited sequences against the modelled chains, which lack residues.
	struct Pair { const char *file, *chain; };
	const Pair pairs[] =
	{
		{"1tii.pdb", "A"}, {"1tii.pdb", "C"}, {"1tii.pdb", "D"},
		{"1ubi.pdb", "A"}, {"1a8o.pdb", "A"}, {"1hpv.pdb", "A"},
	};
	for (const Pair &p : pairs)
	{
		Structure st(p.file);
		Sequence master(seqres(p.file, p.chain), 0);
		Sequence *chain = st.chain(p.chain)->fullSequence();
		SequenceComparison cmp(&master, chain);
		double theirs = gemmi_identity(master.str(), chain->str());
		EXPECT_NEAR(cmp.match(), theirs, 0.02) << p.file << " " << p.chain
		<< "\n" << cmp.firstLine() << "\n" << cmp.matchLine() << "\n" << cmp.secondLine();
	}

	// Chain D against chain A of the same file: unrelated, and both say so.
	Sequence *a = lt.chain("A")->fullSequence();
	SequenceComparison da(d, a);
	EXPECT_LT(da.match(), 0.3);
}

TEST(SequenceComparison, ATaggedOrFusedChainStillAlignsWhole)
{
	Structure lt("1tii.pdb");
	const std::string d = lt.letters("D");
	const std::string tag = "MGSSHHHHHHSSGLVPRGSH"; // 20 residues
	Structure ubi("1ubi.pdb");
	const std::string other = ubi.letters("A");

	struct Case { std::string chain; int offset; };
	const Case cases[] =
	{
		{tag + d, 20},
		{d + tag, 0},
		// A fusion twice the master's length, the master in the middle.
		{other.substr(0, 50) + d + other.substr(0, 49), 50},
		{other + other.substr(0, 23) + d, 99},
	};
	for (const Case &c : cases)
	{
		Sequence master(d, 0), chain(c.chain, 0);
		SequenceComparison cmp(&master, &chain);
		expect_aligned_whole(cmp, d.size(), c.offset);
		EXPECT_NEAR(cmp.match(), gemmi_identity(d, c.chain), 0.02);
		EXPECT_NEAR(cmp.match(), (double)d.size() / c.chain.size(), 1e-6);
	}
}
