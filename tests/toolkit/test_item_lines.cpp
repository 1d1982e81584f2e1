/*
 * Shows a tree of items as an outline of lines and checks order and indent, collapsing, following
 * changed items, the removal of old groups, clicks with their menus, and the refusal of null
 * arguments. Most tests build an Outline, which hangs four items under a LineGroup in a new scene.
 * They then change the items directly or push mouse events at a line. Changes to the outline show
 * up as frames run, so a test lets the window tick before it checks them. Lines refer to their
 * items, so the fixture removes the scene before it deletes the root item.
 */
#include "gui_support.h"

#include "core/data/Item.h"
#include "toolkit/Image.h"
#include "toolkit/ImageButton.h"
#include "toolkit/ItemLine.h"
#include "toolkit/LineGroup.h"
#include "toolkit/Menu.h"
#include "toolkit/TextButton.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
struct Named : public Item
{
	explicit Named(std::string n, bool pick = true)
	{
		setName(n);
		selectable = pick;
	}

	std::map<std::string, std::string> menuOptions() const override
	{
		return options;
	}

	// Empty by default, in which case a right click opens no menu. Tests may fill it at any time,
	// since menuOptions() reads it at each call.
	std::map<std::string, std::string> options;
};

// R { A { C }, B }
struct Outline
{
	Outline()
	{
		// The item tree is completed before the LineGroup is built from it. Alpha is added before
		// Beta and so becomes the first child group.
		r->addItem(a);
		a->addItem(c);
		r->addItem(b);
		scene = gui::freshScene();
		root = new LineGroup(r, scene);
		root->setArbitrary(0.02, 0.2, (Renderable::Alignment)(Renderable::Left |
		                                                      Renderable::Top));
		scene->addObject(root);
		settle();
	}

	~Outline()
	{
		// The window deletes the scene and with it the outline first.
		gui::freshScene();
		delete r;
	}

	void settle()
	{
		// Two frames, so that work which the first one leaves for the next is done as well.
		for (int i = 0; i < 2; i++)
		{
			Window::tick();
		}
	}

	// Searches depth first from g, or from the root when g is null, and returns nullptr if no line
	// shows the item. Look lines up again after a refresh, because child groups may have been
	// replaced and old pointers with them.
	ItemLine *lineOf(Item *item, LineGroup *g = nullptr)
	{
		g = g ? g : root;
		if (g->item() == item)
		{
			return g->line();
		}
		for (LineGroup *child : g->groups())
		{
			ItemLine *l = lineOf(item, child);
			if (l)
			{
				return l;
			}
		}
		return nullptr;
	}

	// Device y of a line's content (larger is higher on screen).
	float yOf(Item *item)
	{
		// The item must have a line; there is no null check here.
		return lineOf(item)->content()->centroid().y;
	}

	void click(Renderable *r, int button = SDL_BUTTON_LEFT)
	{
		// The centroid is turned into window pixels, as the mouse events need. Motion, press and
		// release are queued together and handled in one frame; a caller that checks the new
		// layout must settle() afterwards.
		glm::ivec2 at = gui::toWindow(r->centroid());
		gui::pushMouse(SDL_MOUSEMOTION, at.x, at.y);
		gui::pushMouse(SDL_MOUSEBUTTONDOWN, at.x, at.y, button);
		gui::pushMouse(SDL_MOUSEBUTTONUP, at.x, at.y, button);
		Window::tick();
	}

	// The items are created before the constructor's body runs, although they are declared below
	// it.
	Named *r = new Named("Root");
	Named *a = new Named("Alpha");
	Named *b = new Named("Beta");
	Named *c = new Named("Gamma");
	TestScene *scene;
	LineGroup *root;
};
}

TEST(ItemLines, StackTheOutlineInOrderWithTrianglesAndDots)
{
	Outline o;
	EXPECT_GT(o.yOf(o.r), o.yOf(o.a));
	EXPECT_GT(o.yOf(o.a), o.yOf(o.c));
	EXPECT_GT(o.yOf(o.c), o.yOf(o.b));

	struct Case
	{
		Item *item;
		bool arrow;
		int depth;
	} cases[] = {{o.r, true, 0}, {o.a, true, 1}, {o.c, false, 2},
	             {o.b, false, 1}};
	for (const Case &c : cases)
	{
		ItemLine *l = o.lineOf(c.item);
		ASSERT_NE(l, nullptr);
		float indent = l->indent();
		EXPECT_GT(indent, 0);
		Renderable *mark = c.arrow ? (Renderable *)l->arrow()
		                           : (Renderable *)l->branch();
		ASSERT_NE(mark, nullptr) << c.item->name();
		EXPECT_EQ(c.arrow ? nullptr : (Renderable *)l->arrow(), nullptr);
		// The content starts one indent right of its triangle or dot.
		EXPECT_NEAR(l->content()->anchor().x - mark->anchor().x, indent, 1e-5);
		// Depth is measured from the root's triangle: Gamma's dot, at depth 2, lies two indents to
		// its right.
		EXPECT_NEAR(mark->anchor().x - o.root->line()->arrow()->anchor().x,
		            c.depth * indent, 1e-5);
	}

	// A leaf at depth 0 has neither.
	Named leaf("Leaf");
	// A new scene takes the old outline with it, so the lines of o must not be used from here on.
	TestScene *scene = gui::freshScene();
	LineGroup *g = new LineGroup(&leaf, scene);
	scene->addObject(g);
	EXPECT_EQ(g->line()->arrow(), nullptr);
	EXPECT_EQ(g->line()->branch(), nullptr);
}

TEST(ItemLines, ClickingATriangleCollapsesAndReopensTheItem)
{
	Outline o;
	float bBefore = o.yOf(o.b);
	ImageButton *arrow = o.lineOf(o.a)->arrow();
	// Copied by value, because the button may be replaced or turned by the clicks below.
	std::vector<Quarn::Vertex> open = arrow->vertices();
	glm::vec3 centre = arrow->centroid();

	o.click(arrow);
	o.settle();
	EXPECT_TRUE(o.a->collapsed);
	EXPECT_TRUE(o.lineOf(o.a)->arrowTurned());
	LineGroup *aGroup = o.root->groups()[0];
	// Collapsing keeps Gamma's group but disables it, and its line no longer takes up room, so
	// Beta moves up.
	for (LineGroup *g : aGroup->groups())
	{
		EXPECT_TRUE(g->isDisabled());
	}
	EXPECT_GT(o.yOf(o.b), bBefore + 1e-3);

	// Fetched again in case the first click led to a new button.
	arrow = o.lineOf(o.a)->arrow();
	o.click(arrow);
	o.settle();
	EXPECT_FALSE(o.a->collapsed);
	EXPECT_FALSE(o.lineOf(o.a)->arrowTurned());
	EXPECT_NEAR(o.yOf(o.b), bBefore, 1e-5);
	arrow = o.lineOf(o.a)->arrow();
	ASSERT_EQ(arrow->vertices().size(), open.size());
	for (size_t i = 0; i < open.size(); i++)
	{
		// Positions are compared relative to the centre, so the check is about shape and
		// direction: a triangle that is still turned would differ.
		glm::vec3 was = open[i].position - centre;
		glm::vec3 now = arrow->vertices()[i].position - arrow->centroid();
		EXPECT_NEAR(glm::length(was - now), 0, 1e-5);
	}
}

TEST(ItemLines, FollowTheirItemsAtTheNextFrame)
{
	Outline o;
	EXPECT_NE(o.lineOf(o.b)->branch(), nullptr);
	Named *d = new Named("Delta");
	o.b->addItem(d);
	// The item has its child already, but the line still shows a dot until frames have run.
	EXPECT_EQ(o.lineOf(o.b)->arrow(), nullptr);
	o.settle();
	EXPECT_NE(o.lineOf(o.b)->arrow(), nullptr);
	EXPECT_EQ(o.lineOf(o.b)->branch(), nullptr);
	ASSERT_NE(o.lineOf(d), nullptr);
	EXPECT_LT(o.yOf(d), o.yOf(o.b));

	// Losing the last child keeps the triangle.
	o.b->removeItem(d);
	// Removing is followed by an explicit childChanged(), while addItem() above needed no such
	// call.
	o.b->childChanged();
	o.settle();
	EXPECT_NE(o.lineOf(o.b)->arrow(), nullptr);
	EXPECT_EQ(o.lineOf(d), nullptr);
	// Delta left the tree and its line is gone, so the test deletes it itself.
	delete d;

	// Renamed items show their new name.
	o.c->setName("Renamed");
	o.c->triggerResponse();
	o.settle();
	TextButton *t = dynamic_cast<TextButton *>(o.lineOf(o.c)->content());
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(t->text(), "Renamed");
}

TEST(ItemLines, OldChildGroupsGoAtTheEndOfTheFrame)
{
	Outline o;
	LineGroup *old = o.root->groups()[0];
	// Converted while alive: the base is virtual, so converting reads it.
	Renderable *oldRenderable = old;
	o.root->refreshGroups();
	// The old group is still allocated at this point, so the new one cannot have the same address
	// and comparing pointers is sound.
	EXPECT_NE(o.root->groups()[0], old);
	EXPECT_FALSE(o.root->hasObject(old));
	// Still alive, queued for the end of the frame.
	EXPECT_EQ(Window::_deleteRenderables.count(oldRenderable), 1u);
	EXPECT_EQ(old->item(), o.a);
	Window::tick();
	// After the tick the pointer serves just as a key to look up; it must not be followed any
	// more.
	EXPECT_EQ(Window::_deleteRenderables.count(oldRenderable), 0u);
}

TEST(ItemLines, ClicksReachTheSceneAndRightClicksOpenMenus)
{
	Outline o;
	o.click(o.lineOf(o.c)->content());
	ASSERT_FALSE(o.scene->tags.empty());
	// A left click arrives at the scene as a tag made of "select_" and the item's own tag.
	EXPECT_EQ(o.scene->tags.back(), "select_" + o.c->tag());

	// Without a menu or options a right click opens nothing.
	o.click(o.lineOf(o.b)->content(), SDL_BUTTON_RIGHT);
	EXPECT_EQ(o.scene->modal(), nullptr);

	o.b->options = {{"Delete", "delete"}, {"Rename", "rename"}};
	// The same pixel that click() will use, kept to compare with where the menu appears.
	glm::ivec2 at = gui::toWindow(o.lineOf(o.b)->content()->centroid());
	o.click(o.lineOf(o.b)->content(), SDL_BUTTON_RIGHT);
	Menu *menu = dynamic_cast<Menu *>(o.scene->modal());
	ASSERT_NE(menu, nullptr);
	ASSERT_EQ(menu->options().size(), 2u);
	EXPECT_EQ(menu->returnObject(), o.b);
	EXPECT_EQ(o.scene->lastX(), at.x);
	// The menu opens at the click point.
	glm::vec2 first = menu->options()[0]->centroid();
	// Window y grows downwards, so the first option must lie at or below the click, with 5 pixels
	// to spare. Its centre may be some way to the side, hence the wide tolerance in x.
	glm::ivec2 shown = gui::toWindow(glm::vec3(first, 0));
	EXPECT_NEAR(shown.x, at.x, 0.3 * Window::_width);
	EXPECT_GT(shown.y, at.y - 5);
	o.scene->removeModal();
}

TEST(ItemLines, RefuseNullItemsAndGroups)
{
	Named item("x");
	TestScene *scene = gui::freshScene();
	LineGroup *g = new LineGroup(&item, scene);
	scene->addObject(g);
	struct Case
	{
		// Each constructor call is wrapped in a function so that it runs, and throws, inside the
		// try block.
		std::function<void()> make;
		std::string error;
	} cases[] = {
	    {[&] { ItemLine l(g, nullptr); }, "Cannot make ItemLine from nullptr Item."},
	    {[&] { ItemLine l(nullptr, &item); },
	     "Cannot make ItemLine from nullptr LineGroup."},
	    {[&] { LineGroup l(nullptr, scene); },
	     "Cannot make LineGroup from nullptr Item."},
	};
	for (const Case &c : cases)
	{
		try
		{
			c.make();
			// Reached just when the constructor accepted a null argument.
			ADD_FAILURE() << "no error for " << c.error;
		}
		catch (const std::runtime_error &e)
		{
			EXPECT_EQ(std::string(e.what()), c.error);
		}
	}
}
