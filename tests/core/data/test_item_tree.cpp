/*
 * Checks a tree of items: tags, parent and child links, walking, selection and the two ways an
 * item ends. deleteItem marks an item with its subtree and unlinks them, and a later static call
 * destroys them; a plain delete destroys at once. Tags and pending deletions are kept for the
 * whole program, so some checks compare with a number taken earlier. Test nodes write their names
 * into lists, which shows the order in which they go.
 */
#include "core/data/Item.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
// Counts its notifications and its destruction into shared tallies.
struct Node : public Item
{
	Node(std::string n, std::vector<std::string> *rites = nullptr,
	     std::vector<std::string> *gone = nullptr)
	: rites(rites), gone(gone)
	{
		setName(n);
	}

	~Node() override
	{
		if (gone)
		{
			gone->push_back(name());
		}
	}

	void lastRites() override
	{
		if (rites)
		{
			rites->push_back(name());
		}
	}

	std::vector<std::string> *rites;
	std::vector<std::string> *gone;
};

struct Counter : public Responder<Item>
{
	void respond() override { calls++; }
	int calls = 0;
};

int tag_number(const Item &item)
{
	return std::stoi(item.tag().substr(4));
}

// An empty result means that nothing was thrown; exceptions other than runtime errors pass through
// to the test.
std::string error_of(const std::function<void()> &f)
{
	try
	{
		f();
	}
	catch (const std::runtime_error &e)
	{
		return e.what();
	}
	return "";
}

// A(B(D), C)
struct Tree
{
	Tree()
	{
		a->addItem(b);
		b->addItem(d);
		a->addItem(c);
	}

	// Pending deletions are settled first; deleting a then takes along whatever still hangs below
	// it. An item that a test has taken out of the tree must be deleted by that test.
	~Tree()
	{
		Item::resolveDeletions();
		delete a;
	}

	std::vector<std::string> rites, gone;
	Node *a = new Node("A", &rites, &gone);
	Node *b = new Node("B", &rites, &gone);
	Node *c = new Node("C", &rites, &gone);
	Node *d = new Node("D", &rites, &gone);
};
}

TEST(ItemTree, IssuesConsecutiveTagsAndReaddressesSubtrees)
{
	Item first, second;
	EXPECT_EQ(tag_number(second), tag_number(first) + 1);
	EXPECT_EQ(first.tag().substr(0, 4), "tag_");
	EXPECT_EQ(Item::itemForTag(first.tag()), &first);

	Tree t;
	std::vector<std::string> old = {t.a->tag(), t.b->tag(), t.d->tag(),
	                                t.c->tag()};
	t.a->readdress();
	for (const std::string &tag : old)
	{
		EXPECT_EQ(Item::itemForTag(tag), nullptr) << tag;
	}
	for (Item *i : {(Item *)t.a, (Item *)t.b, (Item *)t.c, (Item *)t.d})
	{
		EXPECT_EQ(Item::itemForTag(i->tag()), i);
		EXPECT_GT(tag_number(*i), tag_number(second));
	}
	EXPECT_EQ(t.d->parent(), t.b);
}

TEST(ItemTree, RefusesBadChildrenBeforeChangingAnything)
{
	Tree t;
	Node stray("stray");
	struct Case
	{
		std::function<void()> act;
		std::string error;
	} cases[] = {
	    {[&] { t.b->addItem(t.b); }, "Cannot add item to itself"},
	    {[&] { t.d->addItem(t.b); }, "Circular item tree."},
	    {[&] { t.d->addItem(t.a); }, "Circular item tree."},
	    {[&] { t.c->addItem(t.d); }, "Item already has a parent."},
	    {[&] { t.c->addItem(nullptr); }, "item is null"},
	    {[&] { t.a->addItemAfter(&stray, t.d); },
	     "Cannot add item after another, isn't here"},
	};
	// The cases share one tree, so the checks after the loop would show a change left by a refused
	// call. Adding b below d breaks two rules, as b also has a parent, and the circular error is
	// the one reported.
	for (const Case &c : cases)
	{
		EXPECT_EQ(error_of(c.act), c.error);
	}
	EXPECT_EQ(t.a->children(), (std::vector<Item *>{t.b, t.c}));
	EXPECT_EQ(t.b->children(), (std::vector<Item *>{t.d}));
	EXPECT_EQ(t.c->childCount(), 0u);
	EXPECT_EQ(stray.parent(), nullptr);
}

TEST(ItemTree, AddsAfterASiblingAndNotifiesTheParent)
{
	Tree t;
	Counter seen;
	t.a->setResponder(&seen);
	Node *e = new Node("E");
	t.a->addItemAfter(e, t.b);
	EXPECT_EQ(t.a->children(), (std::vector<Item *>{t.b, e, t.c}));
	EXPECT_EQ(e->parent(), t.a);
	EXPECT_EQ(e->depth(), 1);
	EXPECT_EQ(seen.calls, 1);
	// seen is destroyed before the tree, so a must let go of it first.
	t.a->removeResponder(&seen);
}

TEST(ItemTree, WalksForwardsInPreOrderAndBackwardsOneLevel)
{
	Tree t;
	std::vector<Item *> walked;
	for (Item *i = t.a; i != nullptr; i = i->nextItem(true))
	{
		walked.push_back(i);
	}
	EXPECT_EQ(walked, (std::vector<Item *>{t.a, t.b, t.d, t.c}));
	EXPECT_EQ(t.c->previousItem(false), t.d);
	EXPECT_EQ(t.b->previousItem(false), t.a);
	EXPECT_EQ(t.a->previousItem(false), nullptr);
	EXPECT_EQ(t.d->depth(), 2);
	EXPECT_EQ(t.d->topLevel(), t.a);

	// b no longer lists d, so d has no place from which to step either way; it also has to be
	// deleted by hand below.
	t.b->removeItem(t.d);
	EXPECT_EQ(error_of([&] { t.d->nextItem(false); }),
	          "Can't find self in parent");
	EXPECT_EQ(error_of([&] { t.d->previousItem(false); }),
	          "Can't find self in parent");
	delete t.d;
}

TEST(ItemTree, SelectsTopItemsOrWholeSubtrees)
{
	Tree t;
	t.b->selected = true;
	// Only b carries the flag. Asked from its sibling c, the tree gives b alone, or b with its
	// child d when whole subtrees are wanted.
	EXPECT_EQ(t.c->selectedItems(true), (std::vector<Item *>{t.b}));
	EXPECT_EQ(t.c->selectedItems(false), (std::vector<Item *>{t.b, t.d}));
	EXPECT_EQ(t.d->selectedInTree(), 1);

	Counter seen;
	t.d->setResponder(&seen);
	t.c->selected = true;
	t.d->deselectAll();
	EXPECT_EQ(t.a->selectedInTree(), 0);
	EXPECT_EQ(seen.calls, 1);
	t.d->removeResponder(&seen);
}

TEST(ItemTree, DeletionMarksAndUnlinksThenDestroysChildrenBeforeParents)
{
	Tree t;
	Counter seen;
	t.a->setResponder(&seen);
	// Earlier tests may have left deletions pending, so only the increase is compared.
	size_t before = Item::deletedCount();

	t.b->deleteItem();
	EXPECT_TRUE(t.b->isDeleted());
	EXPECT_TRUE(t.d->isDeleted());
	EXPECT_FALSE(t.a->isDeleted());
	EXPECT_EQ(t.a->children(), (std::vector<Item *>{t.c}));
	EXPECT_EQ(t.b->childCount(), 0u);
	EXPECT_EQ(seen.calls, 1);
	EXPECT_EQ(Item::deletedCount(), before + 2);
	EXPECT_TRUE(t.gone.empty());

	Item::resolveDeletions();
	EXPECT_EQ(t.rites, (std::vector<std::string>{"D", "B"}));
	EXPECT_EQ(t.gone, (std::vector<std::string>{"D", "B"}));
	EXPECT_EQ(Item::deletedCount(), 0u);
	t.a->removeResponder(&seen);
}

TEST(ItemTree, DestroyingAnItemUnlinksItAndDestroysItsChildren)
{
	Tree t;
	// Copied now, because t.d dangles once b is deleted.
	std::string dTag = t.d->tag();
	delete t.b;
	EXPECT_EQ(t.a->children(), (std::vector<Item *>{t.c}));
	// The body of ~Node runs before the base destructor, which destroys the children, so here the
	// parent is noted first, the reverse of a resolved deletion.
	EXPECT_EQ(t.gone, (std::vector<std::string>{"B", "D"}));
	EXPECT_EQ(Item::itemForTag(dTag), nullptr);

	// A marked item whose parent is destroyed first no longer names it.
	Node *e = new Node("E", &t.rites, &t.gone);
	t.c->addItem(e);
	t.c->deleteSelf();
	t.c->removeSelf(false);
	e->deleteItem();
	// c goes before the pending e, which must then be destroyed without reaching back to it.
	delete t.c;
	Item::resolveDeletions();
	EXPECT_EQ(t.gone.back(), "E");
	EXPECT_EQ(t.a->childCount(), 0u);
}

TEST(ItemTree, WorkersMakeAndDeleteTreesWhileOthersResolve)
{
	std::atomic<int> destroyed{0};
	struct Counted : public Item
	{
		explicit Counted(std::atomic<int> *n) : n(n) {}
		~Counted() override { (*n)++; }
		std::atomic<int> *n;
	};

	const int workers = 4, rounds = 50;
	std::vector<std::thread> threads;
	for (int w = 0; w < workers; w++)
	{
		threads.emplace_back([&]()
		{
			for (int r = 0; r < rounds; r++)
			{
				Counted *root = new Counted(&destroyed);
				for (int i = 0; i < 3; i++)
				{
					Counted *child = new Counted(&destroyed);
					root->addItem(child);
					child->addItem(new Counted(&destroyed));
				}
				// The pending deletions are shared between threads, so another worker may destroy
				// this child and its own child; the tally is atomic for that reason.
				root->child(1)->deleteItem();
				Item::resolveDeletions();
				root->deleteItem();
				Item::resolveDeletions();
			}
		});
	}
	for (std::thread &t : threads)
	{
		t.join();
	}
	Item::resolveDeletions();
	// Each round makes 1 root, 3 children and 3 grandchildren, 7 items, so 4 * 50 * 7 = 1400 have
	// to be destroyed.
	EXPECT_EQ(destroyed.load(), workers * rounds * 7);
	EXPECT_EQ(Item::deletedCount(), 0u);
}
