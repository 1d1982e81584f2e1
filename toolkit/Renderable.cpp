/*
 * Edits an object's vertices and indices in memory and works out where the object and its children
 * stand on the surface. Placement runs from an anchor and an alignment: setArbitrary measures the
 * object, derives a target centre and has setPosition shift the vertices there, and realign
 * repeats this from the stored anchor. The vertices themselves carry the position. _savedVertices
 * keeps the look that returns when a highlight ends, so moves and alpha changes go to both arrays.
 * Edits such as addVertex, recolour and rotateRound change memory alone and reach the screen after
 * forceRender or a rebuffer call.
 */
#include "toolkit/Renderable.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include <GL/glew.h>

#include "toolkit/Library.h"
#include "toolkit/QuarnGL.h"
#include "toolkit/ShaderGetsVertices.h"
#include "toolkit/Window.h"

namespace
{
	// Start value for the minimum and maximum searches; if it is still there afterwards, nothing
	// was measured.
	const double FLOAT_MAX = 3.4028234663852886e38;

	bool index_behind_index(const IndexTrio &a, const IndexTrio &b)
	{
		return a.z < b.z;
	}

	bool index_in_front_of_index(const IndexTrio &a, const IndexTrio &b)
	{
		return a.z > b.z;
	}
}

Renderable::Renderable()
{
}

Renderable::~Renderable()
{
	delete _buffers;
	_buffers = nullptr;
	// Must come before deletePrograms: the vertex array is looked up by _program, which
	// deletePrograms may set to 0.
	deleteVBOBuffers();
	deletePrograms();
	deleteTextures();
}

void Renderable::markSurfaceChanged()
{
	if (_gl != nullptr)
	{
		_gl->setViewChanged();
	}
}

Quarn::Vertex *Renderable::addVertex(float x, float y, float z,
                                     std::vector<Quarn::Vertex> *array)
{
	return addVertex(glm::vec3(x, y, z), array);
}

// The returned pointer is good until the array next grows, because a reallocation moves its
// elements.
Quarn::Vertex *Renderable::addVertex(glm::vec3 pos,
                                     std::vector<Quarn::Vertex> *array)
{
	if (array == nullptr)
	{
		array = &_vertices;
	}
	Quarn::Vertex v{};
	v.position = pos;
	array->push_back(v);
	return &array->back();
}

void Renderable::addIndex(std::vector<unsigned int> &indices,
                          std::vector<Quarn::Vertex> &vertices, int i)
{
	// A negative index counts back from the end, so with 5 vertices -1 becomes 4. The vertices it
	// refers to must already be in the array.
	if (i < 0)
	{
		i += (int)vertices.size();
	}
	indices.push_back((unsigned int)i);
}

void Renderable::addIndex(int i)
{
	addIndex(_indices, _vertices, i);
}

void Renderable::addIndices(unsigned int a, unsigned int b)
{
	addIndex((int)a);
	addIndex((int)b);
}

void Renderable::addIndices(unsigned int a, unsigned int b, unsigned int c)
{
	addIndex((int)a);
	addIndex((int)b);
	addIndex((int)c);
}

// The given indices count from 0 within vertices that are still to be added, so call this before
// adding them.
void Renderable::addIndicesToEnd(std::vector<unsigned int> &indices)
{
	unsigned int offset = (unsigned int)_vertices.size();
	for (unsigned int i : indices)
	{
		_indices.push_back(i + offset);
	}
}

// other must be a different object, since its arrays are read by reference while this object's
// arrays grow. The offset is taken before the insert: with 4 vertices already here, the other
// object's index 2 becomes 6.
void Renderable::appendObject(Renderable *other)
{
	std::lock_guard<std::mutex> lock(_vertexMutex);
	unsigned int offset = (unsigned int)_vertices.size();
	const std::vector<Quarn::Vertex> &v = other->vertices();
	const std::vector<unsigned int> &idx = other->indices();
	_vertices.insert(_vertices.end(), v.begin(), v.end());
	for (unsigned int i : idx)
	{
		_indices.push_back(i + offset);
	}
}

// Copies geometry only; shaders, texture, anchor and children stay as they were.
void Renderable::copyFrom(Renderable *other)
{
	if (other == this)
	{
		return;
	}
	_vertices = other->_vertices;
	_indices = other->_indices;
	_savedVertices = other->_savedVertices;
}

void Renderable::clearVertices()
{
	std::lock_guard<std::mutex> lock(_vertexMutex);
	_vertices.clear();
	_indices.clear();
}

void Renderable::setAlpha(double a)
{
	for (Quarn::Vertex &v : _vertices)
	{
		v.color[3] = a;
	}
	for (Quarn::Vertex &v : _savedVertices)
	{
		v.color[3] = a;
	}
}

void Renderable::recolour(double r, double g, double b,
                          std::vector<Quarn::Vertex> *array)
{
	if (array == nullptr)
	{
		array = &_vertices;
	}
	for (Quarn::Vertex &v : *array)
	{
		v.color[0] = r;
		v.color[1] = g;
		v.color[2] = b;
	}
}

void Renderable::setExtra(glm::vec4 e)
{
	for (Quarn::Vertex &v : _vertices)
	{
		v.extra = e;
	}
}

// Mean of the object's own vertices, or of its children's centroids when it has no vertices. With
// nothing to average it returns NaN, which addToVertices refuses, so placing an empty object moves
// nothing.
glm::vec3 Renderable::centroid()
{
	glm::vec3 sum(0.f);
	int count = 0;
	for (const Quarn::Vertex &v : _vertices)
	{
		// NaN is the one value unequal to itself; a single such vertex would turn the whole sum
		// into NaN.
		if (v.position.x != v.position.x)
		{
			continue;
		}
		sum += v.position;
		count++;
	}

	if (_vertices.empty())
	{
		for (Renderable *child : _objects)
		{
			if (child == nullptr)
			{
				continue;
			}
			sum += child->centroid();
			count++;
		}
	}

	if (count == 0)
	{
		return glm::vec3(NAN, NAN, NAN);
	}
	return sum / (float)count;
}

void Renderable::addToVertexArray(glm::vec3 v,
                                  std::vector<Quarn::Vertex> *array)
{
	for (Quarn::Vertex &vert : *array)
	{
		vert.position += v;
	}
}

void Renderable::addToVertices(glm::vec3 v)
{
	if (v.x != v.x || v.y != v.y || v.z != v.z)
	{
		return;
	}
	addToVertexArray(v, &_vertices);
	addToVertexArray(v, &_savedVertices);
	positionChanged();
}

void Renderable::fixCentroid(glm::vec3 p)
{
	addToVertices(p - centroid());
}

void Renderable::setPosition(glm::vec3 p)
{
	addToVertices(p - centroid());
	positionChanged();
}

void Renderable::resize_around_centre(double f, glm::vec3 c, bool saved,
                                      bool moveAnchor, bool recurse)
{
	std::vector<Quarn::Vertex> &array = saved ? _savedVertices : _vertices;
	float ff = (float)f;
	for (Quarn::Vertex &v : array)
	{
		v.position = (v.position - c) * ff + c;
	}

	if (moveAnchor)
	{
		glm::dvec2 cc(c.x, c.y);
		_anchor = (_anchor - cc) * f + cc;
	}

	forceRender(true, false);

	if (!saved)
	{
		resized(f);
	}

	if (recurse)
	{
		for (Renderable *child : _objects)
		{
			if (child != nullptr)
			{
				child->resize_around_centre(f, c, saved, moveAnchor, true);
			}
		}
	}
}

void Renderable::resize(double f, bool saved, bool moveAnchor, bool recurse)
{
	// The centroid is taken once and handed down, so children scale about this object's centre and
	// keep their relative layout.
	resize_around_centre(f, centroid(), saved, moveAnchor, recurse);
	_scale *= f;
}

double Renderable::averageRadius()
{
	glm::vec3 c = centroid();
	double sum = 0;
	for (Quarn::Vertex &v : _vertices)
	{
		v.position -= c;
		sum += glm::length(v.position);
	}
	return sum / (double)_vertices.size();
}

double Renderable::envelopeRadius()
{
	glm::vec3 c = centroid();
	double most = 0;
	for (Quarn::Vertex &v : _vertices)
	{
		v.position -= c;
		most = std::max(most, (double)glm::length(v.position));
	}
	return most;
}

// Widens the range that the caller has already initialised. A disabled object leaves it untouched,
// and so do its children.
void Renderable::maximalDim(double *min, double *max, int axis)
{
	if (_disabled)
	{
		return;
	}
	if (axis < 0 || axis > 2)
	{
		axis = 0;
	}

	for (const Quarn::Vertex &v : _vertices)
	{
		double value = v.position[axis];
		if (value != value)
		{
			continue;
		}
		*min = std::min(*min, value);
		*max = std::max(*max, value);
	}

	for (Renderable *child : _objects)
	{
		if (child != nullptr)
		{
			child->maximalDim(min, max, axis);
		}
	}
}

double Renderable::maximalWidth()
{
	double min = FLOAT_MAX, max = -FLOAT_MAX;
	maximalDim(&min, &max, 0);
	if (min == FLOAT_MAX || max == -FLOAT_MAX)
	{
		return 0;
	}
	return max - min;
}

double Renderable::maximalHeight()
{
	double min = FLOAT_MAX, max = -FLOAT_MAX;
	maximalDim(&min, &max, 1);
	if (min == FLOAT_MAX || max == -FLOAT_MAX)
	{
		return 0;
	}
	return max - min;
}

void Renderable::rotateRound(glm::mat3 &m, glm::vec3 c)
{
	for (Quarn::Vertex &v : _vertices)
	{
		v.position = m * (v.position - c) + c;
		// A normal is a direction, so it is turned but not shifted by the centre. m should be a
		// pure rotation, or the normals change length.
		v.normal = m * v.normal;
	}
}

void Renderable::rotateByMatrix(glm::mat3 m)
{
	rotateRound(m, glm::vec3(0.f));
}

void Renderable::rotateRoundCentre(glm::mat3 m)
{
	rotateRound(m, centroid());
}

// x and y are fractions of the surface from its top left corner, turned into coordinates from -1
// to 1 with y upwards. For x = 0.25, Left and a width of 0.4, tx is -0.5 + 0.2 = -0.3, which puts
// the left edge of an evenly spread shape at -0.5.
void Renderable::setArbitrary(double x, double y, Alignment a)
{
	glm::dvec2 old = _anchor;
	_anchor = glm::dvec2(x, y);

	double tx = 2 * x - 1;
	double ty = 2 * y - 1;

	double hfactor = (a & Left) ? 1 : ((a & Right) ? -1 : 0);
	double w = maximalWidth();
	tx += w * hfactor * 0.5;

	double vfactor = (a & Top) ? 1 : ((a & Bottom) ? -1 : 0);
	double h = maximalHeight();
	ty += h * vfactor * 0.5;

	if (tx != tx)
	{
		tx = 0;
	}
	if (ty != ty)
	{
		ty = 0;
	}
	setPosition(glm::vec3(tx, -ty, 0));

	// Children move by the change in anchor, not to the anchor itself, and so keep their offsets
	// from this object.
	for (Renderable *child : _objects)
	{
		if (child != nullptr)
		{
			child->addAlign(x - old.x, y - old.y);
		}
	}

	_alignment = a;
	setHover(_hover);
}

void Renderable::setLeft(double x, double y)
{
	setArbitrary(x, y, Left);
}

void Renderable::setRight(double x, double y)
{
	setArbitrary(x, y, Right);
}

void Renderable::setCentre(double x, double y)
{
	setArbitrary(x, y, Centre);
}

void Renderable::addAlign(float dx, float dy)
{
	_anchor += glm::dvec2(dx, dy);
	for (Renderable *child : _objects)
	{
		if (child != nullptr)
		{
			child->addAlign(dx, dy);
		}
	}
	// _anchor already holds the new value, so setArbitrary sees no change and does not shift the
	// children a second time.
	realign();
}

void Renderable::realign()
{
	// Follows the chain of hover objects; the guard ends the walk after 64 steps if the chain
	// loops. An object never placed has alignment 0 and stays put.
	Renderable *r = this;
	int guard = 0;
	while (r != nullptr && guard++ < 64)
	{
		glm::dvec2 a = r->_anchor;
		switch ((int)r->_alignment)
		{
			case Centre:
			r->setCentre(a.x, a.y);
			break;
			case Right:
			r->setArbitrary(a.x, a.y, Right);
			break;
			case Left:
			r->setArbitrary(a.x, a.y, Left);
			break;
			default:
			break;
		}
		r = r->_hover;
	}
}

void Renderable::realign(double x, double y)
{
	_anchor = glm::dvec2(x, y);
	realign();
}

void Renderable::setHover(Renderable *h)
{
	if (h == nullptr)
	{
		// With no hover object set, a null call changes nothing, so setArbitrary can pass _hover
		// on without checking it.
		if (_hover != nullptr)
		{
			removeObject(_hover);
			_hover = nullptr;
			_savedVertices.clear();
			_selectable = false;
		}
		return;
	}

	if (h != _hover)
	{
		_hover = h;
		if (!hasObject(h))
		{
			addObject(h);
		}
		_savedVertices = _vertices;
		_selectable = true;
	}

	// Measured from the vertices directly, because maximalHeight gives 0 for a disabled object and
	// h is disabled after its first placement.
	double min = FLOAT_MAX, max = -FLOAT_MAX;
	for (const Quarn::Vertex &v : h->_vertices)
	{
		double y = v.position.y;
		if (y != y)
		{
			continue;
		}
		min = std::min(min, y);
		max = std::max(max, y);
	}
	double extent = (min <= max) ? max - min : 0;

	float hx = (float)_anchor.x;
	// Halving turns the extent, in units of the -1 to 1 range, into a fraction of the surface. An
	// anchor at 0.5 and an extent of 0.2 give 0.5 - 0.02 - 0.1 = 0.38, which is above this object
	// because smaller fractions are higher.
	double hy = _anchor.y - 0.02 - 0.5 * extent;
	if (hx == hx)
	{
		h->_anchor.x = hx;
	}
	if (hy == hy)
	{
		h->_anchor.y = hy;
	}
	h->_alignment = _alignment;
	h->realign();
	h->setDisabled(true);
}

void Renderable::setSelectable(bool s)
{
	if (s)
	{
		_savedVertices = _vertices;
	}
	else
	{
		_savedVertices.clear();
	}
	_selectable = s;
}

void Renderable::setHighlighted(bool h)
{
	// Acts on a change of state only, so repeated calls with the same value neither overwrite the
	// saved look nor compound the scale.
	if (!_highlighted && h)
	{
		_savedVertices = _vertices;
		for (Quarn::Vertex &v : _vertices)
		{
			v.color[0] = 0.2;
			v.color[1] = 0.2;
			v.color[2] = 0.2;
		}
		glm::vec3 c = centroid();
		float f = (float)_highlightScale;
		for (Quarn::Vertex &v : _vertices)
		{
			v.position = (v.position - c) * f + c;
		}
		forceRender(true, false);
		resized(_highlightScale);
		_scale *= _highlightScale;
	}
	else if (_highlighted && !h)
	{
		_vertices = _savedVertices;
		// The restored positions are the unscaled ones: so is the scale.
		_scale /= _highlightScale;
	}

	checkErrors("before setting highlighted");
	rebufferVertexData();
	checkErrors("after setting highlighted");
	_highlighted = h;
}

void Renderable::setDelegate(Renderable *d)
{
	_delegate = d;
	for (Renderable *child : _objects)
	{
		if (child != nullptr)
		{
			child->setDelegate(d);
		}
	}
}

void Renderable::unMouseOver()
{
	for (Renderable *child : _objects)
	{
		if (child != nullptr)
		{
			child->unMouseOver();
		}
	}
}

void Renderable::reorderIndices()
{
	// Types 0 and 1 are points and lines, whose indices do not form triples.
	if (_renderType < 2)
	{
		return;
	}

	size_t n = _indices.size() / 3;
	_trios.resize(n);
	// This is the matrix of the last draw, so the order follows the view as last drawn.
	const glm::mat4 &m = _glModel;
	for (size_t i = 0; i < n; i++)
	{
		glm::vec3 sum(0.f);
		for (int j = 0; j < 3; j++)
		{
			unsigned int idx = _indices[i * 3 + j];
			_trios[i].index[j] = idx;
			if (idx < _vertices.size())
			{
				sum += _vertices[idx].position;
			}
		}
		// Third row of the matrix times the sum of the corners. The sum is not divided by 3 and
		// the translation is added once; both affect all triangles alike, so the order still
		// holds.
		_trios[i].z = m[0][2] * sum.x + m[1][2] * sum.y + m[2][2] * sum.z
		            + m[3][2];
	}

	// The eye looks along negative z, so ascending z puts the farthest triangle first, as blending
	// needs.
	if (_backToFront)
	{
		std::sort(_trios.begin(), _trios.end(), index_behind_index);
	}
	else
	{
		std::sort(_trios.begin(), _trios.end(), index_in_front_of_index);
	}

	for (size_t i = 0; i < n; i++)
	{
		for (int j = 0; j < 3; j++)
		{
			_indices[i * 3 + j] = _trios[i].index[j];
		}
	}

	rebufferVertexData();
	rebufferIndexData();
}

void Renderable::deleteOnMainThread()
{
	// Ownership passes to the window, so the caller must not use the object afterwards.
	Window::setDelete(this);
}
