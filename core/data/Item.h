// A node of a tree of selectable, deletable things shown as a collapsible
// outline: a unique tag by which the outline's buttons find it, a parent,
// ordered children, display flags and a two-step deletion (mark and
// unlink, then destroy together).
//
// Tags and the tag map: any thread, guarded by _tagMutex. The set of
// marked items: any thread, guarded by _deleteMutex. Links and flags: one
// thread at a time per tree.
// Destroying an item unlinks it from its parent and destroys its children.
#ifndef KELVO_DATA_ITEM_H
#define KELVO_DATA_ITEM_H

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "toolkit/HasResponder.h"
#include "toolkit/Responder.h"

class ButtonResponder;
class Menu;
class Renderable;

class Item : public HasResponder<Responder<Item> >
{
public:
	Item();
	virtual ~Item();

	virtual std::string displayName() const
	{
		return _name;
	}

	// A ready-made context menu; none by default.
	virtual Menu *rightClickMenu()
	{
		return nullptr;
	}

	// A drawable shown instead of the outline's own line content.
	virtual Renderable *customRenderable(ButtonResponder *)
	{
		return nullptr;
	}

	// Menu option text to returned tag, used when rightClickMenu gives none.
	virtual std::map<std::string, std::string> menuOptions() const
	{
		return {};
	}

	virtual void lastRites() {}
	virtual void itemAdded() {}

	void addItem(Item *item);
	void addItemAfter(Item *item, Item *after);
	// Throws std::runtime_error when item cannot become a child.
	void sanityCheckItem(Item *item) const;
	bool hasAncestor(const Item *item) const;
	bool removeItem(Item *item);
	void childChanged()
	{
		triggerResponse();
	}
	void removeSelf(bool clearParent);

	void deleteSelf();
	void deleteChildren();
	void deleteItem();
	void resolveDeletion();
	// Destroys every marked item, children before their parents.
	static void resolveDeletions();

	int depth() const;
	Item *topLevel();
	const Item *constTopLevel() const;
	Item *previousItem(bool descend);
	Item *nextItem(bool descend);

	void readdress()
	{
		readdressParents();
	}
	void readdressParents();

	int selectedInTree() const;
	void deselectAll();
	std::vector<Item *> selectedItems(bool topOnly);
	void addAllToList(std::vector<Item *> &list);

	const std::string &tag() const
	{
		return _tag;
	}

	const std::string &name() const
	{
		return _name;
	}

	void setName(const std::string &name)
	{
		_name = name;
	}

	Item *parent() const
	{
		return _parent;
	}

	const std::vector<Item *> &children() const
	{
		return _children;
	}

	size_t childCount() const
	{
		return _children.size();
	}

	Item *child(size_t i) const
	{
		return _children[i];
	}

	// The living item with this tag, or null.
	static Item *itemForTag(const std::string &tag);
	// Marked items not yet destroyed.
	static size_t deletedCount();

	bool editable = false;
	bool selectable = false;
	bool collapsed = false;
	bool childrenHidden = false;
	bool disabled = false;
	bool selected = false;

	bool isDeleted() const
	{
		return _deleted;
	}

	static int _tagNum;
	static std::mutex _tagMutex;
	static std::map<std::string, Item *> _tag2Item;
private:
	void issueNextTag();
	void markSubtree(std::vector<Item *> &marked);
	static void fileMarked(const std::vector<Item *> &marked);
	void adopt(Item *item);
	int addToSelectedCount() const;
	void deselectAllCascade();
	void addSelectedToList(std::vector<Item *> &list, bool topOnly);

	std::string _tag;
	bool _deleted = false;
	// Whether the parent's children list holds this item.
	bool _listed = false;
	std::string _name;
	Item *_parent = nullptr;
	std::vector<Item *> _children;

	static std::mutex _deleteMutex;
	static std::set<Item *> _deletedItems;
};

#endif
