/*
 * Builds the row for one item from a marker and its content, and swaps them when the item changes.
 * The constructor fills the row once; afterwards respond() only raises an atomic flag, and
 * doThings() takes it down, rebuilds the row and has the group rebuild its children. The indent
 * measured from the content also places the marker, so replaceContent() has to come before
 * addBranch() or addArrow().
 */
#include "toolkit/ItemLine.h"

#include <cmath>
#include <stdexcept>

#include "toolkit/Image.h"
#include "toolkit/ImageButton.h"
#include "toolkit/LineGroup.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"
#include "toolkit/TextEntry.h"
#include "toolkit/Window.h"

ItemLine::ItemLine(LineGroup *group, Item *item) : _item(item), _group(group)
{
	if (item == nullptr)
	{
		throw std::runtime_error("Cannot make ItemLine from nullptr Item.");
	}
	if (group == nullptr)
	{
		throw std::runtime_error("Cannot make ItemLine from nullptr LineGroup.");
	}
	setName(item->displayName() + " line");
	replaceContent();
	if (!shouldHaveArrow())
	{
		addBranch();
	}
	else
	{
		addArrow();
	}
	item->setResponder(this);
}

ItemLine::~ItemLine()
{
	detachFromSenders();
}

bool ItemLine::shouldHaveArrow() const
{
	return _item->childCount() > 0 && !_item->childrenHidden;
}

Renderable *ItemLine::displayRenderable(ButtonResponder *responder) const
{
	Renderable *r = _item->customRenderable(responder);
	if (r == nullptr)
	{
		std::string name = _item->displayName();
		// An item that is both editable and selectable becomes a text entry.
		if (_item->editable)
		{
			r = new TextEntry(name, responder);
		}
		else if (_item->selectable)
		{
			TextButton *b = new TextButton(name, responder, false, Font::Thin);
			b->setReturnTag("select_" + _item->tag());
			r = b;
		}
		else
		{
			r = new Text(name, Font::Thin, true);
		}
	}
	r->resize(0.5);
	r->setName("content: " + _item->displayName());
	return r;
}

void ItemLine::replaceContent()
{
	bool hadContent = (_content != nullptr);
	glm::dvec2 oldAnchor(0, 0);
	if (hadContent)
	{
		oldAnchor = _content->anchor();
		removeObject(_content);
		Window::setDelete(_content);
		_content = nullptr;
	}

	Renderable *r = displayRenderable(_group);
	// The content starts one indent right of the marker: at depth 2 with an indent of 0.02, the
	// marker is at 0.04 and the content at 0.06.
	_indent = r->maximalHeight() / 4;
	r->setLeft((_item->depth() + 1) * _indent, 0);
	if (hadContent)
	{
		r->setArbitrary(oldAnchor.x, oldAnchor.y, Left);
	}
	addObject(r);
	_content = r;
}

void ItemLine::addBranch()
{
	int depth = _item->depth();
	if (depth == 0)
	{
		return;
	}
	Image *dot = new Image("assets/images/dot.png");
	dot->resize(0.01);
	dot->setLeft(depth * _indent, 0);
	addObject(dot);
	_branch = dot;
}

void ItemLine::addArrow()
{
	if (shouldHaveArrow())
	{
		ImageButton *arrow = new ImageButton("assets/images/triangle.png",
		                                     _group);
		arrow->rescale(0.025, 0.025);
		glm::dvec2 a = anchor();
		arrow->setLeft(a.x + _item->depth() * _indent, a.y);
		arrow->setReturnTag("toggle_" + _item->tag());
		addObject(arrow);
		_arrow = arrow;
		// A fresh picture is unturned; the flag has to say so, or turnArrow() could skip a turn it
		// needs.
		_arrowTurned = false;
		turnArrow();
	}
	if (_branch != nullptr)
	{
		deleteLater(_branch);
		_branch = nullptr;
	}
}

void ItemLine::turnArrow()
{
	bool wanted = _item->collapsed || _item->childrenHidden;
	// Turns add to the present picture, so turning again for an unchanged state would add another
	// quarter.
	if (_arrow == nullptr || wanted == _arrowTurned)
	{
		return;
	}
	_arrowTurned = wanted;

	// A quarter turn, clockwise on screen when collapsing.
	float a = wanted ? -M_PI / 2 : M_PI / 2;
	glm::mat3 turn(1.f);
	turn[0][0] = std::cos(a);
	turn[0][1] = std::sin(a);
	turn[1][0] = -std::sin(a);
	turn[1][1] = std::cos(a);
	_arrow->rotateRoundCentre(turn);

	// Keeps the picture's proportions on a window that is not square.
	double r = (double)Window::_rect.h / (double)Window::_rect.w;
	if (r != r || !std::isfinite(r))
	{
		r = 1;
	}
	// In a window of 800 by 600, r is 0.75: x shrinks to 0.75 and y grows to 1.33. The opposite
	// turn swaps the axes, so its own squash cancels this one while the window keeps its shape.
	glm::mat3 squash(1.f);
	squash[0][0] = (float)r;
	squash[1][1] = (float)(1 / r);
	_arrow->rotateRoundCentre(squash);
	_arrow->forceRender(true, true);
}

void ItemLine::respond()
{
	_changed.exchange(true);
}

void ItemLine::doThings()
{
	// Cleared before the work, so a notification arriving during the rebuild is kept for the next
	// call.
	if (!_changed.exchange(false))
	{
		return;
	}
	if (shouldHaveArrow() && _arrow == nullptr)
	{
		addArrow();
	}
	turnArrow();
	replaceContent();
	_group->refreshGroups();
}
