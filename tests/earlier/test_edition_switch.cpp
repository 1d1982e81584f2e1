// drovenel's start-up switches the shared core to the earlier edition, and
// putting the current edition's forms back switches it off again.
#include <gtest/gtest.h>

#include "core/data/Metadata.h"
#include "core/data/Rule.h"
#include "core/engine/engine_edition.h"
#include "core/utils/edition.h"
#include "earlier/edition.h"

TEST(EarlierEditionSwitch, StartUpSetsTheCoreEditionAndRemovalClearsIt)
{
	Metadata own;
	Metadata *table = &own;
	Rule rule(Rule::LineSeries);
	rule.metadata = table;

	const EngineEditionHooks &engine = engine_edition_hooks();
	ASSERT_FALSE(earlier_edition());
	EXPECT_EQ(rule.source(), table);
	EXPECT_FALSE(engine.movingTargets);
	EXPECT_FALSE(engine.routeTorsionChange);
	install_earlier_edition();
	EXPECT_TRUE(earlier_edition());
	EXPECT_EQ(rule.source(), nullptr);
	EXPECT_TRUE(engine.movingTargets);
	ASSERT_TRUE(engine.routeTorsionChange);
	EXPECT_FLOAT_EQ(engine.routeTorsionChange(0.5f, 90, true), -135);
	remove_earlier_edition();
	EXPECT_FALSE(earlier_edition());
	EXPECT_EQ(rule.source(), table);
	EXPECT_FALSE(engine.movingTargets);
	EXPECT_FALSE(engine.routeTorsionChange);
}
