#include "core/data/Metadata.h"
#include "core/data/Rule.h"
#include "core/data/TabulatedData.h"
#include "core/data/c_numbers.h"
#include "decimal_comma.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

// A user whose locale writes decimal commas still gets "1.8" read as 1.8
// and points in everything we write.
TEST(CLocaleNumbers, ReadAndWriteWithPointsUnderADecimalCommaLocale)
{
	DecimalComma locale;
	if (!locale.active())
	{
		GTEST_SKIP() << "no locale with decimal commas could be set";
	}

	// The locale really is in force: the C library reads "1,8" as 1.8.
	ASSERT_DOUBLE_EQ(std::strtod("1,8", nullptr), 1.8);
	std::ostringstream shown;
	shown << 1.5;
	ASSERT_EQ(shown.str(), "1,5");

	Value point("1.8");
	EXPECT_TRUE(point.isNumber);
	EXPECT_FLOAT_EQ(point.number, 1.8f);
	EXPECT_FALSE(Value("1,8").isNumber);
	EXPECT_EQ(Value(1.5f).text, "1.500000");
	EXPECT_EQ(c_fixed(2.25, 2), "2.25");

	Rule colour(Rule::VaryColour);
	colour.header = "res";
	EXPECT_EQ(colour.desc(), "Vary colour on res from 4.0 to 6.8");

	EXPECT_EQ(cast_to_floats({"2.25", "10.5"}), (std::vector<float>{2.25f,
	                                                                10.5f}));

	TabulatedData t({{"res", TabulatedData::Number}});
	for (const char *r : {"2.5", "10.25", "2.25"})
	{
		t.addEntry({{"res", r}});
	}
	t.order_by("res", true);
	EXPECT_EQ(t.column("res"),
	          (std::vector<std::string>{"2.25", "2.5", "10.25"}));
}
