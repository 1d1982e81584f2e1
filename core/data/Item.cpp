/*
 * Keeps the links of the item tree, the map from tags to items and the two-step deletion. Adding
 * checks the item first, then sets its parent link and listed flag and gives it a place among the
 * children. deleteItem() unlinks a subtree from the bottom up and files it in a shared set;
 * resolveDeletions() later empties that set and destroys what it held, calling lastRites() before
 * each delete. The tag map and the set have separate locks, and the walks over links and selection
 * flags take neither.
 */
#include "core/data/Item.h"

#include <algorithm>
#include <stdexcept>

int Item::_tagNum = 0;
std::mutex Item::_tagMutex;
std::map<std::string, Item *> Item::_tag2Item;
std::mutex Item::_deleteMutex;
std::set<Item *> Item::_deletedItems;

Item::Item()
{
	issueNextTag();
}

Item::~Item()
{
	{
		std::lock_guard<std::mutex> lock(_tagMutex);
		auto it = _tag2Item.find(_tag);
		if (it != _tag2Item.end() && it->second == this)
		{
			_tag2Item.erase(it);
		}
	}

	{
		// Marked items unlinked from this one must not reach it later.
		std::lock_guard<std::mutex> lock(_deleteMutex);
		_deletedItems.erase(this);
		for (Item *other : _deletedItems)
		{
			if (other->_parent == this)
			{
				other->_parent = nullptr;
			}
		}
	}

	// An item taken out by removeItem() may still name its former parent; _listed is then false
	// and that parent is left alone.
	if (_parent != nullptr && _listed)
	{
		_parent->removeItem(this);
	}

	// The list is emptied and each child's link cleared first, so that a child's destructor does
	// not call removeItem() on this half-destroyed parent.
	std::vector<Item *> children;
	children.swap(_children);
	for (Item *child : children)
	{
		child->_parent = nullptr;
		child->_listed = false;
		delete child;
	}
}

void Item::issueNextTag()
{
	// One lock covers the counter and the map, so no two items get the same tag. The counter is
	// raised before use, which makes the first tag "tag_1".
	std::lock_guard<std::mutex> lock(_tagMutex);
	if (!_tag.empty())
	{
		auto it = _tag2Item.find(_tag);
		if (it != _tag2Item.end() && it->second == this)
		{
			_tag2Item.erase(it);
		}
	}
	_tagNum++;
	_tag = "tag_" + std::to_string(_tagNum);
	_tag2Item[_tag] = this;
}

Item *Item::itemForTag(const std::string &tag)
{
	std::lock_guard<std::mutex> lock(_tagMutex);
	auto it = _tag2Item.find(tag);
	return (it == _tag2Item.end()) ? nullptr : it->second;
}

size_t Item::deletedCount()
{
	std::lock_guard<std::mutex> lock(_deleteMutex);
	return _deletedItems.size();
}

void Item::sanityCheckItem(Item *item) const
{
	if (item == nullptr)
	{
		throw std::runtime_error("item is null");
	}
	// An ancestor added as a child would close a loop, and walks up the parents such as depth()
	// would never end.
	if (hasAncestor(item))
	{
		throw std::runtime_error("Circular item tree.");
	}
	if (item == this)
	{
		throw std::runtime_error("Cannot add item to itself");
	}
	// Unlisting is not enough to pass this check: removeItem() leaves _parent set, while
	// removeSelf(true) clears it.
	if (item->_parent != nullptr)
	{
		throw std::runtime_error("Item already has a parent.");
	}
}

bool Item::hasAncestor(const Item *item) const
{
	for (const Item *p = _parent; p != nullptr; p = p->_parent)
	{
		if (p == item)
		{
			return true;
		}
	}
	return false;
}

void Item::adopt(Item *item)
{
	item->_parent = this;
	item->_listed = true;
}

void Item::addItem(Item *item)
{
	sanityCheckItem(item);
	adopt(item);
	_children.push_back(item);
	// Called once the links are in place, so an override of itemAdded() can already use its
	// parent.
	item->itemAdded();
	triggerResponse();
}

void Item::addItemAfter(Item *item, Item *after)
{
	if (after == nullptr)
	{
		addItem(item);
		return;
	}
	sanityCheckItem(item);
	// The place is looked up before adopt(), so a throw leaves the item without a parent.
	auto it = std::find(_children.begin(), _children.end(), after);
	if (it == _children.end())
	{
		throw std::runtime_error("Cannot add item after another, isn't here");
	}
	adopt(item);
	_children.insert(it + 1, item);
	item->itemAdded();
	triggerResponse();
}

// Leaves the item's _parent as it was. Marked items keep their depth that way, which
// resolveDeletions() needs for its order.
bool Item::removeItem(Item *item)
{
	auto it = std::find(_children.begin(), _children.end(), item);
	if (it == _children.end())
	{
		return false;
	}
	_children.erase(it);
	item->_listed = false;
	return true;
}

void Item::removeSelf(bool clearParent)
{
	if (_parent == nullptr)
	{
		return;
	}
	_parent->removeItem(this);
	_parent->triggerResponse();
	if (clearParent)
	{
		_parent = nullptr;
	}
}

void Item::deleteSelf()
{
	_deleted = true;
	std::lock_guard<std::mutex> lock(_deleteMutex);
	_deletedItems.insert(this);
}

// Children go before their parent, last child first: for A with children B and C the order is C,
// B, A. Each removal shortens _children, which is what ends the loop.
void Item::markSubtree(std::vector<Item *> &marked)
{
	while (!_children.empty())
	{
		Item *child = _children.back();
		child->markSubtree(marked);
		if (!removeItem(child))
		{
			throw std::runtime_error("Removing a child was unsuccessful: " +
			                         child->displayName());
		}
	}
	_deleted = true;
	marked.push_back(this);
}

// Another thread may destroy an item as soon as it is in the set, so the
// marked items go there only once nothing here touches them any more.
void Item::fileMarked(const std::vector<Item *> &marked)
{
	std::lock_guard<std::mutex> lock(_deleteMutex);
	_deletedItems.insert(marked.begin(), marked.end());
}

void Item::deleteChildren()
{
	std::vector<Item *> marked;
	try
	{
		markSubtree(marked);
	}
	catch (...)
	{
		fileMarked(marked);
		throw;
	}
	fileMarked(marked);
}

void Item::deleteItem()
{
	std::vector<Item *> marked;
	try
	{
		markSubtree(marked);
	}
	catch (...)
	{
		// Items unlinked before the throw are in no children list any more, so filing them here is
		// what still gets them destroyed.
		fileMarked(marked);
		throw;
	}
	if (_parent != nullptr)
	{
		_parent->removeItem(this);
		_parent->triggerResponse();
		// Detached: whoever resolves this subtree may do so after the
		// former parent is gone, and must not walk up into it.
		_parent = nullptr;
	}
	fileMarked(marked);
}

void Item::resolveDeletion()
{
	if (!_deleted)
	{
		return;
	}
	lastRites();
	// The destructor also takes the item out of the marked set. Nothing may touch the item after
	// this call.
	delete this;
}

void Item::resolveDeletions()
{
	std::set<Item *> marked;
	{
		std::lock_guard<std::mutex> lock(_deleteMutex);
		// Swapped out so that the lock is released before any delete: the destructor takes
		// _deleteMutex itself, and a std::mutex cannot be locked twice by one thread.
		marked.swap(_deletedItems);
	}

	// Deeper items first, so that no item outlives the parent it names.
	std::vector<std::pair<int, Item *> > order;
	// All depths are read before the first delete, because depth() walks up through parents that
	// may be marked too.
	for (Item *item : marked)
	{
		if (item->_deleted)
		{
			order.push_back(std::make_pair(item->depth(), item));
		}
	}
	std::stable_sort(order.begin(), order.end(),
	                 [](const std::pair<int, Item *> &a,
	                    const std::pair<int, Item *> &b)
	{
		return a.first > b.first;
	});

	for (auto &entry : order)
	{
		entry.second->lastRites();
		delete entry.second;
	}
}

int Item::depth() const
{
	int d = 0;
	for (const Item *p = _parent; p != nullptr; p = p->_parent)
	{
		d++;
	}
	return d;
}

Item *Item::topLevel()
{
	Item *top = this;
	while (top->_parent != nullptr)
	{
		top = top->_parent;
	}
	return top;
}

const Item *Item::constTopLevel() const
{
	const Item *top = this;
	while (top->_parent != nullptr)
	{
		top = top->_parent;
	}
	return top;
}

// Steps through the tree parent first. For a root with children A and B, where A has a child A1,
// the order is root, A, A1, B, null. From A1 the call climbs to A with descend false, so that A
// gives its sibling B and not A1 again.
Item *Item::nextItem(bool descend)
{
	if (descend && !_children.empty())
	{
		return _children.front();
	}
	if (_parent == nullptr)
	{
		return nullptr;
	}
	std::vector<Item *> &siblings = _parent->_children;
	auto it = std::find(siblings.begin(), siblings.end(), this);
	if (it == siblings.end())
	{
		throw std::runtime_error("Can't find self in parent");
	}
	if (it + 1 == siblings.end())
	{
		return _parent->nextItem(false);
	}
	return *(it + 1);
}

Item *Item::previousItem(bool descend)
{
	if (descend)
	{
		return _children.empty() ? this : _children.back();
	}
	if (_parent == nullptr)
	{
		return nullptr;
	}
	std::vector<Item *> &siblings = _parent->_children;
	auto it = std::find(siblings.begin(), siblings.end(), this);
	if (it == siblings.end())
	{
		throw std::runtime_error("Can't find self in parent");
	}
	if (it == siblings.begin())
	{
		return _parent;
	}
	return (*(it - 1))->previousItem(true);
}

// Gives the whole subtree new tags, so the old ones no longer find these items, and sets parent
// links and listed flags again from the children lists.
void Item::readdressParents()
{
	issueNextTag();
	for (Item *child : _children)
	{
		child->_parent = this;
		child->_listed = true;
		child->readdressParents();
	}
}

int Item::addToSelectedCount() const
{
	int count = selected ? 1 : 0;
	for (const Item *child : _children)
	{
		count += child->addToSelectedCount();
	}
	return count;
}

int Item::selectedInTree() const
{
	return constTopLevel()->addToSelectedCount();
}

void Item::deselectAllCascade()
{
	for (Item *child : _children)
	{
		child->deselectAllCascade();
	}
	selected = false;
	triggerResponse();
}

void Item::deselectAll()
{
	topLevel()->deselectAllCascade();
}

void Item::addAllToList(std::vector<Item *> &list)
{
	list.push_back(this);
	for (Item *child : _children)
	{
		child->addAllToList(list);
	}
}

// The search stops at a selected item, so nothing is listed twice. With A selected and its child B
// not, topOnly gives A alone; otherwise the list is A, B, since a selected item brings its whole
// subtree.
void Item::addSelectedToList(std::vector<Item *> &list, bool topOnly)
{
	if (!selected)
	{
		for (Item *child : _children)
		{
			child->addSelectedToList(list, topOnly);
		}
		return;
	}
	if (topOnly)
	{
		list.push_back(this);
		return;
	}
	addAllToList(list);
}

std::vector<Item *> Item::selectedItems(bool topOnly)
{
	std::vector<Item *> list;
	topLevel()->addSelectedToList(list, topOnly);
	return list;
}
