/*
 * Checks how a vector of values with headers hands its values over in the order of another such
 * vector. Only the other one's headers count; the result is as long as that vector, and a header
 * that is not found gives not a number. The last test carries such results into a table and checks
 * that its averages leave the gaps out.
 */
#include "Column.h"
#include "core/data/Angular.h"
#include "core/data/DataFloat.h"
#include "core/data/HeadedVector.h"
#include "core/data/Posular.h"
#include "core/data/TypedData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

template <class V>
struct Vector : public HeadedVector<Column, V>
{
	Vector(std::vector<std::pair<const char *, V>> pairs)
	{
		for (auto &p : pairs)
		{
			// append belongs to a base class that depends on V, so the compiler finds it only
			// through this.
			this->append(p.first, p.second);
		}
	}
};

std::vector<std::string> texts(const std::vector<DataFloat> &values)
{
	std::vector<std::string> result;
	for (const DataFloat &v : values)
	{
		// Not a number is unequal to itself and has no int value, so it needs its own text to be
		// compared.
		result.push_back(std::isnan(v.value) ? "nan"
		                                     : std::to_string((int)v.value));
	}
	return result;
}

} // namespace

TEST(HeadedVector, ValuesFollowTheOtherHeadersAndMissingOnesAreNotANumber)
{
	Vector<DataFloat> abc({{"A", 1}, {"B", 2}, {"C", 3}});

	struct Case
	{
		const char *what;
		Vector<DataFloat> order;
		std::vector<std::string> expected;
	} cases[] = {
	    {"reordered with a stranger", {{{"C", 0}, {"A", 0}, {"D", 0}}},
	     {"3", "1", "nan"}},
	    {"same headers, same order", {{{"A", 9}, {"B", 9}, {"C", 9}}},
	     {"1", "2", "3"}},
	    {"longer than this vector",
	     {{{"A", 0}, {"B", 0}, {"C", 0}, {"B", 0}, {"E", 0}}},
	     {"1", "2", "3", "2", "nan"}},
	    {"empty", {{}}, {}},
	};

	// The 0 and 9 in the orders must not show up in the results; a repeated header, as B in the
	// third case, gets its value each time.
	for (const Case &c : cases)
	{
		EXPECT_EQ(texts(abc.storage_according_to(c.order)), c.expected)
		    << c.what;
	}

	std::vector<Column> headers = abc.headers_only();
	ASSERT_EQ(headers.size(), 3u);
	EXPECT_EQ(headers[2].name, "C");
	EXPECT_EQ(texts(abc.storage_only()),
	          std::vector<std::string>({"1", "2", "3"}));
}

TEST(HeadedVector, EveryValueKindGoesMissingAsNotANumber)
{
	Vector<Angular> angles({{"A", 60}});
	Vector<Posular> positions({{"A", Posular(1, 2, 3)}});
	Vector<Angular> angleOrder({{"B", 0}});
	Vector<Posular> positionOrder({{"B", Posular()}});

	EXPECT_TRUE(std::isnan(angles.storage_according_to(angleOrder)[0].value));
	Posular p = positions.storage_according_to(positionOrder)[0];
	EXPECT_TRUE(std::isnan(p.x) && std::isnan(p.y) && std::isnan(p.z));
}

TEST(HeadedVector, MissingValueIsSkippedByTheTableAverages)
{
	// Two molecules, the second lacking torsion B.
	Vector<Angular> table_order({{"A", 0}, {"B", 0}, {"C", 0}});
	Vector<Angular> first({{"C", 30}, {"B", -60}, {"A", 10}});
	Vector<Angular> second({{"A", 20}, {"C", 50}});

	TypedData<Angular, Column> t(3);
	t.addHeaders(table_order.headers_only());
	t.addArray("first", first.storage_according_to(table_order));
	t.addArray("second", second.storage_according_to(table_order));
	t.findDifferences();

	// In table order the rows are 10, -60, 30 and 20, missing, 50. The averages are (10+20)/2 =
	// 15, then -60 from the one value there, and (30+50)/2 = 40, from which the second row's C
	// differs by 10.
	EXPECT_FLOAT_EQ(t.averages[0][0], 15);
	EXPECT_FLOAT_EQ(t.averages[0][1], -60);
	EXPECT_FLOAT_EQ(t.averages[0][2], 40);
	EXPECT_FLOAT_EQ(t.entries[0].differences[1], 0);
	EXPECT_FLOAT_EQ(t.entries[1].differences[1], 0);
	EXPECT_FLOAT_EQ(t.entries[1].differences[2], 10);
}
