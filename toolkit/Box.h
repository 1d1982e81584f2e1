// The flat rectangle every widget is made of: a textured quad in window
// coordinates, drawn with the box shaders, that may carry a hover tag.
// Main thread only.
#ifndef KELVO_TOOLKIT_BOX_H
#define KELVO_TOOLKIT_BOX_H

#include <string>

#include "toolkit/Responder.h"
#include "toolkit/SimplePolygon.h"

class Box : public SimplePolygon, public HasResponder<Responder<Box>>
{
public:
	Box();
	virtual ~Box() {}

	virtual void addQuad(double z);
	virtual void makeQuad();
	virtual bool mouseOver();
	virtual void unMouseOver();

	void rescale(double x, double y);
	void addAltTag(std::string text);
};

#endif
