/*
 * Checks how torsion, position and B-factor data sets store rows and average them. Small synthetic
 * headers define the columns, rows are added bare or on behalf of a molecule, and the stored
 * entries, averages and differences are compared with hand-worked values. Missing values are NaN
 * throughout, and much of the checking is about keeping them out of the results. Headers must be
 * added before rows, and findDifferences() must run before averages or comparables are read.
 */
#include "core/data/BFactorData.h"
#include "core/data/PositionData.h"
#include "core/data/TorsionData.h"
#include "core/entities/Residue.h"
#include "molecules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

namespace
{
// Stands for a missing value. NaN equals nothing, itself included, so results are tested with
// std::isnan.
const float nan_ = std::nanf("");

// Master residues 1..n of an entity "kind", one torsion header each (or
// one atom header each), so headers differ by their residue.
struct Headers
{
	explicit Headers(int n)
	{
		for (int i = 1; i <= n; i++)
		{
			residues.emplace_back(ResidueId(i), "ALA", "A");
		}
	}

	std::vector<ResidueTorsion> torsions()
	{
		std::vector<ResidueTorsion> list;
		for (Residue &r : residues)
		{
			ResidueTorsion rt;
			rt._masterResidue = &r;
			rt._entityName = "kind";
			TorsionRef ref;
			// The description is the same for every residue, so only the master residue and not
			// the text can tell two columns apart.
			ref.setDesc("N-CA-C-N");
			rt.setTorsion(ref);
			list.push_back(rt);
		}
		return list;
	}

	std::vector<Atom3DPosition> atoms()
	{
		std::vector<Atom3DPosition> list;
		for (Residue &r : residues)
		{
			Atom3DPosition a(&r, "CA");
			a._entityName = "kind";
			list.push_back(a);
		}
		return list;
	}

	// Torsion headers keep raw pointers to these residues, so a Headers object has to outlive the
	// data built from it. A deque does not move its elements when it grows at the end.
	std::deque<Residue> residues;
};

std::vector<Angular> angles(std::vector<float> values)
{
	return std::vector<Angular>(values.begin(), values.end());
}

std::vector<float> row(const TorsionData &data, size_t r)
{
	std::vector<float> out;
	// Reads what was stored, after any wrapping; at() throws if the row was never added.
	for (const Angular &a : data.entries.at(r).values)
	{
		out.push_back(a.value);
	}
	return out;
}

// Compares column by column, with an expected NaN matched only by a NaN. The size check returns
// from this helper alone, so the calling test carries on after it fails.
void expect_same(const std::vector<float> &expected,
                 const std::vector<float> &actual, const std::string &what)
{
	ASSERT_EQ(expected.size(), actual.size()) << what;
	for (size_t i = 0; i < expected.size(); i++)
	{
		if (std::isnan(expected[i]))
		{
			EXPECT_TRUE(std::isnan(actual[i])) << what << " column " << i;
		}
		else
		{
			EXPECT_FLOAT_EQ(expected[i], actual[i]) << what << " column " << i;
		}
	}
}
}

// Each case adds its rows in turn and checks the last one as stored.
TEST(TorsionDataSets, RowsAreWrappedAgainstTheFirstFiniteEarlierAngle)
{
	struct Case
	{
		const char *what;
		std::vector<std::vector<float>> rows;
		std::vector<float> lastStored;
	};

	const float inf = INFINITY;
	// A later angle is shifted by whole turns to lie from 180 below the reference up to, but not
	// including, 180 above it. Against 10, 350 becomes -10; against 350, -170 becomes 190; against
	// 0, 725 loses two turns and becomes 5. In the three-row case 200 is 190 above the first row's
	// 10 and becomes -160, whereas against the mean of 10 and 170, which is 90, it would have
	// stayed 200.
	const Case cases[] = {
	    {"first row unchanged", {{10, 350}}, {10, 350}},
	    {"second row wraps per column", {{10, 350}, {350, -170}}, {-10, 190}},
	    {"180 above wraps below", {{0, 0}, {180, -180}}, {-180, -180}},
	    {"several turns away", {{0, 90}, {725, -990}}, {5, 90}},
	    {"first finite row is the reference, not the mean",
	     {{10, 0}, {170, 0}, {200, 0}}, {-160, 0}},
	    {"all-NaN column stores a finite angle as given",
	     {{nan_, 0}, {nan_, 0}, {500, 0}}, {500, 0}},
	    {"NaN rows are skipped for the reference",
	     {{nan_, 0}, {100, 0}, {-100, 0}}, {260, 0}},
	    {"infinite after the first row is NaN", {{0, 0}, {inf, 0}},
	     {nan_, 0}},
	    {"infinite in the first row is kept", {{inf, 0}}, {inf, 0}},
	};

	for (const Case &c : cases)
	{
		// Fresh headers and data for each case, or the rows of an earlier case would serve as the
		// reference.
		Headers h(2);
		TorsionData data(2);
		data.addHeaders(h.torsions());
		for (size_t r = 0; r < c.rows.size(); r++)
		{
			data.addArray("r" + std::to_string(r), angles(c.rows[r]));
		}
		expect_same(c.lastStored, row(data, c.rows.size() - 1), c.what);
	}
}

TEST(TorsionDataSets, HeadedRowsFollowTheTableAndLackingTorsionsAreNaN)
{
	Headers h(3);
	std::vector<ResidueTorsion> headers = h.torsions();
	TorsionData data(3);
	data.addHeaders(headers);
	Metadata table;
	Molecule a("a", &table), b("b", &table);

	// Out of order, one column missing, one torsion the table lacks.
	Residue stranger(ResidueId(99), "GLY", "A");
	ResidueTorsion extra = headers[0];
	// Differs from the first header in its residue only, so the match has to take the residue into
	// account.
	extra._masterResidue = &stranger;

	RTAngles given;
	given.addResidueTorsion(headers[2], Angular(30));
	given.addResidueTorsion(extra, Angular(77));
	given.addResidueTorsion(headers[0], Angular(10));
	// Angles are placed by header, not by position: 10 goes to column 0, 30 to column 2, column 1
	// stays NaN and the stranger's 77 is dropped.
	data.addMetadataArray(&a, given);

	expect_same({10, nan_, 30}, row(data, 0), "reordered");
	EXPECT_EQ("a", data.entries[0].name);
	ASSERT_EQ(1u, data.objects().size());
	EXPECT_EQ(&a, data.objects()[0]);

	// The missing column stays missing in the averages too.
	RTAngles full = data.emptyAngles(false);
	// Row b is 0, 50, 0. Column 1 then averages b's 50 alone, while column 0 averages 10 and 0 to
	// 5.
	full.entries()[1].storage = Angular(50);
	data.addMetadataArray(&b, full);
	data.findDifferences();
	EXPECT_FLOAT_EQ(50, data.averages[0][1].value);
	EXPECT_FLOAT_EQ(5, data.averages[0][0].value);
}

TEST(TorsionDataSets, EmptyAnglesIsOneCachedVectorOverTheFirstHeaders)
{
	Headers h(3);
	std::vector<ResidueTorsion> headers = h.torsions();
	TorsionData data(3);
	data.addHeaders({headers[0], headers[1]});

	// The returned reference is to a vector the data set keeps, so the NaN checks have to come
	// before the next call, which overwrites the values with zeros.
	RTAngles &nan = data.emptyAngles(true);
	ASSERT_EQ(2u, nan.size());
	EXPECT_TRUE(std::isnan(nan.entries()[1].storage.value));
	EXPECT_TRUE(nan.entries()[0].header == headers[0]);

	// Headers added after the first call do not lengthen the cached vector, which stays at two
	// entries.
	data.addHeaders({headers[2]});
	RTAngles &zero = data.emptyAngles(false);
	EXPECT_EQ(&nan, &zero);
	ASSERT_EQ(2u, zero.size());
	EXPECT_EQ(0.f, zero.entries()[0].storage.value);
	EXPECT_EQ(0.f, zero.entries()[1].storage.value);
}

TEST(TorsionDataSets, RefusedRowsChangeNothingAndCopiesKeepTheirRows)
{
	Headers h(2);
	TorsionData data(2);
	data.addHeaders(h.torsions());
	Metadata table;
	Molecule a("a", &table);

	// Three values for two headers: the throw must come before either the row or its molecule is
	// recorded.
	EXPECT_THROW(data.addMetadataArray(&a, angles({1, 2, 3})),
	             std::runtime_error);
	EXPECT_EQ(0u, data.vectorCount());
	EXPECT_TRUE(data.objects().empty());

	data.addMetadataArray(&a, angles({1, 2}));
	TorsionData copy(data);
	// 361 is stored as 1 only if the copy brought the first row along as its reference. The
	// original keeps its single row, and a row added by name alone adds no object.
	copy.addArray("wrapped", angles({361, 2}));
	EXPECT_FLOAT_EQ(1, copy.entries[1].values[0].value);
	EXPECT_EQ(1u, data.vectorCount());
	EXPECT_EQ(1u, copy.objects().size());
	EXPECT_EQ(0, copy.groupCount());
}

TEST(DataSetHeadings, EachKindNamesItsColumns)
{
	// The headings depend on the kind of data alone, so sets without columns are enough.
	TorsionData t(0);
	PositionData p(0);
	BFactorData b(0);
	EXPECT_EQ("torsion_id,torsion(degrees)", t.csvFirstLine());
	EXPECT_EQ("atom_id,delta_position_x,delta_position_y,delta_position_z",
	          p.csvFirstLine());
	EXPECT_EQ("atom_id,b_factor_norm", b.csvFirstLine());
	EXPECT_TRUE(p.normaliseColumns);
	EXPECT_FALSE(b.normaliseColumns);
}

TEST(BFactorDataSets, AbsentAtomsStayOutOfAveragesAndDifferencesAreRaw)
{
	Headers h(3);
	BFactorData data(3);
	data.addHeaders(h.atoms());
	Metadata table;
	Molecule a("a", &table), b("b", &table);

	RAFloats &empty = data.emptyBFactors(true);
	ASSERT_EQ(3u, empty.size());
	for (const auto &e : empty.entries())
	{
		EXPECT_TRUE(std::isnan(e.storage.value));
	}

	RAFloats first = empty;
	first.entries()[0].storage = 0.5f;
	first.entries()[1].storage = 1.5f;
	data.addMetadataArray(&a, first.storage_only());
	// Row b has a value for the first atom only; the second is known from a alone and the third
	// from neither.
	RAFloats second = data.emptyBFactors(true);
	second.entries()[0].storage = 1.5f;
	data.addMetadataArray(&b, second.storage_only());

	data.findDifferences();
	// The means are (0.5 + 1.5) / 2 = 1, then 1.5 from the one row that has it, then NaN where no
	// row has a value.
	EXPECT_FLOAT_EQ(1.0f, data.averages[0][0].value);
	EXPECT_FLOAT_EQ(1.5f, data.averages[0][1].value);
	EXPECT_TRUE(std::isnan(data.averages[0][2].value));

	// Not divided by any spread: raw differences from the mean.
	expect_same({-0.5f, 0.f, 0.f}, data.comparables[0], "row a");
	// A missing value gives a difference of 0, not NaN, so an absent atom adds nothing to a
	// comparison.
	expect_same({0.5f, 0.f, 0.f}, data.comparables[1], "row b");

	BFactorData copy(data);
	RAFloats &again = copy.emptyBFactors(false);
	// The copy has an empty vector of its own, so filling one does not disturb the other.
	EXPECT_NE(&again, &data.emptyBFactors(false));
	ASSERT_EQ(3u, again.size());
	EXPECT_EQ(0.f, again.entries()[2].storage.value);
	EXPECT_EQ(2u, copy.objects().size());
}

TEST(PositionDataSets, APositionWithoutXIsSkippedInTheAverage)
{
	Headers h(1);
	PositionData data(1);
	data.addHeaders(h.atoms());
	Metadata table;
	Molecule a("a", &table), b("b", &table), c("c", &table);
	data.addMetadataArray(&a, {Posular(1, 2, 3)});
	data.addMetadataArray(&b, {Posular(3, 4, 5)});
	// A NaN in x discards the whole position: y averages 2 and 4 to 3, and the 100 never enters.
	// The molecule is still listed among the objects.
	data.addMetadataArray(&c, {Posular(nan_, 100, 100)});

	data.findDifferences();
	EXPECT_FLOAT_EQ(2, data.averages[0][0].x);
	EXPECT_FLOAT_EQ(3, data.averages[0][0].y);
	EXPECT_EQ(3u, data.objects().size());
}
