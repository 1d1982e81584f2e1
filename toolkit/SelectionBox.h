// The black outline of a rubber-band box while it is dragged: four line
// vertices (top-left, top-right, bottom-right, bottom-left) in device
// coordinates. Main thread only.
#ifndef KELVO_TOOLKIT_SELECTIONBOX_H
#define KELVO_TOOLKIT_SELECTIONBOX_H

#include "toolkit/SimplePolygon.h"

class SelectionBox : public SimplePolygon
{
public:
	SelectionBox();

	void setTopLeft(float top, float left);
	void setBottomRight(float bottom, float right);
};

#endif
