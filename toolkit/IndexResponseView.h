// Scene mix-in that numbers the items of its IndexResponders in
// consecutive blocks, in registration order, and turns an identity read
// from the index target back into the object and its local item on hover,
// click and box selection. It does not own the responders (they are
// objects of the scene). Main thread only.
#ifndef KELVO_TOOLKIT_INDEXRESPONSEVIEW_H
#define KELVO_TOOLKIT_INDEXRESPONSEVIEW_H

#include <set>
#include <vector>

#include "toolkit/Scene.h"

class IndexResponder;

class IndexResponseView : public virtual Scene
{
public:
	IndexResponseView(Scene *previous);
	virtual ~IndexResponseView();

	virtual void setup();
	virtual bool hasIndexedObjects() const
	{
		return true;
	}
	virtual void checkIndexBuffer(double x, double y, bool hover,
	                              bool mayShowHand, bool left);
	virtual void interactedWithNothing(bool left, bool hover) {}

	void addIndexResponder(IndexResponder *r);
	void removeResponder(IndexResponder *r);
	void clearResponders();
	int indexOffset(IndexResponder *r);
	// Null for a negative index or one beyond every block; otherwise the
	// responder, with index made local to it.
	IndexResponder *getResponderForIndex(int &index);
	// Global indices in a box of index-target pixels, rows from the bottom.
	std::set<int> objectsInBox(float top, float left, float bottom,
	                           float right);
	void selectIndices(std::set<int> &indices, bool inverse);

	const std::vector<IndexResponder *> &indexResponders() const
	{
		return _indexResponders;
	}
protected:
	std::vector<IndexResponder *> _indexResponders;
};

#endif
