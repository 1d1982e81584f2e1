// The pickable side of a drawn probe: the probe's label or picture is a
// text or an image, so it takes part in the view's index target through
// this small responder, which answers for it. It is never drawn itself.
// Main thread only.
#ifndef KELVO_SCENES_PROTONS_PROBEPICKER_H
#define KELVO_SCENES_PROTONS_PROBEPICKER_H

#include "toolkit/IndexResponder.h"

template <class Owner>
class ProbePicker : public IndexResponder
{
public:
	explicit ProbePicker(Owner &owner) : _owner(owner) {}

	size_t requestedIndices() override
	{
		return _owner.requestedIndices();
	}

	void reindex() override
	{
		_owner.reindex();
	}

	void interacted(int index, bool hover, bool left) override
	{
		_owner.interacted(index, hover, left);
	}
private:
	Owner &_owner;
};

/** Every vertex carries the pick value of the object's first index. */
template <class Vertices>
void write_pick_value(Vertices &vertices, int offset)
{
	for (auto &v : vertices)
	{
		v.extra.w = offset + 1.5f;
	}
}

#endif
