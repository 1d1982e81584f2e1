// Offscreen targets of the drawing surface.
#include "toolkit/QuarnGL.h"

#include <GL/glew.h>

#include "toolkit/Window.h"

void QuarnGL::deleteTargets()
{
}

void QuarnGL::resizeTargets()
{
}

void QuarnGL::compositeTargets()
{
}
