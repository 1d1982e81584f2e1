// Scenes as the user sees them: background, title, Back button and banner
// where they belong, clicks that reach buttonPressed, hover, going back,
// and index picking through the offscreen targets.
#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "gui_support.h"
#include "toolkit/Button.h"
#include "toolkit/Image.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"

namespace
{
	// Window rectangle covered by an object's vertices.
	struct Extent
	{
		// Top left and bottom right corners in pixels, with y growing downwards.
		int x0, y0, x1, y1;
		glm::ivec2 centre() const
		{
			return {(x0 + x1) / 2, (y0 + y1) / 2};
		}
	};

	Extent extentOf(Renderable *r)
	{
		glm::vec3 lo, hi;
		r->boundaries(&lo, &hi);
		// Device y grows upwards and window y downwards, so the top left corner pairs the lowest x
		// with the highest y.
		glm::ivec2 a = gui::toWindow(glm::vec3(lo.x, hi.y, 0));
		glm::ivec2 b = gui::toWindow(glm::vec3(hi.x, lo.y, 0));
		return {a.x, a.y, b.x, b.y};
	}

	// Opens a scene on top of parent, with its title set before it is shown. The pointer goes
	// stale once the user goes back, since that deletes the scene.
	TestScene *childScene(TestScene *parent, std::string title)
	{
		TestScene *scene = new TestScene(parent);
		scene->setPendingTitle(title);
		scene->show();
		return scene;
	}

	// A small triangle that passes its number to the shader, so a pick at its place can be checked
	// against a known index.
	class Indexed : public SimplePolygon
	{
	public:
		Indexed(unsigned int index, glm::vec2 at) : _index(index)
		{
			setVertexShaderFile("assets/shaders/box.vsh");
			setFragmentShaderFile("tests/data/shaders/indexed.fsh");
			for (glm::vec2 d : {glm::vec2(-0.05, -0.05), glm::vec2(0.05, -0.05),
			                    glm::vec2(0, 0.05)})
			{
				// In 8-bit channels this is 204, 26, 26, the colour the picking test looks for on
				// screen.
				addVertex(at.x + d.x, at.y + d.y, 0)->color =
				glm::vec4(0.8, 0.1, 0.1, 1);
			}
			addIndices(0, 1, 2);
		}

		virtual void extraUniforms()
		{
			// glUniform1ui writes to the program in use, so this must run while _program is bound.
			// A name the shader lacks gives location -1, which OpenGL ignores silently.
			GLint loc = glGetUniformLocation(_program, "object_index");
			glUniform1ui(loc, _index);
		}
	private:
		unsigned int _index;
	};

	// Prepares the index target that checkIndex depends on, after the ordinary setup has run.
	class PickingScene : public TestScene
	{
	public:
		virtual void setup()
		{
			TestScene::setup();
			prepareDepthColourIndex(false);
		}
	};
}

TEST(Scenes, TitleBackButtonAndBannerShowWhereTheyBelong)
{
	TestScene *top = gui::freshScene();
	EXPECT_EQ(top->backButton(), nullptr);
	TestScene *scene = childScene(top, "Project menu");
	scene->setInformation("Nothing loaded yet");
	// The pixel checks below read what was drawn, so the frame has to be finished first.
	gui::drawNow();
	gui::screenshot("/tmp/kelvo_scene.png");

	ASSERT_NE(scene->title(), nullptr);
	ASSERT_NE(scene->backButton(), nullptr);
	ASSERT_NE(scene->information(), nullptr);

	// Title centred at (0.5, 0.1), Back's left edge at (0.02, 0.06),
	// banner centred at (0.5, 0.16) of the window.
	Extent title = extentOf(scene->title());
	Extent back = extentOf(scene->backButton());
	Extent banner = extentOf(scene->information());
	// The window is 1600 by 1000 pixels: 0.5 * 1600 = 800 and 0.1 * 1000 = 100, while Back's edge
	// is at 0.02 * 1600 = 32. The margin of 2 absorbs rounding to whole pixels.
	EXPECT_NEAR(title.centre().x, 800, 2);
	EXPECT_NEAR(title.centre().y, 100, 2);
	EXPECT_NEAR(back.x0, 32, 2);
	EXPECT_NEAR(back.centre().y, 60, 2);
	EXPECT_NEAR(banner.centre().x, 800, 2);
	EXPECT_NEAR(banner.centre().y, 160, 2);

	for (const Extent &e : {title, back, banner})
	{
		EXPECT_GT(gui::inkPixels(e.x0, e.y0, e.x1, e.y1), 200);
	}
	// Paper, not ink, below the banner and in the corners.
	EXPECT_EQ(gui::inkPixels(200, 300, 1400, 900), 0);
	EXPECT_EQ(gui::inkPixels(1500, 10, 1590, 60), 0);
	auto paper = gui::pixelAt(800, 600);
	EXPECT_GT(paper[0], 220);
	EXPECT_GT(paper[1], 220);
	EXPECT_GT(paper[2], 200);
}

TEST(Scenes, ClickOnAButtonReachesTheSceneWithItsTag)
{
	TestScene *scene = gui::freshScene();
	TextButton *b = new TextButton("Open", scene);
	b->setReturnTag("model_7A");
	b->setCentre(0.5, 0.5);
	scene->addObject(b);
	Window::tick();

	glm::ivec2 at = extentOf(b).centre();
	// The right button goes first, so that left() ends up describing the later, left click. Both
	// clicks report the tag.
	gui::pushMouse(SDL_MOUSEBUTTONDOWN, at.x, at.y, SDL_BUTTON_RIGHT);
	gui::pushMouse(SDL_MOUSEBUTTONUP, at.x, at.y, SDL_BUTTON_RIGHT);
	gui::pushMouse(SDL_MOUSEBUTTONDOWN, at.x, at.y);
	gui::pushMouse(SDL_MOUSEBUTTONUP, at.x, at.y);
	Window::tick();
	// An assertion that stops the test, since tags[0] is read just below.
	ASSERT_EQ(scene->tags, (std::vector<std::string>{"model_7A", "model_7A"}));
	EXPECT_TRUE(b->left());
	EXPECT_EQ(Button::tagEnd(scene->tags[0], "model_"), "7A");

	// Off the button: nothing reported.
	gui::pushMouse(SDL_MOUSEBUTTONDOWN, 100, 900);
	gui::pushMouse(SDL_MOUSEBUTTONUP, 100, 900);
	Window::tick();
	EXPECT_EQ(scene->tags.size(), 2u);
}

TEST(Scenes, HoverChangesTheButtonsLook)
{
	TestScene *scene = gui::freshScene();
	TextButton *b = new TextButton("Hover me", scene);
	b->setCentre(0.5, 0.5);
	scene->addObject(b);
	gui::drawNow();
	Extent e = extentOf(b);
	// The baseline: after the pointer leaves, the same rectangle must hold exactly this many ink
	// pixels again.
	int plain = gui::inkPixels(e.x0, e.y0, e.x1, e.y1);

	gui::pushMouse(SDL_MOUSEMOTION, e.centre().x, e.centre().y);
	Window::tick();
	EXPECT_TRUE(b->isHighlighted());
	gui::drawNow();
	// Measured anew, because the highlighted button is larger than the rectangle taken before.
	Extent big = extentOf(b);
	EXPECT_GT(big.x1 - big.x0, e.x1 - e.x0);
	auto shown = gui::pixelAt(e.centre().x, e.centre().y);
	int highlighted = gui::inkPixels(big.x0, big.y0, big.x1, big.y1);
	EXPECT_NE(highlighted, plain);

	gui::pushMouse(SDL_MOUSEMOTION, 100, 900);
	Window::tick();
	EXPECT_FALSE(b->isHighlighted());
	gui::drawNow();
	EXPECT_EQ(gui::inkPixels(e.x0, e.y0, e.x1, e.y1), plain);
	(void)shown;
}

// A scene whose first refresh is interrupted by a request, as a worker's
// notice can arrive while the main thread refreshes.
class RefreshCounting : public TestScene
{
public:
	void refresh() override
	{
		refreshes++;
		// Asks again only from the first run; asking each time would keep a refresh pending for
		// ever.
		if (refreshes == 1)
		{
			requestRefresh();
		}
	}

	int refreshes = 0;
};

TEST(Scenes, ARefreshAskedForWhileOneRunsIsNotLost)
{
	RefreshCounting scene;
	scene.doThings();
	EXPECT_EQ(scene.refreshes, 0);
	scene.requestRefresh();
	// The request made inside this refresh must stay pending for the next doThings. Clearing the
	// request after refresh returns, instead of before it starts, would wipe it out and leave the
	// count at 1.
	scene.doThings();
	EXPECT_EQ(scene.refreshes, 1);
	scene.doThings();
	EXPECT_EQ(scene.refreshes, 2);
	scene.doThings();
	EXPECT_EQ(scene.refreshes, 2);
}

TEST(Scenes, BackReturnsToThePreviousSceneAndDeletesThisOne)
{
	TestScene *top = gui::freshScene();
	TestScene *scene = childScene(top, "Second");
	Window::tick();
	// Taken before the click, as the scene and its button are gone after the tick.
	glm::ivec2 at = extentOf(scene->backButton()).centre();
	gui::pushMouse(SDL_MOUSEBUTTONDOWN, at.x, at.y);
	gui::pushMouse(SDL_MOUSEBUTTONUP, at.x, at.y);
	Window::tick();
	EXPECT_EQ(Window::_current, top);
	// Still one: returning to a scene shows it without setting it up again.
	EXPECT_EQ(top->setups, 1);
	EXPECT_TRUE(Window::_toDelete.empty());
}

TEST(Scenes, BannerGoesWhenPressedOrEmptied)
{
	TestScene *scene = gui::freshScene();
	scene->setInformation("Click to hide");
	gui::drawNow();
	// Kept as plain coordinates, because pressing the banner removes it.
	glm::ivec2 at = extentOf(scene->information()).centre();
	gui::pushMouse(SDL_MOUSEBUTTONDOWN, at.x, at.y);
	gui::pushMouse(SDL_MOUSEBUTTONUP, at.x, at.y);
	Window::tick();
	EXPECT_EQ(scene->information(), nullptr);

	scene->setInformation("Again");
	EXPECT_NE(scene->information(), nullptr);
	scene->setInformation("");
	EXPECT_EQ(scene->information(), nullptr);
}

TEST(Picking, IndexTargetFindsTheObjectUnderThePointer)
{
	PickingScene *scene = new PickingScene();
	gui::showInstead(scene);
	scene->addObject(new Indexed(4, {-0.5f, 0.5f}));
	scene->addObject(new Indexed(11, {0.5f, -0.5f}));
	gui::drawNow();

	// Coordinates are in device units. The point lies just under the triangle's centre, between
	// its base at 0.45 and its tip at 0.55; where nothing was drawn the answer is -1.
	EXPECT_EQ(scene->checkIndex(-0.5, 0.49), 4);
	EXPECT_EQ(scene->checkIndex(0.5, -0.51), 11);
	EXPECT_EQ(scene->checkIndex(0, 0), -1);
	// The right and top borders would fall one past the last pixel, so they must count as a miss
	// and not be read.
	EXPECT_EQ(scene->checkIndex(1, 0), -1);
	EXPECT_EQ(scene->checkIndex(0, 1), -1);
	// The composite shows the picture too.
	glm::ivec2 at = gui::toWindow({-0.5f, 0.49f, 0});
	EXPECT_TRUE(gui::near(gui::pixelAt(at.x, at.y), 204, 26, 26, 12));

	ASSERT_TRUE(gui::resizeFromOutside(1000, 1000));
	// The new size arrives as an event, so ticks are needed before the window knows it.
	gui::tickUntil([] { return Window::_width == 1000; });
	ASSERT_EQ(Window::_width, 1000);
	EXPECT_EQ(scene->pixelWidth(), 1000);
	EXPECT_EQ(scene->pixelHeight(), 1000);
	gui::drawNow();
	// The picking targets must follow the window: device x = 0.5 is pixel 1200 at a width of 1600
	// but pixel 750 at 1000.
	EXPECT_EQ(scene->checkIndex(-0.5, 0.49), 4);
	EXPECT_EQ(scene->checkIndex(0.5, -0.51), 11);
	at = gui::toWindow({0.5f, -0.51f, 0});
	EXPECT_TRUE(gui::near(gui::pixelAt(at.x, at.y), 204, 26, 26, 12));

	// Restores the size that the pixel positions in the other tests rely on.
	ASSERT_TRUE(gui::resizeFromOutside(1600, 1000));
	gui::tickUntil([] { return Window::_width == 1600; });
	gui::freshScene();
}

TEST(Widgets, ImageKeepsItsProportionsAndRescales)
{
	Image image("assets/images/box.png");
	EXPECT_EQ(image.pictureWidth(), 256);
	EXPECT_EQ(image.pictureHeight(), 128);
	// The picture is twice as wide as high. In device units a window of 1600 by 1000 shrinks
	// widths by 1000 / 1600, so a height of 1 goes with a width of 1.25.
	EXPECT_NEAR(image.maximalWidth(), 2 * 1000.0 / 1600, 1e-6);
	EXPECT_NEAR(image.maximalHeight(), 1.0, 1e-6);
	// The height becomes 0.1 and the width follows the proportions, 0.1 * 1.25 = 0.125, whatever
	// width was asked for.
	image.rescale(0.1, 0.1);
	EXPECT_NEAR(image.maximalWidth(), 0.125, 1e-6);
	EXPECT_NEAR(image.maximalHeight(), 0.1, 1e-6);
}

TEST(Widgets, TagEndsAndButtonRules)
{
	struct Case
	{
		// A tag that lacks the prefix and one that consists of it alone give the same result, so a
		// caller cannot tell them apart by it.
		const char *tag, *prefix, *expect;
	} cases[] = {
		{"model_7A", "model_", "7A"}, {"model", "model_", ""},
		{"entity_x", "model_", ""}, {"model_", "model_", ""},
		{"abc", "", "abc"},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(Button::tagEnd(c.tag, c.prefix), c.expect) << c.tag;
	}

	TestScene *scene = gui::freshScene();
	TextButton action("Act", scene);
	int runs = 0;
	action.setFunction([&] { runs++; });
	action.click(true);
	EXPECT_EQ(runs, 1);

	TextButton inert("Inert", scene);
	inert.setReturnTag("inert");
	// An inert button ignores both the click and the pointer, so no tag reaches the scene and it
	// does not highlight.
	inert.setInert(true);
	inert.click(true);
	EXPECT_FALSE(inert.mouseOver());
	EXPECT_FALSE(inert.isHighlighted());
	EXPECT_TRUE(scene->tags.empty());
}

// With the window, each scene goes before the scene it was opened from,
// which its destructor may still reach.
TEST(Scenes, ScenesGoWithTheWindowNewestFirst)
{
	// Static because a local class cannot use the automatic variables of the function around it.
	static std::vector<std::string> gone;
	struct Recording : public TestScene
	{
		Recording(Scene *previous, const std::string &name)
		: TestScene(previous), name(name) {}
		~Recording() override { gone.push_back(name); }
		std::string name;
	};
	Recording *root = new Recording(nullptr, "root");
	gui::showInstead(root);
	// Never made current itself, so deleteScenes has to reach it by way of the leaf.
	Recording *mid = new Recording(root, "mid");
	Recording *leaf = new Recording(mid, "leaf");
	Window::setCurrentScene(leaf, true);
	// Only deletions from here on count.
	gone.clear();
	Window::deleteScenes();
	EXPECT_EQ(gone, (std::vector<std::string>{"leaf", "mid", "root"}));
	EXPECT_EQ(Window::_current, nullptr);
	// Leaves a current scene behind, since deleteScenes set it to null.
	gui::freshScene();
}
