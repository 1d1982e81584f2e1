/*
 * Gives a polygon its own uploader, which reads the polygon's arrays through its owner pointer.
 */
#include "toolkit/SimplePolygon.h"

#include "toolkit/ShaderGetsVertices.h"

SimplePolygon::SimplePolygon()
{
	_buffers = new ShaderGetsVertices(this);
}
