/*
 * Collapses the text quad onto one anchor point and leaves the corner offsets to the vertex
 * shader. Moving the label moves the anchor; changing its text resizes the offsets.
 */
#include "toolkit/FloatingText.h"

FloatingText::FloatingText(std::string text, float scale, float yOffset)
: Text(text, Font::Thin, false), _floatScale(scale), _yOffset(yOffset)
{
	setVertexShaderFile("assets/shaders/floating_box.vsh");
	correctBox(scale, yOffset);
	setUsesProjection(true);
}

void FloatingText::setPosition(glm::vec3 p)
{
	_anchorPoint = p;
	Renderable::setPosition(p);
}

void FloatingText::correctBox(float scale, float yOffset)
{
	// Expects a freshly laid quad: once collapsed, every corner coincides with the centroid and
	// its offset would come out as zero.
	if (_vertices.empty())
	{
		return;
	}
	glm::vec3 c = centroid();
	for (Quarn::Vertex &v : _vertices)
	{
		glm::vec3 d = (v.position - c) * scale;
		v.extra = glm::vec4(d.x, d.y + yOffset, d.z, 0);
		v.position = c;
	}
	_savedVertices = _vertices;
	forceRender(true, true);
}

void FloatingText::changeText(const std::string &text)
{
	double oldW = textWidth(), oldH = textHeight();
	std::vector<Quarn::Vertex> kept = _vertices;

	setText(text, true);

	double newW = textWidth(), newH = textHeight();
	if (oldW <= 0 || oldH <= 0 || kept.size() != _vertices.size())
	{
		// Nothing to scale from: lay the new quad out afresh at the anchor.
		correctBox(_floatScale, _yOffset);
		Renderable::setPosition(_anchorPoint);
		forceRender(true, true);
		return;
	}

	// Only the texture coordinates come from the new quad. Text growing from 40 to 60 wide
	// stretches the old x offsets by 1.5, and the anchor stays put.
	float rx = (float)(newW / oldW), ry = (float)(newH / oldH);
	for (size_t i = 0; i < kept.size(); i++)
	{
		kept[i].extra.x *= rx;
		kept[i].extra.y *= ry;
		kept[i].tex = _vertices[i].tex;
	}
	_vertices = kept;
	_savedVertices = kept;
	forceRender(true, true);
}
