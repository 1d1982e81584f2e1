// A drawable object whose arrays upload as they are: the base of the
// widgets and of most drawn objects.
#ifndef KELVO_TOOLKIT_SIMPLEPOLYGON_H
#define KELVO_TOOLKIT_SIMPLEPOLYGON_H

#include "toolkit/Renderable.h"

class SimplePolygon : public Renderable
{
public:
	SimplePolygon();
	virtual void test() {}
};

#endif
