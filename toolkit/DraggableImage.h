// A picture that can be dragged: the slider's dot.
#ifndef KELVO_TOOLKIT_DRAGGABLEIMAGE_H
#define KELVO_TOOLKIT_DRAGGABLEIMAGE_H

#include "toolkit/Draggable.h"
#include "toolkit/Image.h"

// Joins a picture and dragging on one shared virtual Box, so moving the Draggable half moves the
// picture; hover goes to Draggable, the quad to Image.
class DraggableImage : public Image, public Draggable
{
public:
	DraggableImage(std::string filename, DragResponder *responder)
	: Image(filename), Draggable(responder) {}

	virtual bool mouseOver()
	{
		return Draggable::mouseOver();
	}

	virtual void unMouseOver()
	{
		Draggable::unMouseOver();
	}

	virtual void makeQuad()
	{
		Image::makeQuad();
	}
};

#endif
