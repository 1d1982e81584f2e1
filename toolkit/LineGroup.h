// One item of an outline with the groups of its children stacked below
// its line. Clicks its lines do not handle travel up to the scene; a
// right click opens the item's context menu. Old child groups are
// deleted at the end of the frame, never in the middle of one.
// Main thread only.
#ifndef KELVO_TOOLKIT_LINEGROUP_H
#define KELVO_TOOLKIT_LINEGROUP_H

#include <vector>

#include "toolkit/Button.h"
#include "toolkit/ButtonResponder.h"

class Item;
class ItemLine;
class Menu;
class Scene;

class LineGroup : public ButtonResponder, public Button
{
public:
	LineGroup(Item *item, Scene *scene);
	LineGroup(Item *item, LineGroup *parent);
	virtual ~LineGroup() {}

	virtual void buttonPressed(std::string tag, Button *button);

	void setupGroups();
	void refreshGroups();
	void resetGroups();
	void reorganiseGroups();
	void reorganiseHeights();
	void fixUpperCorner(Renderable *r, float x, float y);
	Menu *prepareMenu();

	Item *item() const
	{
		return _item;
	}

	ItemLine *line() const
	{
		return _line;
	}

	const std::vector<LineGroup *> &groups() const
	{
		return _groups;
	}
private:
	void initialise(Item *item, LineGroup *parent);
	void layOutFromTop();

	Item *_item = nullptr;
	ItemLine *_line = nullptr;
	LineGroup *_top = nullptr;
	LineGroup *_parent = nullptr;
	Scene *_scene = nullptr;
	std::vector<LineGroup *> _groups;
};

#endif
