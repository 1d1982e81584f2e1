// Owning, removing, picking and keyboard focus over object lists.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "gui_support.h"
#include "toolkit/SimplePolygon.h"

namespace
{
	// A selectable triangle that counts the clicks and hovers reaching it. It is widest at y -
	// size and narrows to a point at y + size, which matters when choosing points to pick.
	class Clickable : public SimplePolygon
	{
	public:
		Clickable(std::string name, float x, float y, float size = 0.1f)
		{
			// The name turns up in the printed focus messages, which the tests search for.
			_name = name;
			addVertex(x - size, y - size, 0);
			addVertex(x + size, y - size, 0);
			addVertex(x, y + size, 0);
			addIndices(0, 1, 2);
			setSelectable(true);
		}

		virtual void click(bool left)
		{
			clicks++;
		}

		virtual bool mouseOver()
		{
			over++;
			return true;
		}

		int clicks = 0;
		int over = 0;
	};

	// Adds nothing to HasRenderables, so the lists can be tested without a scene around them.
	class Owner : public HasRenderables
	{
	};
}

TEST(ObjectLists, SameObjectTwiceThrowsAndNullIsIgnored)
{
	Owner owner;
	SimplePolygon *p = new SimplePolygon();
	owner.addObject(nullptr);
	owner.addObject(p);
	EXPECT_THROW(owner.addObject(p), std::runtime_error);
	EXPECT_THROW(owner.addObjectToFront(p), std::runtime_error);
	// EXPECT_THROW checks only the type, so the add is tried once more to read the message.
	try
	{
		owner.addObject(p);
	}
	catch (const std::runtime_error &e)
	{
		EXPECT_STREQ(e.what(), "trying to add same object twice");
	}
	// Neither the null nor the refused adds changed the list.
	EXPECT_EQ(owner.objectCount(), 1u);
}

TEST(ObjectLists, RemovingTheFocusedOrDraggedObjectClearsIt)
{
	Owner owner;
	SimplePolygon *a = new SimplePolygon(), *b = new SimplePolygon();
	owner.addObject(a);
	owner.addObject(b);
	owner.setChosen(a);
	owner.setDragged(b);
	// Removal must also clear the chosen and dragged pointers, or they would still point at a and
	// b after the deletes below. Once removed, the objects are the caller's to delete.
	owner.removeObject(a);
	owner.removeObject(b);
	EXPECT_EQ(owner.chosen(), nullptr);
	EXPECT_EQ(owner.dragged(), nullptr);
	delete a;
	delete b;
}

TEST(ObjectLists, DeleteTempsQueuesExactlyTheTemporaryObjects)
{
	Owner owner;
	SimplePolygon *keep = new SimplePolygon();
	SimplePolygon *t1 = new SimplePolygon(), *t2 = new SimplePolygon();
	owner.addObject(keep);
	owner.addTempObject(t1);
	owner.addTempObject(t2);
	// The temporaries leave the owner's lists at once but are only queued in Window's static set;
	// the objects go when deleteQueued runs. Emptying the queue here keeps them out of the next
	// test.
	owner.deleteTemps();
	EXPECT_EQ(owner.objects(), std::vector<Renderable *>{keep});
	EXPECT_TRUE(owner.temps().empty());
	EXPECT_EQ(Window::_deleteRenderables.count(t1), 1u);
	EXPECT_EQ(Window::_deleteRenderables.count(t2), 1u);
	Window::deleteQueued();
}

TEST(ObjectLists, ObjectMovesBetweenOwners)
{
	Owner a, b;
	SimplePolygon *p = new SimplePolygon();
	a.addObject(p);
	a.transferObjectToOther(p, &b);
	EXPECT_FALSE(a.hasObject(p));
	EXPECT_TRUE(b.hasObject(p));
}

TEST(Picking, TopmostWinsChildrenFirstAndDisabledAreSkipped)
{
	Owner owner;
	Clickable *under = new Clickable("under", 0, 0, 0.3f);
	Clickable *over = new Clickable("over", 0, 0, 0.3f);
	Clickable *child = new Clickable("child", 0, 0, 0.1f);
	owner.addObject(under);
	owner.addObject(over);
	over->addObject(child);

	EXPECT_EQ(owner.findObject(0, 0), child);
	// The child reaches down only to y = -0.1, so this point misses it. At y = -0.2 the big
	// triangles are still 0.25 wide on each side of the middle, so both contain x = 0.2.
	EXPECT_EQ(owner.findObject(0.2, -0.2), over);
	over->setDisabled(true);
	EXPECT_EQ(owner.findObject(0.2, -0.2), under);
	EXPECT_EQ(owner.findObject(0.9, 0.9), nullptr);
}

TEST(Focus, TabWrapsAndReturnClicksTheFocusedObject)
{
	Owner owner;
	Clickable *a = new Clickable("a", -0.5f, 0);
	SimplePolygon *plain = new SimplePolygon();
	Clickable *b = new Clickable("b", 0.5f, 0);
	owner.addObject(a);
	owner.addObject(plain);
	owner.addObject(b);

	testing::internal::CaptureStdout();
	// With nothing chosen yet, enter answers true; once b is chosen it clicks b and answers false.
	EXPECT_TRUE(owner.enter(false));
	EXPECT_EQ(owner.tab(false), a);
	// The plain polygon between a and b is not selectable, so the step passes over it.
	EXPECT_EQ(owner.tab(false), b);
	EXPECT_EQ(owner.tab(false), a);
	EXPECT_EQ(owner.tab(true), b);
	EXPECT_FALSE(owner.enter(false));
	// From b a step either way lands on a, the only other selectable object. The key is reported
	// as handled, unlike 65 below.
	EXPECT_TRUE(owner.doAccessibilityThings(9, true));
	std::string out = testing::internal::GetCapturedStdout();

	EXPECT_EQ(b->clicks, 1);
	EXPECT_EQ(a->clicks, 0);
	EXPECT_EQ(owner.chosen(), a);
	EXPECT_NE(out.find("Choosing b"), std::string::npos);
	EXPECT_NE(out.find("Checking inside generic object"), std::string::npos);
	EXPECT_FALSE(owner.doAccessibilityThings(65, false));
}

// One object is not selectable and the other is selectable but disabled. The wrapping search must
// stop after going round once instead of looping for ever, and an empty list must give null as
// well.
TEST(Focus, NothingFocusableGivesNothingAfterOnePass)
{
	Owner owner;
	owner.addObject(new SimplePolygon());
	SimplePolygon *off = new SimplePolygon();
	off->setSelectable(true);
	off->setDisabled(true);
	owner.addObject(off);
	testing::internal::CaptureStdout();
	EXPECT_EQ(owner.tab(false), nullptr);
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("Skipping generic object"), std::string::npos);

	Owner none;
	EXPECT_EQ(none.tab(false), nullptr);
}

TEST(Focus, ClickOnTheSceneReachesTheObjectUnderThePointer)
{
	TestScene *scene = gui::freshScene();
	Clickable *c = new Clickable("target", 0.5f, 0.5f, 0.1f);
	scene->addObject(c);
	SDL_MouseButtonEvent left{};
	left.button = SDL_BUTTON_LEFT;
	// GL (0.5, 0.5) is window point (1200, 250).
	scene->mousePressEvent(1200, 250, left);
	// A click takes both a press and a release over the object before it is checked.
	scene->mouseReleaseEvent(1200, 250, left);
	EXPECT_EQ(c->clicks, 1);
	scene->mouseMoveEvent(1200, 250);
	EXPECT_EQ(c->over, 1);
	// This point is GL (-0.875, -0.8), far from the triangle, so the count must stay at 1.
	scene->mousePressEvent(100, 900, left);
	EXPECT_EQ(c->clicks, 1);
	scene->mouseReleaseEvent(100, 900, left);
}
