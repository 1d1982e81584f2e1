// One line of an item outline: a triangle that opens and closes the
// item's children (or a dot for an item without them) and the item's
// content. It rebuilds itself at the next frame after its item notifies
// it; respond() may be called from any thread, the rest on the main
// thread only.
#ifndef KELVO_TOOLKIT_ITEMLINE_H
#define KELVO_TOOLKIT_ITEMLINE_H

#include <atomic>

#include "core/data/Item.h"
#include "toolkit/Box.h"

class ButtonResponder;
class Image;
class ImageButton;
class LineGroup;

class ItemLine : public Box, public Responder<Item>
{
public:
	ItemLine(LineGroup *group, Item *item);
	virtual ~ItemLine();

	virtual void doThings();
	virtual Renderable *displayRenderable(ButtonResponder *responder) const;
	virtual void respond();

	void replaceContent();
	void addBranch();
	void addArrow();
	void turnArrow();
	bool shouldHaveArrow() const;

	float indent() const
	{
		return _indent;
	}

	bool arrowTurned() const
	{
		return _arrowTurned;
	}

	Item *item() const
	{
		return _item;
	}

	ImageButton *arrow() const
	{
		return _arrow;
	}

	Image *branch() const
	{
		return _branch;
	}

	Renderable *content() const
	{
		return _content;
	}
private:
	float _indent = 0;
	bool _arrowTurned = false;
	std::atomic<bool> _changed{false};
	Item *_item = nullptr;
	LineGroup *_group = nullptr;
	ImageButton *_arrow = nullptr;
	Image *_branch = nullptr;
	Renderable *_content = nullptr;
};

#endif
