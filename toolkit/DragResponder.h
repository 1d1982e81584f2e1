// Receives the end of a drag: the dragged object's tag and two values of
// its final position. Main thread only.
#ifndef KELVO_TOOLKIT_DRAGRESPONDER_H
#define KELVO_TOOLKIT_DRAGRESPONDER_H

#include <string>

class DragResponder
{
public:
	virtual ~DragResponder() {}

	virtual void finishedDragging(std::string tag, double x, double y) = 0;
};

#endif
