// An object that draws many small items into the index target of its
// view, each with its own identity: its view's offset plus the item's
// local number, stored plus one (0 means nothing). Main thread only.
#ifndef KELVO_TOOLKIT_INDEXRESPONDER_H
#define KELVO_TOOLKIT_INDEXRESPONDER_H

#include "toolkit/SimplePolygon.h"

class IndexResponseView;

class IndexResponder : public SimplePolygon
{
public:
	IndexResponder() {}
	virtual ~IndexResponder();

	// The mouse is over (hover) or was released on local item index.
	virtual void interacted(int index, bool hover, bool left) {}
	// Local item index was inside a selection box.
	virtual void selected(int index, bool inverse) {}
	// Recomputes the identities the items carry, from indexOffset().
	virtual void reindex() {}
	virtual bool selectable() const
	{
		return false;
	}
	virtual size_t requestedIndices() = 0;
	virtual bool index_in_range(int, float, float, float, float)
	{
		return false;
	}
	virtual int indexOffset();

	IndexResponseView *view() const
	{
		return _view;
	}

	void setView(IndexResponseView *view)
	{
		_view = view;
	}
protected:
	IndexResponseView *_view = nullptr;
};

#endif
