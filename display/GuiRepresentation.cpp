/*
 * Implements what the atom drawings share: cubic curves through a row of points, triangle indices
 * that join rings into a tube, a reduced index set for tubes small on screen, and the per-thread
 * state of a watch pass. Curves run from control_points through bezier to makeBezier, which
 * bezierFrom and wireFrameToBezier apply to vertex arrays. A pass sets its thread's flag with
 * setPassHoldsMutexes, and an UpdateLock built on that thread reads it to decide whether to lock.
 */
#include "display/GuiRepresentation.h"

#include <algorithm>
#include <cmath>

#include <GL/glew.h>

#include "core/atoms/AtomGroup.h"
#include "display/ColourScheme.h"
#include "toolkit/Renderable.h"

GuiRepresentation::GuiRepresentation(GuiAtom *owner) : _owner(owner)
{
	setName("Gui representation");
	_scheme = new ColourScheme(Heat, false);
}

GuiRepresentation::~GuiRepresentation()
{
	delete _scheme;
	if (_thinBuffer != 0)
	{
		glDeleteBuffers(1, &_thinBuffer);
	}
}

// Each stretch between negative entries is joined on its own, in steps of two with a shorter last
// step if needed: rings 0, 16, 32, 48 give the joins 0 to 32 and 32 to 48. A stretch of a single
// ring yields nothing.
std::vector<unsigned int>
GuiRepresentation::thinTube(const std::vector<int> &rings, int n, int side)
{
	std::vector<unsigned int> out;
	auto join = [&out, n, side](int prev, int cur)
	{
		for (int k = 0; k < n; k += side)
		{
			// The wrap closes the ring only if side divides n: with 16 and 2, k = 14 joins back to
			// 0.
			int next = (k + side) % n;
			unsigned int t[6] = {(unsigned)(prev + next), (unsigned)(prev + k),
			                     (unsigned)(cur + k), (unsigned)(prev + next),
			                     (unsigned)(cur + k), (unsigned)(cur + next)};
			out.insert(out.end(), t, t + 6);
		}
	};
	size_t r = 0;
	while (r < rings.size())
	{
		if (rings[r] < 0)
		{
			r++;
			continue;
		}
		size_t last = r;
		while (last + 1 < rings.size() && rings[last + 1] >= 0)
		{
			last++;
		}
		for (size_t k = r; k < last; )
		{
			size_t next = std::min(k + 2, last);
			join(rings[k], rings[next]);
			k = next;
		}
		r = last + 1;
	}
	return out;
}

void GuiRepresentation::drawElements(size_t uploaded)
{
	if (_thinIndices.empty() || !drawsThin())
	{
		Renderable::drawElements(uploaded);
		return;
	}
	/* The vertex array holds the whole set's index buffer: the thin one
	 * stands in for this draw only. */
	GLint whole = 0;
	glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &whole);
	// Uploaded once, on the first thin draw; later changes to _thinIndices would not reach the
	// buffer.
	if (_thinBuffer == 0)
	{
		glGenBuffers(1, &_thinBuffer);
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _thinBuffer);
		glBufferData(GL_ELEMENT_ARRAY_BUFFER,
		             _thinIndices.size() * sizeof(unsigned int),
		             _thinIndices.data(), GL_STATIC_DRAW);
	}
	else
	{
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _thinBuffer);
	}
	glDrawElements(GL_TRIANGLES, (GLsizei)_thinIndices.size(),
	               GL_UNSIGNED_INT, nullptr);
	// The element buffer binding belongs to the bound vertex array, so the full set must be put
	// back for later draws.
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, (GLuint)whole);
}

void GuiRepresentation::watchAtomGroup(AtomGroup *group)
{
	for (size_t i = 0; i < group->size(); i++)
	{
		watchAtom((*group)[i]);
	}
}

void GuiRepresentation::removeVisuals()
{
	std::lock_guard<std::mutex> lock(_vertexMutex);
	for (Quarn::Vertex &v : _vertices)
	{
		v.color[3] = 0;
	}
}

Quarn::Vertex GuiRepresentation::new_vertex(glm::vec3 p)
{
	Quarn::Vertex v{};
	v.position = p;
	v.color = glm::vec4(0, 0, 0, 1);
	return v;
}

namespace
{
	// One copy per thread, so a pass on one thread leaves updates on others locking as usual.
	thread_local int _updatingAtom = -1;
	thread_local bool _passHoldsMutexes = false;
}

bool GuiRepresentation::passHoldsMutexes()
{
	return _passHoldsMutexes;
}

void GuiRepresentation::setPassHoldsMutexes(bool held)
{
	_passHoldsMutexes = held;
}

UpdateLock::UpdateLock(std::mutex &m) : _lock(m, std::defer_lock)
{
	// A std::mutex must not be locked again by the thread that holds it.
	if (!_passHoldsMutexes)
	{
		_lock.lock();
	}
}

int GuiRepresentation::updatingAtom()
{
	return _updatingAtom;
}

void GuiRepresentation::setUpdatingAtom(int ordinal)
{
	_updatingAtom = ordinal;
}

bool finitePoint(const glm::vec3 &v)
{
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void GuiRepresentation::control_points(glm::vec3 *c1, glm::vec3 p1,
                                       glm::vec3 p2, glm::vec3 *c2)
{
	// Both differences are taken before either handle is overwritten. With points at 0, 1, 2, 3 on
	// a line the handles come out at 1.8 and 1.2.
	glm::vec3 d1 = p2 - *c1;
	glm::vec3 d2 = p1 - *c2;
	*c1 = finitePoint(d1) ? p1 + 0.4f * d1 : p1;
	*c2 = finitePoint(d2) ? p2 + 0.4f * d2 : p2;
}

glm::vec3 GuiRepresentation::bezier(glm::vec3 c1, glm::vec3 start,
                                    glm::vec3 end, glm::vec3 c2, double t)
{
	float u = 1 - t;
	float s = t;
	return u * u * u * start + 3 * s * u * u * c1
	+ 3 * s * s * u * c2 + s * s * s * end;
}

std::vector<Quarn::Vertex> GuiRepresentation::makeBezier(glm::vec3 p0,
                                                         glm::vec3 p1,
                                                         glm::vec3 p2,
                                                         glm::vec3 p3, bool)
{
	glm::vec3 c1 = p0;
	glm::vec3 c2 = p3;
	control_points(&c1, p1, p2, &c2);
	bool noStart = !finitePoint(p0);
	bool noEnd = !finitePoint(p3);

	std::vector<Quarn::Vertex> samples;
	samples.reserve(10);
	for (int i = 0; i < 10; i++)
	{
		double t = i / 10.;
		Quarn::Vertex v = new_vertex(bezier(c1, p1, p2, c2, t));
		if (noEnd && t > 0.75)
		{
			v.extra.x = +1;
		}
		else if (noStart && !noEnd && i == 0)
		{
			v.extra.x = -1;
		}
		samples.push_back(v);
	}
	return samples;
}

std::vector<Quarn::Vertex>
GuiRepresentation::bezierFrom(const std::vector<Quarn::Vertex> &v, int i)
{
	int last = (int)v.size() - 1;
	// Clamping repeats the end point for a neighbour outside the array, so makeBezier does not
	// take it as missing.
	auto at = [&](int j) { return v[std::max(0, std::min(j, last))].position; };
	std::vector<Quarn::Vertex> curve = makeBezier(at(i - 1), at(i), at(i + 1),
	                                              at(i + 2));
	for (Quarn::Vertex &c : curve)
	{
		c.color = v[i].color;
	}
	return curve;
}

std::vector<Quarn::Vertex>
GuiRepresentation::wireFrameToBezier(const std::vector<Quarn::Vertex> &v,
                                     int skip)
{
	std::vector<Quarn::Vertex> all;
	// The signed size lets a short array give an empty loop; 6 points with skip 2 give i = 1 to 3,
	// thirty vertices.
	for (int i = 1; i < (int)v.size() - skip; i++)
	{
		std::vector<Quarn::Vertex> curve = bezierFrom(v, i);
		all.insert(all.end(), curve.begin(), curve.end());
	}
	return all;
}

void GuiRepresentation::addCylinderIndices(std::vector<Quarn::Vertex> &vertices,
                                           std::vector<unsigned int> &indices,
                                           size_t n)
{
	// Signed, as the offsets are negative: for 16 they are -32 to -17 for the older ring and -16
	// to -1 for the newer, so both rings must already stand at the end of vertices.
	int m = (int)n;
	auto prev = [m](int k) { return -2 * m + k; };
	auto cur = [m](int k) { return -m + k; };
	auto triangle = [&](int a, int b, int c)
	{
		Renderable::addIndex(indices, vertices, a);
		Renderable::addIndex(indices, vertices, b);
		Renderable::addIndex(indices, vertices, c);
	};

	for (int k = 0; k < m - 1; k++)
	{
		triangle(prev(k + 1), prev(k), cur(k));
		triangle(prev(k + 1), cur(k), cur(k + 1));
	}
	// The last side wraps round to vertex 0, which makes 6n indices a call.
	triangle(prev(0), prev(m - 1), cur(m - 1));
	triangle(prev(0), cur(m - 1), cur(0));
}
