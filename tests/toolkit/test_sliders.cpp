/*
 * Checks the values that sliders and draggable images report, and how floating texts keep their
 * layout when their wording changes. A drag runs from a device position through the dot to
 * finishedDragging, where a recorder stores the tag and values for the checks. Positions on a
 * slider's track are worked out from the dot's own limits, so they hold wherever the slider is
 * placed. One test sends real mouse events instead, which take effect only when the window ticks.
 * Each test starts from a fresh scene.
 */
#include "gui_support.h"

#include "toolkit/DragResponder.h"
#include "toolkit/Draggable.h"
#include "toolkit/DraggableImage.h"
#include "toolkit/FloatingText.h"
#include "toolkit/Slider.h"
#include "toolkit/Text.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace
{
struct Report
{
	std::string tag;
	double x, y;
};

// Stores the reports in order of arrival, so the last one is the current state. It must outlive
// any drag that reports to it.
struct Recorder : public DragResponder
{
	void finishedDragging(std::string tag, double x, double y) override
	{
		reports.push_back({tag, x, y});
	}
	std::vector<Report> reports;
};

struct Placed
{
	Placed(double min, double max, double step, bool vertical = false)
	{
		scene = gui::freshScene();
		slider = new Slider();
		// Direction and responder are set before setup: the direction decides whether there is a
		// label, and reports already arrive before the first drag.
		slider->vertical = vertical;
		slider->responder = &seen;
		slider->setup("Value", min, max, step);
		slider->setCentre(0.5, 0.5);
		scene->addObject(slider);
	}

	// The pointer, in device coordinates, at a proportion of the track.
	glm::vec2 along(double p)
	{
		// The limits are fractions of the window from its top left, turned into device units by 2f
		// - 1 and 1 - 2f. Only the axis of the track varies with p, and a p outside 0 to 1 gives a
		// pointer beyond the ends.
		glm::vec2 tl = slider->dot()->topLeftLimit();
		glm::vec2 size = slider->dot()->boxLimit();
		double fx = tl.x + size.x * (slider->vertical ? 0 : p);
		double fy = tl.y + size.y * (slider->vertical ? p : 0);
		return glm::vec2(2 * fx - 1, 1 - 2 * fy);
	}

	double dragTo(double p)
	{
		glm::vec2 at = along(p);
		slider->dot()->drag(at.x, at.y);
		// The value comes in x for vertical sliders as well.
		return seen.reports.back().x;
	}

	TestScene *scene;
	Slider *slider;
	Recorder seen;
};
}

TEST(Sliders, EveryPositionGivesOneStepAndTheLastTheMaximum)
{
	struct Case
	{
		double min, max, step;
		// The last step may be shorter than the others: 0 to 1 by 0.3 has five positions, and the
		// fifth gives 1, not 1.2.
		std::vector<double> values;
	} cases[] = {
	    {0, 1, 0.3, {0, 0.3, 0.6, 0.9, 1}},
	    {2, 4, 0.5, {2, 2.5, 3, 3.5, 4}},
	    {-1, 1, 1, {-1, 0, 1}},
	};
	for (const Case &c : cases)
	{
		Placed s(c.min, c.max, c.step);
		int n = s.slider->positions();
		ASSERT_EQ(n, (int)c.values.size());
		for (int i = 0; i < n; i++)
		{
			// Positions are evenly spaced along the track whatever their values, so the second of
			// five lies at 1/4 and gives 0.3.
			EXPECT_NEAR(s.dragTo((double)i / (n - 1)), c.values[i], 1e-9)
			<< c.min << ".." << c.max << " position " << i;
		}
	}

	// 0 to 199 by 1: 200 positions, values 0 to 199 each exactly once.
	Placed s(0, 199, 1);
	ASSERT_EQ(s.slider->positions(), 200);
	std::set<double> seen;
	for (int i = 0; i < 200; i++)
	{
		double v = s.dragTo(i / 199.0);
		EXPECT_EQ(v, (double)i);
		seen.insert(v);
	}
	EXPECT_EQ(seen.size(), 200u);
	EXPECT_EQ(s.dragTo(1.0), 199);
	EXPECT_EQ(s.slider->value(), 199);
}

TEST(Sliders, StartsUnroundedClampsAtTheEndsAndReportsTheirTags)
{
	Placed s(0, 199, 1);
	// Placing the slider already reports its start, before any drag.
	ASSERT_FALSE(s.seen.reports.empty());
	EXPECT_EQ(s.seen.reports.back().tag, "dot");
	EXPECT_EQ(s.seen.reports.back().x, 0);
	EXPECT_EQ(s.slider->label()->text(), "0");

	s.slider->setStart(0.5, 0);
	// Half of 199 is 99.5, reported as the whole step 100; a quarter is 49.75, which gives 50.
	EXPECT_EQ(s.seen.reports.back().x, 100);
	EXPECT_EQ(s.seen.reports.back().tag, "dot");
	s.slider->setStart(0.25, 0);
	EXPECT_EQ(s.seen.reports.back().x, 50);
	EXPECT_EQ(s.slider->label()->text(), "50");

	s.slider->setReturnTag("angle");
	// Well past the end of the track, so the value must stop at the maximum, and the new tag
	// replaces the default "dot".
	glm::vec2 far = s.along(1.7);
	s.slider->dot()->drag(far.x, far.y);
	EXPECT_EQ(s.seen.reports.back().x, 199);
	EXPECT_EQ(s.seen.reports.back().tag, "angle");
	glm::vec2 before = s.along(-0.4);
	s.slider->dot()->drag(before.x, before.y);
	EXPECT_EQ(s.seen.reports.back().x, 0);
	// The dot stays at the end of the track.
	EXPECT_NEAR(s.slider->dot()->centroid().x, s.along(0).x, 1e-4);
}

TEST(Sliders, VerticalSlidersHaveNoLabelAndCountDownwards)
{
	Placed s(0, 10, 1, true);
	EXPECT_EQ(s.slider->label(), nullptr);
	EXPECT_EQ(s.dragTo(0.0), 0);
	EXPECT_EQ(s.dragTo(0.3), 3);
	EXPECT_EQ(s.dragTo(1.0), 10);
	// Down the screen is down in device coordinates.
	EXPECT_LT(s.along(1.0).y, s.along(0.0).y);
}

TEST(Sliders, DraggingTheDotWithTheMouseMovesTheValue)
{
	Placed s(0, 100, 1);
	gui::drawNow();
	glm::ivec2 from = gui::toWindow(s.slider->dot()->centroid());
	glm::ivec2 to = gui::toWindow(glm::vec3(s.along(0.75), 0));
	// The pointer reaches the dot before the button goes down, and the button is released at the
	// target. All four events are handled in the one tick below.
	gui::pushMouse(SDL_MOUSEMOTION, from.x, from.y);
	gui::pushMouse(SDL_MOUSEBUTTONDOWN, from.x, from.y);
	gui::pushMouse(SDL_MOUSEMOTION, to.x, to.y);
	gui::pushMouse(SDL_MOUSEBUTTONUP, to.x, to.y);
	Window::tick();
	// Whole pixels cannot hit the proportion exactly, so one step either way is accepted.
	EXPECT_NEAR(s.slider->value(), 75, 1);
	EXPECT_EQ(s.slider->label()->text(), std::to_string((int)s.slider->value()));
	EXPECT_NEAR(gui::toWindow(s.slider->dot()->centroid()).x, to.x, 2);
}

TEST(Draggables, RoundHalfStepsToEvenAndClampZeroSizedRectangles)
{
	TestScene *scene = gui::freshScene();
	Recorder seen;
	DraggableImage *d = new DraggableImage("assets/images/dot.png", &seen);
	d->setTag("d");
	d->rescale(0.02, 0.02);
	d->setDragCentre(0.5, 0.5);
	// Centred on 0.5, a width of 0.5 makes the track run from 0.25 to 0.75 of the window, which is
	// where the 0.25 in the loop comes from.
	d->setBoxLimit(0.5, 0);
	d->setSteps(4, 1);
	scene->addObject(d);
	struct Case
	{
		// Multiplied by 4 steps and rounded, with halves going to the even number: 0.375 gives 1.5
		// and 0.625 gives 2.5, both reported as 2. Fractions outside 0 to 1 stop at index 0 or 4.
		double fraction;
		double index;
	} cases[] = {{0.375, 2}, {0.625, 2}, {0.2, 1}, {0.0, 0}, {1.0, 4},
	             {1.5, 4}, {-3, 0}};
	for (const Case &c : cases)
	{
		double x = 0.25 + 0.5 * c.fraction;
		d->drag(2 * x - 1, -0.5);
		EXPECT_EQ(seen.reports.back().x, c.index) << c.fraction;
		// No height: the y step is the full count, the dot stays centred.
		EXPECT_EQ(seen.reports.back().y, 1);
		EXPECT_NEAR(d->centroid().y, 0, 1e-5);
	}
}

TEST(FloatingTexts, KeepTheirAnchorAndScaleTheirCornersWithTheText)
{
	TestScene *scene = gui::freshScene();
	FloatingText *none = new FloatingText("C1'", 0, 0);
	for (const Quarn::Vertex &v : none->vertices())
	{
		EXPECT_EQ(glm::vec3(v.extra), glm::vec3(0.f));
	}
	delete none;

	FloatingText *t = new FloatingText("mm", 1, 0.1f);
	t->setPosition(glm::vec3(1, 2, -10));
	// A copy, because changeText alters the array that vertices() returns.
	std::vector<Quarn::Vertex> before = t->vertices();
	double wide = t->textWidth();
	t->changeText("mmmm");
	double ratio = t->textWidth() / wide;
	// Makes sure the width really changed; with a ratio near 1 the checks below would prove
	// nothing.
	EXPECT_GT(ratio, 1.5);
	ASSERT_EQ(t->vertices().size(), before.size());
	for (size_t i = 0; i < before.size(); i++)
	{
		const Quarn::Vertex &v = t->vertices()[i];
		// All corners share the anchor as their position, and their offsets from it are in extra.
		// Only the x offsets grow with the text; the height stays.
		EXPECT_EQ(v.position, glm::vec3(1, 2, -10));
		EXPECT_NEAR(v.extra.x, before[i].extra.x * ratio, 1e-5);
		EXPECT_NEAR(v.extra.y, before[i].extra.y, 1e-5);
		EXPECT_EQ(t->savedVertices()[i].extra, v.extra);
	}

	// From an empty text there is no width to scale from: laid out afresh.
	FloatingText *e = new FloatingText("", 1, 0);
	e->setPosition(glm::vec3(0, 0, -5));
	e->changeText("label");
	ASSERT_EQ(e->vertices().size(), 4u);
	for (const Quarn::Vertex &v : e->vertices())
	{
		// Scaling by a ratio with a zero width below the line would give infinite or NaN offsets.
		EXPECT_TRUE(std::isfinite(v.extra.x) && std::isfinite(v.extra.y));
		EXPECT_EQ(v.position, glm::vec3(0, 0, -5));
	}
	EXPECT_GT(std::fabs(e->vertices()[0].extra.x), 0);

	scene->addObject(t);
	scene->addObject(e);
	gui::drawNow();
}
