// A drawable object whose vertex shader sees every triangle whole.
#ifndef KELVO_TOOLKIT_CULLABLEPRIMITIVES_H
#define KELVO_TOOLKIT_CULLABLEPRIMITIVES_H

#include "toolkit/Renderable.h"

class CullablePrimitives : public Renderable
{
public:
	CullablePrimitives();
	virtual void test() {}
};

#endif
