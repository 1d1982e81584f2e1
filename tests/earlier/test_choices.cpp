// The earlier edition's choices pressed in its sandbox as a user presses
// them: a group keeps one chosen, a lone choice toggles, inert ones do
// nothing, and a group lays its choices out in equal cells.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../e2e/entity_steps.h"
#include "earlier/Choice.h"
#include "earlier/Display.h"
#include "earlier/edition.h"
#include "kelvo_session.h"
#include "scenes/edition.h"

namespace
{
	// Records what reaches it.
	struct Listener : public ButtonResponder
	{
		void buttonPressed(std::string tag, Button *) override
		{
			tags.push_back(tag);
		}
		std::vector<std::string> tags;
	};

	class ChoicesInTheSandbox : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			install_earlier_edition();
			session.reset(new e2e::Session());
			ASSERT_TRUE(session->press("sandbox"));
			ASSERT_TRUE(session->waitUntil([&] {
				return dynamic_cast<earlier::SandboxView *>(session->scene());
			}));
			scene = session->scene();
		}

		void TearDown() override
		{
			session.reset();
			remove_earlier_edition();
		}

		std::unique_ptr<e2e::Session> session;
		Scene *scene = nullptr;
		Listener listener;
	};
}

TEST_F(ChoicesInTheSandbox, AGroupKeepsThePressedChoiceChosen)
{
	earlier::ChoiceGroup *group = new earlier::ChoiceGroup(scene, &listener);
	earlier::Choice *distance = group->addText("distance");
	earlier::Choice *angle = group->addText("angle", "angle_tag");
	earlier::Choice *third = group->addText("third");
	group->arrange(1, 0.5, 0.3, 0.6, 0);
	scene->addObject(group);
	e2e::Session &s = *session;
	ASSERT_TRUE(s.waitForTag("distance"));

	// Cell centres of a row.
	const double xs[] = {0.3, 0.5, 0.7};
	for (int i = 0; i < 3; i++)
	{
		EXPECT_NEAR(group->choices()[i]->anchor().x, xs[i], 1e-9) << i;
		EXPECT_NEAR(group->choices()[i]->anchor().y, 0.3, 1e-9) << i;
	}
	EXPECT_EQ(group->groupName(), "Choice distance angle third");

	struct Step
	{
		const char *press;
		const char *reported; // "" for nothing
		bool distance, angle, third;
	};
	const Step steps[] = {
		// An empty tag reports the text.
		{"distance", "distance", true, false, false},
		{"angle_tag", "angle_tag", false, true, false},
		// Pressing the chosen one leaves it chosen and reports again.
		{"angle_tag", "angle_tag", false, true, false},
		{"third", "third", false, false, true},
	};
	for (const Step &step : steps)
	{
		listener.tags.clear();
		ASSERT_TRUE(s.press(step.press)) << step.press;
		EXPECT_EQ(listener.tags, std::vector<std::string>{step.reported})
		    << step.press;
		EXPECT_EQ(group->lastTag(), step.reported);
		EXPECT_EQ(distance->chosen(), step.distance) << step.press;
		EXPECT_EQ(angle->chosen(), step.angle) << step.press;
		EXPECT_EQ(third->chosen(), step.third) << step.press;
	}
	ASSERT_NE(third->tickImage(), nullptr);
	EXPECT_FALSE(third->tickImage()->isDisabled());
	EXPECT_TRUE(angle->tickImage()->isDisabled());

	// An inert group is not pressed at all.
	group->setInert(true);
	listener.tags.clear();
	EXPECT_EQ(s.button("distance"), nullptr);
	distance->click(true);
	EXPECT_TRUE(listener.tags.empty());
	EXPECT_FALSE(distance->chosen());
	EXPECT_TRUE(third->chosen());
}

TEST_F(ChoicesInTheSandbox, ALoneChoiceToggles)
{
	earlier::ChoiceText *lone = new earlier::ChoiceText("C-alpha trace", scene,
	                                                     &listener);
	lone->setReturnTag("calpha_trace");
	lone->setLeft(0.2, 0.3);
	scene->addObject(lone);
	earlier::ChoiceText *flat = new earlier::ChoiceText("flat", scene, &listener);
	flat->setReturnTag("flat");
	flat->setTickable(false);
	flat->setLeft(0.2, 0.4);
	scene->addObject(flat);
	e2e::Session &s = *session;

	const bool chosenAfter[] = {true, false, true};
	for (bool chosen : chosenAfter)
	{
		ASSERT_TRUE(s.press("calpha_trace"));
		EXPECT_EQ(lone->chosen(), chosen);
		EXPECT_EQ(lone->tickImage()->isDisabled(), !chosen);
	}
	EXPECT_EQ(listener.tags.size(), 3u);

	// Not tickable: it reports, and neither a press nor tick() chooses it.
	ASSERT_TRUE(s.press("flat"));
	flat->tick();
	EXPECT_FALSE(flat->chosen());
	EXPECT_EQ(flat->tickImage(), nullptr);
	EXPECT_EQ(listener.tags.back(), "flat");
}
