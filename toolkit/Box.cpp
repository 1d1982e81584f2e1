/*
 * Gives boxes their shaders, a textured quad and a hover text that stays disabled until the mouse
 * is over the box.
 */
#include "toolkit/Box.h"

#include "toolkit/Text.h"

Box::Box()
{
	setVertexShaderFile("assets/shaders/box.vsh");
	setFragmentShaderFile("assets/shaders/box.fsh");
}

void Box::addQuad(double z)
{
	float zz = (float)z;
	addVertex(-1, -1, zz)->tex = glm::vec2(0, 1);
	addVertex(-1, 1, zz)->tex = glm::vec2(0, 0);
	addVertex(1, -1, zz)->tex = glm::vec2(1, 1);
	addVertex(1, 1, zz)->tex = glm::vec2(1, 0);
	// Counts from this quad's first vertex, so quads can be added one after another: a second one
	// uses 4, 5, 6 and 5, 6, 7.
	unsigned int base = (unsigned int)_vertices.size() - 4;
	_indices.push_back(base + 0);
	_indices.push_back(base + 1);
	_indices.push_back(base + 2);
	_indices.push_back(base + 1);
	_indices.push_back(base + 2);
	_indices.push_back(base + 3);
}

void Box::makeQuad()
{
	clearVertices();
	addQuad(0);
}

void Box::rescale(double x, double y)
{
	glm::mat3 m(1.f);
	m[0][0] = (float)x;
	m[1][1] = (float)y;
	rotateRound(m, glm::vec3(0.f));
}

void Box::addAltTag(std::string text)
{
	Renderable *old = hover();
	Text *tag = new Text(text, Font::Thin, false);
	tag->resize(0.5, false, false, true);
	setHover(tag);
	// The old text goes only after the new one is in place, so hover() never refers to an object
	// awaiting deletion.
	if (old != nullptr && old != tag)
	{
		removeObject(old);
		old->deleteOnMainThread();
	}
}

bool Box::mouseOver()
{
	if (hover() != nullptr)
	{
		hover()->setDisabled(false);
	}
	return false;
}

void Box::unMouseOver()
{
	if (hover() != nullptr)
	{
		hover()->setDisabled(true);
	}
	Renderable::unMouseOver();
}
