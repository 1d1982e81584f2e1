// drovenel's start-up switches the shared core to the earlier edition, and
// putting the current edition's forms back switches it off again.
#include <gtest/gtest.h>

#include "core/data/Metadata.h"
#include "core/data/Rule.h"
#include "core/utils/edition.h"
#include "earlier/edition.h"

TEST(EarlierEditionSwitch, StartUpSetsTheCoreEditionAndRemovalClearsIt)
{
	Metadata own;
	Metadata *table = &own;
	Rule rule(Rule::LineSeries);
	rule.metadata = table;

	ASSERT_FALSE(earlier_edition());
	EXPECT_EQ(rule.source(), table);
	install_earlier_edition();
	EXPECT_TRUE(earlier_edition());
	EXPECT_EQ(rule.source(), nullptr);
	remove_earlier_edition();
	EXPECT_FALSE(earlier_edition());
	EXPECT_EQ(rule.source(), table);
}
