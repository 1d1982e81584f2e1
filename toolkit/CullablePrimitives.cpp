/*
 * Gives the renderable a ShaderGetsPrimitives built around itself as its buffers.
 */
#include "toolkit/CullablePrimitives.h"

#include "toolkit/ShaderGetsPrimitives.h"

CullablePrimitives::CullablePrimitives()
{
	_buffers = new ShaderGetsPrimitives(this);
}
