/*
 * Builds a tree of groups that follows the tree of items, stacks the children of a group under its
 * line, and handles clicks. Constructing a group constructs its descendants, and the top one then
 * lays out the whole tree. Refreshes and toggles also go back to the top, because a group that
 * changes height moves what lies below it. Left clicks that are not toggles climb from responder
 * to responder, while right clicks end here.
 */
#include "toolkit/LineGroup.h"

#include <stdexcept>

#include "core/data/Item.h"
#include "toolkit/ItemLine.h"
#include "toolkit/Menu.h"
#include "toolkit/Scene.h"
#include "toolkit/Window.h"

namespace
{
	const Renderable::Alignment LeftTop =
	(Renderable::Alignment)(Renderable::Left | Renderable::Top);
}

LineGroup::LineGroup(Item *item, Scene *scene) : Button(scene)
{
	_scene = scene;
	initialise(item, nullptr);
}

LineGroup::LineGroup(Item *item, LineGroup *parent) : Button(parent)
{
	initialise(item, parent);
}

void LineGroup::initialise(Item *item, LineGroup *parent)
{
	if (item == nullptr)
	{
		throw std::runtime_error("Cannot make LineGroup from nullptr Item.");
	}
	_item = item;
	_parent = parent;
	if (parent != nullptr)
	{
		_top = parent->_top;
		_scene = parent->_scene;
	}
	else
	{
		_top = this;
	}

	_line = new ItemLine(this, item);
	addObject(_line);
	setupGroups();
	setName(item->displayName() + " group");

	if (parent == nullptr)
	{
		reorganiseHeights();
	}
}

void LineGroup::setupGroups()
{
	if (_item->childCount() == 0 || _item->childrenHidden)
	{
		return;
	}
	for (Item *child : _item->children())
	{
		LineGroup *g = new LineGroup(child, this);
		addObject(g);
		_groups.push_back(g);
	}
}

void LineGroup::layOutFromTop()
{
	_top->reorganiseHeights();
}

void LineGroup::refreshGroups()
{
	// Lines of the old groups may still be in use this frame (hovered,
	// chosen, mid-circuit): they go at the end of it.
	for (LineGroup *g : _groups)
	{
		removeObject(g);
		Window::setDelete(g);
	}
	_groups.clear();
	setupGroups();
	reorganiseGroups();
	layOutFromTop();
}

void LineGroup::resetGroups()
{
	fixUpperCorner(this, 0, 0);
	for (LineGroup *g : _groups)
	{
		g->resetGroups();
	}
	for (Renderable *r : _objects)
	{
		fixUpperCorner(r, 0, 0);
	}
}

void LineGroup::reorganiseGroups()
{
	// Children go first, since their heights are needed below to stack them.
	for (LineGroup *g : _groups)
	{
		g->reorganiseGroups();
	}

	fixUpperCorner(_line, 0, 0);
	_line->setDisabled(_item->disabled);

	if (_item->collapsed || _item->childrenHidden)
	{
		for (Renderable *r : _objects)
		{
			if (r != _line)
			{
				r->setDisabled(true);
			}
		}
	}
	else
	{
		// An object moves the next one down by half its maximalHeight(): a line of 0.08 puts the
		// first child at 0.04, and a child of 0.12 puts the second at 0.10.
		double offset = 0;
		for (Renderable *r : _objects)
		{
			if (r == _line)
			{
				if (!_line->isDisabled())
				{
					offset += _line->maximalHeight() / 2;
				}
				continue;
			}
			r->setDisabled(false);
			fixUpperCorner(r, 0, offset);
			offset += r->maximalHeight() / 2;
		}
	}
	forceRender(true, true);
}

void LineGroup::reorganiseHeights()
{
	// resetGroups() moves this group to the origin, so its anchor is remembered and put back last.
	glm::dvec2 a = anchor();
	resetGroups();
	reorganiseGroups();
	fixUpperCorner(this, a.x, a.y);
}

void LineGroup::fixUpperCorner(Renderable *r, float x, float y)
{
	r->setArbitrary(x, y, LeftTop);
}

Menu *LineGroup::prepareMenu()
{
	// The item's own menu wins over one built from its options; null means that it offers neither.
	Menu *menu = _item->rightClickMenu();
	if (menu != nullptr)
	{
		return menu;
	}
	std::map<std::string, std::string> options = _item->menuOptions();
	if (options.empty())
	{
		return nullptr;
	}
	menu = new Menu(_scene, nullptr, "");
	menu->setReturnObject(_item);
	for (auto &option : options)
	{
		menu->addOption(option.first, option.second);
	}
	return menu;
}

void LineGroup::buttonPressed(std::string tag, Button *button)
{
	bool left = (button == nullptr) || button->left();
	if (left && tag.rfind("toggle_", 0) == 0)
	{
		// 7 is the length of the prefix: "toggle_ab" gives the tag "ab".
		Item *item = Item::itemForTag(tag.substr(7));
		if (item == nullptr)
		{
			return;
		}
		item->collapsed = !item->collapsed;
		// An ItemLine only notes the change and turns its arrow in doThings(); the layout below
		// shows or hides the children at once.
		item->triggerResponse();
		layOutFromTop();
		return;
	}

	if (left)
	{
		if (responder() != nullptr)
		{
			responder()->buttonPressed(tag, button);
		}
		return;
	}

	Menu *menu = prepareMenu();
	if (menu == nullptr || _scene == nullptr)
	{
		return;
	}
	// Fractions of the window: 400 of 800 pixels gives 0.5.
	float x = (float)_scene->lastX() / (float)_scene->windowWidth();
	float y = (float)_scene->lastY() / (float)_scene->windowHeight();
	menu->setup(x, y, 0.6);
	_scene->setModal(menu);
}
