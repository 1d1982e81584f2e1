/*
 * Gives each registered responder a block of consecutive numbers and routes a number read from the
 * index target back to its owner. The start of a block is not stored: it is summed from the
 * requestedIndices() of the responders ahead of it, so removing one shifts those after it. Reads
 * under the mouse and box selections both find the owner through getResponderForIndex().
 */
#include "toolkit/IndexResponseView.h"

#include <algorithm>
#include <cmath>

#include <SDL2/SDL.h>

#include "toolkit/IndexResponder.h"

IndexResponder::~IndexResponder()
{
	if (_view != nullptr)
	{
		_view->removeResponder(this);
	}
}

int IndexResponder::indexOffset()
{
	return (_view != nullptr) ? _view->indexOffset(this) : 0;
}

IndexResponseView::IndexResponseView(Scene *previous) : Scene(previous)
{
}

IndexResponseView::~IndexResponseView()
{
	clearResponders();
}

void IndexResponseView::setup()
{
	prepareDepthColourIndex(false);
}

void IndexResponseView::addIndexResponder(IndexResponder *r)
{
	r->setView(this);
	// Not in the list yet, so indexOffset() runs past the end and returns the sum of all blocks,
	// which is where this responder starts once appended.
	r->reindex();
	_indexResponders.push_back(r);
}

void IndexResponseView::removeResponder(IndexResponder *r)
{
	auto it = std::find(_indexResponders.begin(), _indexResponders.end(), r);
	if (it != _indexResponders.end())
	{
		_indexResponders.erase(it);
	}
	r->setView(nullptr);
	for (IndexResponder *other : _indexResponders)
	{
		other->reindex();
	}
}

void IndexResponseView::clearResponders()
{
	// Without this, a responder destroyed later would call removeResponder() on a view that is
	// gone.
	for (IndexResponder *r : _indexResponders)
	{
		r->setView(nullptr);
	}
	_indexResponders.clear();
}

int IndexResponseView::indexOffset(IndexResponder *r)
{
	int offset = 0;
	for (IndexResponder *other : _indexResponders)
	{
		if (other == r)
		{
			return offset;
		}
		offset += (int)other->requestedIndices();
	}
	return offset;
}

// Takes off one block size after another: with blocks of 3 and 5, index 4 skips the first and
// comes back as 1 in the second.
IndexResponder *IndexResponseView::getResponderForIndex(int &index)
{
	if (index < 0)
	{
		return nullptr;
	}
	for (IndexResponder *r : _indexResponders)
	{
		int count = (int)r->requestedIndices();
		if (index < count)
		{
			return r;
		}
		index -= count;
	}
	return nullptr;
}

void IndexResponseView::checkIndexBuffer(double x, double y, bool hover,
                                         bool mayShowHand, bool left)
{
	int c = checkIndex(x, y);
	if (c >= 0 && mayShowHand)
	{
		swapCursor(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND));
	}

	IndexResponder *r = getResponderForIndex(c);
	if (r != nullptr)
	{
		r->interacted(c, hover, left);
		return;
	}
	interactedWithNothing(left, hover);
}

std::set<int> IndexResponseView::objectsInBox(float top, float left,
                                              float bottom, float right)
{
	std::set<int> found;
	for (int row = (int)std::floor(bottom); row < top; row++)
	{
		for (int col = (int)std::floor(left); col < right; col++)
		{
			int c = checkIndexInPixels(col, row);
			if (c >= 0)
			{
				found.insert(c);
			}
		}
	}
	return found;
}

void IndexResponseView::selectIndices(std::set<int> &indices, bool inverse)
{
	for (int index : indices)
	{
		if (index < 0)
		{
			continue;
		}
		// A copy, since the lookup overwrites its argument with the local number.
		int local = index;
		IndexResponder *r = getResponderForIndex(local);
		if (r != nullptr && r->selectable())
		{
			r->selected(local, inverse);
		}
	}
}
