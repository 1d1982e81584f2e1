/*
 * Draws a closed outline from four vertices joined in a ring, whose corners are then moved in
 * place.
 */
#include "toolkit/SelectionBox.h"

SelectionBox::SelectionBox()
{
	setVertexShaderFile("assets/shaders/box.vsh");
	setFragmentShaderFile("assets/shaders/color_only.fsh");
	setName("Selection box");
	for (int i = 0; i < 4; i++)
	{
		addVertex(0, 0, 0)->color = glm::vec4(0, 0, 0, 1);
	}
	addIndices(0, 1);
	addIndices(1, 2);
	addIndices(2, 3);
	addIndices(3, 0);
	setRenderType(1);
}

void SelectionBox::setTopLeft(float top, float left)
{
	_vertices[0].position = glm::vec3(left, top, 0);
	// Vertices 1 and 3 take one coordinate from each setter, so both must run before the box is
	// complete.
	_vertices[1].position.y = top;
	_vertices[3].position.x = left;
	forceRender();
}

void SelectionBox::setBottomRight(float bottom, float right)
{
	_vertices[2].position = glm::vec3(right, bottom, 0);
	_vertices[1].position.x = right;
	_vertices[3].position.y = bottom;
	forceRender();
}
