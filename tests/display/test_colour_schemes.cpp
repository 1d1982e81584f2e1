/*
 * Checks how values become colours, how the same stops become a drawn bar, and how a legend labels
 * that bar. A scheme keeps its stops in order of value; colour() blends the two around a value,
 * and the bar has a pair of vertices for each stop. The legend adds texts for the limits and a
 * title button, whose menu choice travels back to the scene as a tag. Tests of colours and
 * vertices need just a scheme on the stack, while drawing and legend tests start from a fresh
 * scene that is given the objects.
 */
#include "gui_support.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/ColourLegend.h"
#include "display/ColourScheme.h"
#include "toolkit/Menu.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"

namespace
{
// Compares with a tolerance, since blended values such as a third are not exact in floating point;
// the text says which case failed.
void expectColour(glm::vec4 got, glm::vec4 want, const std::string &what)
{
	for (int i = 0; i < 4; i++)
	{
		EXPECT_NEAR(got[i], want[i], 1e-5) << what << " component " << i;
	}
}
}

TEST(ColourSchemes, ColoursInterpolateBetweenStopsAndClampOutside)
{
	// For Cluster4x at 0.25, blue at 0 and white at 0.5 are mixed with weight 0.25 / 0.5 = 0.5,
	// giving (0.5, 0.5, 1). Heat at 0.55 lies past its stop at 0.4, (1, 0.05, 0.05), and only
	// green has risen.
	struct Case
	{
		Scheme scheme;
		float value;
		glm::vec4 colour;
	} cases[] = {
		{Cluster4x, -1.5, {0, 0, 0, 1}},       // below the first stop
		{Cluster4x, 0.25, {0.5, 0.5, 1, 1}},   // half-way blue to white
		{Cluster4x, 0.75, {1, 0.5, 0.5, 1}},   // half-way white to red
		{Cluster4x, 5, {1, 1, 0, 1}},          // above the last stop
		{Cluster4x, 2, {1, 1, 0, 1}},          // exactly the last stop
		{Cluster4x, 0.5, {1, 1, 1, 1}},        // exactly a middle stop
		{Heat, 0.55, {1, 0.525, 0.05, 1}},
		{Heat, 0.05, {0.025, 0.025, 0.025, 1}},
		{BlueOrange, 0, {0.32, 0.52, 0.92, 1}},
		{BlueOrange, 0.75, {0.73, 0.315, 0.11, 1}},
		{OrangeWhitePurple, 0.25, {0.865, 0.72, 0.545, 1}},
	};

	for (const Case &c : cases)
	{
		ColourScheme scheme(c.scheme, false);
		expectColour(scheme.colour(c.value), c.colour,
		             "scheme " + std::to_string(c.scheme) + " at "
		             + std::to_string(c.value));
	}
}

TEST(ColourSchemes, NotANumberIsTranslucentGreyInEveryScheme)
{
	for (Scheme s : {BlueOrange, OrangeWhitePurple, Heat, Cluster4x})
	{
		ColourScheme scheme(s, true);
		// NaN fails every comparison with a stop, so it cannot be placed between two of them and
		// needs a colour of its own.
		expectColour(scheme.colour(NAN), glm::vec4(0.5, 0.5, 0.5, 0.2),
		             "scheme " + std::to_string(s));
	}
}

TEST(ColourSchemes, PointsAddedOutOfOrderAreSortedAndSetTheLimits)
{
	ColourScheme scheme;
	// Without stops there is nothing to blend, and setup() has to leave the bar empty rather than
	// fail.
	EXPECT_FALSE(scheme.sanitisePoints());
	scheme.setup();
	EXPECT_EQ(scheme.vertexCount(), 0u);
	EXPECT_EQ(scheme.indexCount(), 0u);

	scheme.addFixedPoint(10, glm::vec4(1, 0, 0, 1));
	// A single stop still spans no range.
	EXPECT_FALSE(scheme.sanitisePoints());
	scheme.addFixedPoint(-2, glm::vec4(0, 0, 1, 1));
	scheme.addFixedPoint(4, glm::vec4(0, 1, 0, 0));
	EXPECT_TRUE(scheme.sanitisePoints());

	float low = 0, high = 0;
	scheme.limits(low, high);
	// Exact comparison is fine here: the limits are stop values handed back, not computed ones.
	EXPECT_EQ(low, -2);
	EXPECT_EQ(high, 10);
	// Between -2 and 4 a third of the way, alpha included.
	expectColour(scheme.colour(0), glm::vec4(0, 1 / 3.f, 2 / 3.f, 2 / 3.f),
	             "custom at 0");
}

TEST(ColourSchemes, FreeHelpersStretchAndBlend)
{
	float p = 0.25f;
	// The argument is changed in place as well as returned: 2 * 0.25 - 1 = -0.5, which stretches 0
	// to 1 over -1 to 1.
	EXPECT_EQ(stretch_p(p), -0.5f);
	EXPECT_EQ(p, -0.5f);
	// Components are not clamped to 1: a quarter of the way from 0 to 6 is 1.5.
	expectColour(colour_between(glm::vec4(0, 0, 0, 1), glm::vec4(2, 4, 6, 0),
	                            0.25),
	             glm::vec4(0.5, 1, 1.5, 0.75), "a quarter of the way");
}

TEST(ColourSchemes, BarPlacesStopsInProportionAlongItsLength)
{
	for (bool vertical : {false, true})
	{
		ColourScheme heat(Heat, vertical);
		const std::vector<Quarn::Vertex> &v = heat.vertices();
		// Five stops give two vertices each, and the four gaps between them take six indices each.
		ASSERT_EQ(v.size(), 10u);
		EXPECT_EQ(heat.indexCount(), 4u * 6u);

		// The stop at 0.4 of the range: e = -0.2, its second value 1.2.
		const Quarn::Vertex &a = v[4];
		// Vertices 4 and 5 are the two sides of the third stop.
		const Quarn::Vertex &b = v[5];
		// Turning the bar swaps the axes: the stop's place runs along one, the half-width of 0.1
		// along the other.
		glm::vec3 wantA = vertical ? glm::vec3(-0.1, -0.2, 0)
		                           : glm::vec3(-0.2, -0.1, 0);
		glm::vec3 wantB = vertical ? glm::vec3(0.1, -0.2, 0)
		                           : glm::vec3(-0.2, 0.1, 0);
		for (int i = 0; i < 3; i++)
		{
			EXPECT_NEAR(a.position[i], wantA[i], 1e-6) << vertical;
			EXPECT_NEAR(b.position[i], wantB[i], 1e-6) << vertical;
		}
		// The texture coordinate keeps the unstretched fraction along the bar, and its y tells the
		// two sides apart.
		EXPECT_NEAR(a.tex.x, 0.4, 1e-6);
		EXPECT_EQ(a.tex.y, 0);
		EXPECT_EQ(b.tex.y, 1);
		EXPECT_NEAR(a.extra[3], 1.2, 1e-6);
		expectColour(a.color, glm::vec4(1, 0.05, 0.05, 1), "bar stop");

		// The ends span -1 to 1.
		int along = vertical ? 1 : 0;
		EXPECT_NEAR(v.front().position[along], -1, 1e-6);
		EXPECT_NEAR(v.back().position[along], 1, 1e-6);

		// Each new pair is joined to the one before by two triangles.
		const std::vector<unsigned int> &idx = heat.indices();
		std::vector<unsigned int> firstQuad(idx.begin(), idx.begin() + 6);
		// Vertices 0 and 1 are the first pair, 2 and 3 the second; the triangles share the edge
		// from 1 to 2.
		EXPECT_EQ(firstQuad, (std::vector<unsigned int>{2, 1, 0, 3, 2, 1}));
	}
}

// Samples sit just inside both ends, at 2% and 98% of the width. The last one is 0.07 of the
// height from the middle, past the bar's edge at 0.05.
TEST(ColourSchemes, BarIsDrawnInItsColoursFromEndToEnd)
{
	TestScene *scene = gui::freshScene();
	ColourScheme *bar = new ColourScheme(BlueOrange, false);
	scene->addObject(bar);
	gui::drawNow();

	// The bar runs across the window at mid-height.
	int w = Window::_width, h = Window::_height;
	std::array<int, 3> left = gui::pixelAt(w * 0.02, h / 2);
	std::array<int, 3> middle = gui::pixelAt(w / 2, h / 2);
	std::array<int, 3> right = gui::pixelAt(w * 0.98, h / 2);
	EXPECT_GT(left[2], left[0] + 60) << "blue end";
	EXPECT_GT(middle[0], middle[1] + 60) << "dark red middle";
	EXPECT_GT(right[0], right[2] + 60) << "orange end";
	// Across, the bar ends at a tenth of the half-height.
	EXPECT_TRUE(gui::isPaper(gui::pixelAt(w / 2, h / 2 + h * 0.07)));
}

TEST(ColourLegends, LimitsShowTwoDecimalsAtTheBarEndsAndReplaceTheOldOnes)
{
	TestScene *scene = gui::freshScene();
	ColourLegend *legend = new ColourLegend(Heat, false, scene);
	scene->addObject(legend);
	legend->setLimits(1, 7);
	// The second call must take away the texts of the first, which are counted below.
	legend->setLimits(0, 2.5);

	ASSERT_NE(legend->lowText(), nullptr);
	ASSERT_NE(legend->highText(), nullptr);
	EXPECT_EQ(legend->lowText()->text(), "0.00");
	EXPECT_EQ(legend->highText()->text(), "2.50");
	// Screen fractions 0.375 and 0.625 across, 0.15 down.
	EXPECT_NEAR(legend->lowText()->centroid().x, -0.25, 0.01);
	// A fraction f across becomes 2f - 1, so 0.625 gives 0.25; a fraction down becomes 1 - 2f, so
	// 0.15 gives 0.7.
	EXPECT_NEAR(legend->highText()->centroid().x, 0.25, 0.01);
	EXPECT_NEAR(legend->highText()->centroid().y, 0.7, 0.01);

	int texts = 0;
	for (Renderable *r : legend->objects())
	{
		// No title is set in this test, so the limits are the only texts expected among the
		// legend's objects.
		texts += (dynamic_cast<Text *>(r) != nullptr);
	}
	EXPECT_EQ(texts, 2) << "the first limits are gone";

	// Temporary objects: after deleteTemps new limits are made afresh.
	legend->deleteTemps();
	// The texts shown before are gone by now, so the legend must not reach for them when it sets
	// new limits.
	legend->setLimits(-1, 1);
	EXPECT_EQ(legend->lowText()->text(), "-1.00");
	Window::deleteQueued();
}

TEST(ColourLegends, TitleOffersItsMenuOnlyWhenTheMenuIsOn)
{
	for (bool menuOn : {false, true})
	{
		TestScene *scene = gui::freshScene();
		ColourLegend *legend = new ColourLegend(Cluster4x, true, scene);
		scene->addObject(legend);
		legend->setTitleMenu(menuOn);
		legend->setTitle("B factor");
		ASSERT_NE(legend->titleButton(), nullptr);
		EXPECT_EQ(legend->titleButton()->text(), "B factor");

		legend->titleButton()->click(true);
		// The cast gives null when no modal is open, so it can come before the check.
		Menu *menu = dynamic_cast<Menu *>(scene->modal());
		if (!menuOn)
		{
			EXPECT_EQ(scene->modal(), nullptr);
			continue;
		}
		ASSERT_NE(menu, nullptr);
		ASSERT_EQ(menu->options().size(), 2u);
		EXPECT_EQ(menu->options()[0]->text(), "prioritise axes");
		EXPECT_EQ(menu->options()[1]->text(), "choose subset");

		// The chosen entry reaches the scene as the bare option tag.
		menu->options()[1]->click(true);
		// The scene is new on each pass, so its list holds this one click and nothing earlier. The
		// tag has an underscore where the label has a space.
		EXPECT_EQ(scene->tags, std::vector<std::string>{"choose_subset"});
	}
}
