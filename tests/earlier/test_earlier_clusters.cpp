// The earlier edition's cluster classes lay 1tii's pentamer out by the own
// SVD as the current edition's Kelvo spaces lay the same molecules out;
// their groups count, find and purge molecules, and export one CSV line a
// header.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "earlier_fixtures.h"
#include "core/utils/ClusterSVD.h"
#include "earlier/clusters.h"
#include "scenes/edition.h"

// A static data member needs exactly one definition outside its class, and this is it. A second
// definition in another file linked into the same program would break the link.
int PentamerSpace::_count = 0;

namespace
{
	// Pearson's r from running sums in a single pass. For a = {1, 2, 3} and b = {2, 4, 6} the sums
	// are 6, 12, 14, 56 and 28, so r = (84 - 72) / sqrt(6 * 24) = 1. The loop runs over a, so b
	// must be at least as long. If either column is constant the result is 0/0, a NaN, which fails
	// a >= check.
	double pearsonOf(const std::vector<double> &a, const std::vector<double> &b)
	{
		double n = a.size(), sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
		for (size_t i = 0; i < a.size(); i++)
		{
			sa += a[i];
			sb += b[i];
			saa += a[i] * a[i];
			sbb += b[i] * b[i];
			sab += a[i] * b[i];
		}
		return (n * sab - sa * sb) /
		       std::sqrt((n * saa - sa * sa) * (n * sbb - sb * sb));
	}

	// Per shown axis, |r| between the two layouts of the same molecules.
	template <class C>
	std::vector<double> axisCorrelations(KelvoSpaceItem *root, C &mine)
	{
		ClusterSVD *theirs = root->cluster();
		std::vector<double> out;
		// EXPECT rather than ASSERT, because gtest's fatal checks need a function returning void.
		// The loops below therefore still run on a mismatch, using the row count of mine for both
		// layouts.
		EXPECT_EQ(theirs->rows(), mine.rows());
		for (int k = 0; k < 3; k++)
		{
			std::vector<double> a, b;
			for (size_t i = 0; i < mine.rows(); i++)
			{
				// Row i has to be the same molecule on both sides, or r means nothing. The calling
				// test compares the two object lists for that.
				a.push_back(mine.point((int)i)[k]);
				b.push_back(theirs->point((int)i)[k]);
			}
			// An SVD fixes each axis only up to its sign, so one layout may be the mirror image of
			// the other. The absolute value accepts r = -1 as full agreement.
			out.push_back(std::fabs(pearsonOf(a, b)));
		}
		return out;
	}
}

TEST(EarlierClusters, LayOutThePentamerAsTheCurrentSpacesDo)
{
	KeptEntityManager kept;
	PentamerSpace p;
	KelvoSpaceItem *torsionRoot = p.space(kelvo::Torsions);
	// This cluster works on a data group of its own, made from the same entity, so laying it out
	// is independent of the space just opened.
	earlier::TorsionCluster torsions(
	    earlier::MetadataGroup(p.entity->makeTorsionDataGroup(false)));
	torsions.cluster();
	// The version is 1 after a single cluster() call. It is asserted first, since every later
	// check reads the coordinates of that layout.
	ASSERT_EQ(torsions.version(), 1u);
	ASSERT_EQ(torsions.rows(), 5u);
	EXPECT_EQ(torsions.columns(), 5u);

	KelvoSpaceItem *positionRoot = p.space(kelvo::Positions);
	earlier::PositionalCluster positions(
	    earlier::PositionalGroup(p.entity->makePositionalDataGroup()));
	positions.cluster();
	ASSERT_EQ(positions.version(), 1u);

	// Same molecules in the same order on both sides.
	EXPECT_EQ(torsions.objectGroup().objects(), torsionRoot->data()->objects());
	EXPECT_EQ(positions.objectGroup().objects(), positionRoot->data()->objects());

	std::vector<double> rt = axisCorrelations(torsionRoot, torsions);
	std::vector<double> rp = axisCorrelations(positionRoot, positions);
	for (int k = 0; k < 3; k++)
	{
		// The bound is on correlation and not on coordinates, so a different overall scale of an
		// axis would still pass.
		EXPECT_GE(rt[k], 0.999) << "torsion axis " << k;
		EXPECT_GE(rp[k], 0.999) << "position axis " << k;
		std::cout << "axis " << k << ": |r| torsions " << rt[k]
		          << ", positions " << rp[k] << std::endl;
	}
}

TEST(EarlierClusters, GroupsCountFindAndPurgeTheirMolecules)
{
	KeptEntityManager kept;
	PentamerSpace p;
	earlier::MetadataGroup torsions(p.entity->makeTorsionDataGroup(false));
	earlier::PositionalGroup positions(p.entity->makePositionalDataGroup());

	struct Length
	{
		// The comparable length is an exact multiple of the header count: 10 torsion headers would
		// give 20 numbers, 10 position headers 30.
		size_t headers, comparable, perHeader;
	};
	const Length lengths[] = {
		{torsions.length(), torsions.comparable_length(), 2},
		{positions.length(), positions.comparable_length(), 3},
	};
	for (const Length &l : lengths)
	{
		EXPECT_GT(l.headers, 0u);
		EXPECT_EQ(l.comparable, l.perHeader * l.headers);
	}
	EXPECT_EQ(torsions.vectorCount(), 5u);

	// An absent molecule is not found and not purged.
	HasMetadata *second = torsions.groupObjects()[1];
	HasMetadata *stranger = reinterpret_cast<HasMetadata *>(&p);
	EXPECT_EQ(torsions.indexOfObject(second), 1);
	EXPECT_EQ(torsions.indexOfObject(stranger), -1);
	EXPECT_FALSE(torsions.purge(stranger));
	EXPECT_EQ(torsions.vectorCount(), 5u);
	// The refused purge comes first and must leave all five molecules. The accepted one then drops
	// the count to four, and repeating it returns false because the molecule is no longer in the
	// group.
	EXPECT_TRUE(torsions.purge(second));
	EXPECT_EQ(torsions.vectorCount(), 4u);
	EXPECT_EQ(torsions.indexOfObject(second), -1);
	EXPECT_FALSE(torsions.purge(second));
}

TEST(EarlierClusters, AnAxisExportsOneLinePerHeader)
{
	KeptEntityManager kept;
	PentamerSpace p;
	earlier::TorsionCluster torsions(
	    earlier::MetadataGroup(p.entity->makeTorsionDataGroup(false)));
	earlier::PositionalCluster positions(
	    earlier::PositionalGroup(p.entity->makePositionalDataGroup()));
	torsions.cluster();
	positions.cluster();

	EXPECT_EQ(torsions.csvFirstLine(), "torsion_id,torsion(degrees)");
	EXPECT_EQ(positions.csvFirstLine(), "atom_id,position_change(xyz),magnitude");
	earlier::MetadataGroup &group = torsions.objectGroup();
	std::vector<Angular> axis = torsions.rawVector(0);
	ASSERT_EQ(axis.size(), group.length());
	// Samples at most seven lines spread over the group. The + 1 keeps the step above zero for
	// short groups: 100 headers give a step of 15 and rows 0, 15 up to 90, while 5 headers give a
	// step of 1.
	for (size_t i = 0; i < group.length(); i += group.length() / 7 + 1)
	{
		std::string line = torsions.csvLine(0, (int)i);
		std::ostringstream value;
		// Six fixed decimals are part of the expected text, as is the space after the comma, which
		// the heading line does not have.
		value << std::fixed << std::setprecision(6) << axis[i].value;
		EXPECT_EQ(line, group.headers[i].desc() + ", " + value.str());
	}
	std::string atomLine = positions.csvLine(0, 0);
	// Four commas make five fields, whereas the heading has three because it names xyz as one.
	EXPECT_EQ(std::count(atomLine.begin(), atomLine.end(), ','), 4) << atomLine;

	// A molecule's raw difference to itself is zero, to another not.
	std::vector<Angular> same = torsions.rawVector(2, 2);
	std::vector<Angular> other = torsions.rawVector(0, 1);
	double sumSame = 0, sumOther = 0;
	for (size_t i = 0; i < same.size(); i++)
	{
		// Non-finite angles are counted as zero, since a single NaN would make the whole sum NaN
		// and fail both checks. Absolute values stop differences of opposite sign from cancelling
		// out.
		sumSame += std::isfinite(same[i].value) ? std::fabs(same[i].value) : 0;
		sumOther += std::isfinite(other[i].value) ? std::fabs(other[i].value) : 0;
	}
	EXPECT_EQ(sumSame, 0);
	EXPECT_GT(sumOther, 1);
	std::vector<Posular> none;
	EXPECT_TRUE(positions.mapVector(none).empty());
}

TEST(EarlierClusters, ASpacesMetadataNamesEachMolecule)
{
	KeptEntityManager kept;
	PentamerSpace p("", "space_rows");
	KelvoSpaceItem *root = p.space(kelvo::Torsions);
	struct Case
	{
		bool earlier;
		const char *key, *other;
	};
	const Case cases[] = {{false, "instance", "molecule"},
	                      {true, "molecule", "instance"}};
	for (const Case &c : cases)
	{
		// The hook is read when the table is made, so one space gives both forms without being
		// reopened. Each table must hold its own key and lack the other edition's.
		edition_hooks().earlierScenes = c.earlier;
		std::unique_ptr<Metadata> table(root->setMetadata("state", "open"));
		std::string csv = table->asCSV();
		EXPECT_NE(csv.find(c.key), std::string::npos) << csv;
		EXPECT_EQ(csv.find(c.other), std::string::npos) << csv;
		EXPECT_NE(csv.find(p.polymer("E")->id()), std::string::npos) << csv;
	}
	// The hooks are global to the process, so they go back to their defaults before another test
	// runs.
	edition_hooks() = EditionHooks();
}

namespace
{
	// Per molecule, the largest distance between its mapped vector and its
	// laid-out coordinates on the first three axes, over the largest
	// coordinate there.
	template <class C>
	double worstMapping(C &cluster)
	{
		double worst = 0, largest = 0;
		for (size_t j = 0; j < cluster.rows(); j++)
		{
			std::vector<typename C::Value> values =
			    cluster.objectGroup().values(j);
			std::vector<float> mapped = cluster.mapVector(values);
			EXPECT_EQ(mapped.size(), cluster.columns());
			// The size test keeps an empty mapping from being read out of bounds, as the failed
			// EXPECT above does not stop the function.
			for (size_t a = 0; a < 3 && a < mapped.size(); a++)
			{
				worst = std::max(worst, std::fabs(mapped[a] -
				                                  cluster.result(j, a)));
				largest = std::max(largest, std::fabs(cluster.result(j, a)));
			}
		}
		// A relative error: a worst distance of 0.002 with a largest coordinate of 4 gives 0.0005,
		// under the 1e-3 limit. If nothing was mapped this is 0/0, and the NaN fails the caller's
		// check instead of passing as a perfect match.
		return worst / largest;
	}
}

TEST(EarlierClusters, AMoleculesOwnVectorMapsOntoItsCoordinates)
{
	KeptEntityManager kept;
	PentamerSpace p;
	for (bool subtract : {true, false})
	{
		earlier::TorsionCluster torsions(
		    earlier::MetadataGroup(p.entity->makeTorsionDataGroup(false)));
		earlier::PositionalCluster positions(
		    earlier::PositionalGroup(p.entity->makePositionalDataGroup()));
		// The choice is made before cluster(), so that the layout and the inverse derived from it
		// both use it. Fresh clusters in each pass keep the two settings apart.
		torsions.setSubtractAverage(subtract);
		positions.setSubtractAverage(subtract);
		EXPECT_EQ(torsions.objectGroup().subtractsAverage(), subtract);
		torsions.cluster();
		positions.cluster();

		// Nothing maps before the inverse is there.
		std::vector<Angular> first = torsions.objectGroup().values(0);
		EXPECT_TRUE(torsions.mapVector(first).empty());

		// No view is attached here to invert in a thread, so the test does it itself, after the
		// layout it depends on.
		torsions.calculateInverse();
		positions.calculateInverse();
		EXPECT_LT(worstMapping(torsions), 1e-3) << "subtract " << subtract;
		EXPECT_LT(worstMapping(positions), 1e-3) << "subtract " << subtract;

		// Unknown angles count as no change: a vector of them maps to the
		// average's place when the average is subtracted.
		std::vector<Angular> unknown(torsions.objectGroup().length(),
		                             Angular(NAN));
		std::vector<float> origin = torsions.mapVector(unknown);
		ASSERT_EQ(origin.size(), torsions.columns());
		// Without subtraction the origin is not the average's place, so only the size of the
		// result is checked.
		if (subtract)
		{
			for (int a = 0; a < 3; a++)
			{
				EXPECT_NEAR(origin[a], 0, 1e-4) << a;
			}
		}
	}
}
