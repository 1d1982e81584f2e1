/*
 * Keeps a vertex list and a matching index list and draws them as GL points. A point's icon sits
 * in tex.y and its colour in the vertex, so an edit changes the vertex and then asks forceRender
 * for another pass, with the second argument true where the index list may have changed too.
 * Picking works on the same list, through the number that reindex writes into each vertex.
 */
#include "scenes/kspace/PointyView.h"

#include <algorithm>

#include <GL/glew.h>

#include "toolkit/Window.h"

PointyView::PointyView()
{
	setName("PointyView");
	setUsesProjection(true);
	setRenderType(GL_POINTS);
	_size = 40 * Window::_ratio * 0.5;
}

void PointyView::initialisePrograms()
{
	// Files set earlier, for instance by a subclass, are kept. The defaults must be in place
	// before the base call below.
	if (vertexShaderFile().empty())
	{
		setVertexShaderFile("assets/shaders/point.vsh");
		setFragmentShaderFile("assets/shaders/point.fsh");
	}
	if (texture() == 0)
	{
		setImage("assets/images/points.png");
	}
	IndexResponder::initialisePrograms();
}

void PointyView::customiseTexture(Quarn::Vertex &v)
{
	v.tex.x = 8;
	v.color.a = 1;
}

void PointyView::addPoint(glm::vec3 position, int icon)
{
	{
		// The inner block ends before forceRender, so the mutex is not held during that call.
		std::lock_guard<std::mutex> lock(_vertexMutex);
		Quarn::Vertex v{};
		v.position = position;
		v.tex = glm::vec2(8, icon);
		v.color = glm::vec4(0, 0, 0, 1);
		customiseTexture(v);
		_vertices.push_back(v);
		_indices.push_back((unsigned int)_vertices.size() - 1);
	}
	forceRender(true, true);
}

void PointyView::setPointType(int point, int icon)
{
	if (point < 0 || (size_t)point >= _vertices.size())
	{
		return;
	}
	_vertices[point].tex.y = icon;
	forceRender(true, false);
}

void PointyView::reset()
{
	for (Quarn::Vertex &v : _vertices)
	{
		v.tex.y = 0;
		v.color = glm::vec4(0, 0, 0, 1);
	}
	forceRender(true, false);
}

void PointyView::reindex()
{
	int offset = indexOffset();
	{
		std::lock_guard<std::mutex> lock(_vertexMutex);
		for (size_t i = 0; i < _vertices.size(); i++)
		{
			// With an offset of 10, point 2 gets 13.5. The half keeps a small float error from
			// changing the whole part.
			_vertices[i].extra.x = offset + i + 1.5f;
		}
	}
	forceRender(true, false);
}

size_t PointyView::requestedIndices()
{
	return _vertices.size();
}

bool PointyView::index_in_range(int point, float x1, float y1, float x2,
                                float y2)
{
	if (point < 0 || (size_t)point >= _vertices.size())
	{
		return false;
	}
	glm::vec4 p = projection() * model() *
	              glm::vec4(_vertices[point].position, 1.f);
	if (p.w == 0)
	{
		return false;
	}
	// The perspective divide: clip x = 2 with w = 4 becomes 0.5 in device coordinates.
	p /= p.w;
	return p.x > std::min(x1, x2) && p.x < std::max(x1, x2) &&
	       p.y > std::min(y1, y2) && p.y < std::max(y1, y2);
}

void PointyView::extraUniforms()
{
	GLint loc = glGetUniformLocation(_program, "size");
	glUniform1f(loc, _size);
}

bool PointyView::mouseOver()
{
	int hovered = lastPicked();
	interacted(hovered, true, true);
	return hovered >= 0;
}

void PointyView::unMouseOver()
{
	interacted(-1, true, true);
}

void PointyView::refresh()
{
	if (!_vertices.empty())
	{
		makePoints();
	}
	forceRender(true, true);
}
