// A Mouse2D view in which a plain left drag also turns the picture.
#ifndef KELVO_TOOLKIT_MOUSE3D_H
#define KELVO_TOOLKIT_MOUSE3D_H

#include "toolkit/Mouse2D.h"

class Mouse3D : public virtual Mouse2D
{
public:
	Mouse3D(Scene *previous) : Scene(previous), Mouse2D(previous)
	{
		_noRotation = false;
	}

	virtual void mouseMoveEvent(double x, double y)
	{
		Mouse2D::mouseMoveEvent(x, y);
	}
};

#endif
