/*
 * Builds and updates a tube along the reporter atoms. watchAtom gathers them in _reporters, with
 * atomless entries as markers at chain breaks; convert then spreads each pair of joined neighbours
 * into ten points in _curve and puts a ring of sixteen vertices round each point. An entry's index
 * leads to the next stage, from _reporters into _curve and from _curve into _vertices, and is
 * negative until that stage is built. prepareAtomSpace comes before watchAtom, and convert once
 * after the last atom. Later updates only record positions, and finishUpdate redraws in place the
 * stretches they touch.
 */
#include "display/GuiRibbon.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <ostream>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <GL/glew.h>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/WithPos.h"
#include "display/ColourScheme.h"
#include "toolkit/QuarnGL.h"
#include "toolkit/Window.h"

// A ring's vertices are written field after field, a few at a time.
static_assert(offsetof(Quarn::Vertex, normal) == 12
              && offsetof(Quarn::Vertex, color) == 24
              && offsetof(Quarn::Vertex, extra) == 40,
              "position, normal and colour lie one after the other");

namespace
{
	// Must stay even, since the thin tube takes every second vertex and has to close.
	const int ringSize = 16;
	const int pointsPerSegment = 10;
	/* Below this many pixels across, the thin tube's eight-sided outline
	 * strays from a round one by under half a pixel, and its rings, two
	 * curve points apart, from the curve by less. */
	const float thinTubePixels = 12;

	// Cosine and sine of k turns of 2 pi / count.
	std::vector<glm::vec2> turns(int count)
	{
		std::vector<glm::vec2> t;
		for (int k = 0; k < count; k++)
		{
			double angle = k * 2 * M_PI / count;
			t.push_back(glm::vec2(std::cos(angle), std::sin(angle)));
		}
		return t;
	}

	const std::vector<glm::vec2> &ringTurns()
	{
		static const std::vector<glm::vec2> turns16 = turns(ringSize);
		return turns16;
	}
}

Circle::Circle(glm::vec3 &reference, float const &radius, int const &count,
               glm::vec3 const &axis)
{
	// The reference loses its part along the axis and is handed back for the next ring, so
	// neighbouring rings start at nearly the same angle and the tube does not twist. A reference
	// parallel to the axis would make the cross product zero and the result NaN.
	glm::vec3 first = glm::normalize(glm::cross(axis, reference));
	reference = glm::normalize(glm::cross(first, axis));

	// Turned right-handed about the (unit) axis: first cos + (axis x first) sin.
	glm::vec3 second = glm::cross(axis, first);
	const std::vector<glm::vec2> &t = (count == ringSize) ? ringTurns()
	                                                        : turns(count);
	_points.reserve(count);
	for (int k = 0; k < count; k++)
	{
		_points.push_back(radius * (t[k].x * first + t[k].y * second));
	}
}

void GuiRibbon::Watch::addWatchedAtom(Entry const &entry)
{
	// Markers are stored but cannot be looked up. An atom added again is found at its newest
	// entry, so in _curve the map leads to the last of its points.
	if (entry.atom != nullptr)
	{
		int index = (int)entries.size();
		if (int *known = atomToEntry.find(entry.atom))
		{
			*known = index;
		}
		else
		{
			atomToEntry.insert(entry.atom, index);
		}
	}
	entries.push_back(entry);
}

GuiRibbon::GuiRibbon(GuiAtom *owner) : GuiRepresentation(owner)
{
	setName("Polymer ribbon");
	setVertexShaderFile("assets/shaders/with_matrix.vsh");
	setFragmentShaderFile("assets/shaders/pencil_shading.fsh");
	setImage("assets/images/pencil_shading.png", true);
	setUsesProjection(true);
	setRenderType(GL_TRIANGLES);
	// This leading marker gives watchAtom a last entry to look at and the first atom a neighbour
	// before it.
	_reporters.addWatchedAtom(Watch::Entry());
}

bool GuiRibbon::_reportersByName = false;

bool GuiRibbon::acceptableAtom(Atom *atom)
{
	if (_reportersByName)
	{
		return Atom::isReporterAtom(atom->atomName());
	}
	return atom->isReporterAtom();
}

void GuiRibbon::prepareAtomSpace(AtomGroup *group)
{
	_group = group;
	size_t reporters = 0;
	for (Atom *atom : group->atomVector())
	{
		reporters += acceptableAtom(atom) ? 1 : 0;
	}
	std::lock_guard<std::mutex> lock(_vertexMutex);
	_vertices.reserve(reporters * verticesPerAtom());
	_indices.reserve(reporters * indicesPerAtom());
}

void GuiRibbon::watchAtom(Atom *atom)
{
	if (!acceptableAtom(atom))
	{
		return;
	}
	// The cache copies entry numbers, which can go stale when entries are added.
	_entryCache.clear();

	// kind sets the tube's radius at 0.3 a unit (3 gives 0.9, 1 gives 0.3), limit the bonds
	// allowed to the previous reporter. At 5 bonds the default still joins, while type 0, with
	// limit 4, starts a new stretch.
	int kind = 3;
	int limit = 6;
	if (_group != nullptr)
	{
		std::string key = atom->residueId().as_string();
		auto it = _residueKinds.find(key);
		if (it == _residueKinds.end())
		{
			int type = _group->monomerType(atom->residueId());
			it = _residueKinds.emplace(key, type).first;
		}
		if (it->second == 0)
		{
			kind = 1;
			limit = 4;
		}
	}

	const Watch::Entry &last = _reporters.entries.back();
	if (last.atom != nullptr)
	{
		int bonds = atom->bondsBetween(last.atom, 6, false);
		if (bonds < 0 || bonds > limit)
		{
			_reporters.addWatchedAtom(Watch::Entry());
		}
	}

	Watch::Entry entry;
	entry.atom = atom;
	entry.pos = atom->initialPosition();
	entry.kind = kind;
	_reporters.addWatchedAtom(entry);
}

void GuiRibbon::convert()
{
	{
		std::lock_guard<std::mutex> lock(_vertexMutex);
		_entryCache.clear();
		// prepareBezier stops at n - 3, so with two closing markers the last atom is still visited
		// and gets its one NaN point.
		_reporters.addWatchedAtom(Watch::Entry());
		_reporters.addWatchedAtom(Watch::Entry());
		// The curve's own markers at both ends give each point an entry before and after it.
		_curve.addWatchedAtom(Watch::Entry());
		prepareBezier();
		_curve.addWatchedAtom(Watch::Entry());
		prepareCylinder();
		makeThinIndices();
		measureReporters();
		_indicesChanged = true;
	}
	// Called after the block because finishUpdate takes the same mutex.
	finishUpdate();
}

void GuiRibbon::makeThinIndices()
{
	/* First vertices of the rings in vertex order, where the full tube
	 * joins each to the one before; -1 for a hidden ring at a chain's end,
	 * whose neighbour is a marker or the curve point of no segment. */
	std::vector<int> rings;
	const std::vector<Watch::Entry> &c = _curve.entries;
	int m = (int)c.size();
	auto onCurve = [&c](int i)
	{
		return c[i].atom != nullptr && finitePoint(c[i].pos);
	};
	for (int i = 0; i < m; i++)
	{
		if (c[i].index < 0)
		{
			continue;
		}
		bool shown = (i >= 1 && i + 1 < m && onCurve(i - 1) && onCurve(i + 1));
		rings.push_back(shown ? c[i].index : -1);
	}

	_thinIndices = thinTube(rings, ringSize, 2);
}

void GuiRibbon::measureReporters()
{
	// Infinite starting corners give way to the first finite position. The radius is half the
	// box's diagonal: a box of 2 by 4 by 4 gives 3.
	glm::vec3 lo(INFINITY), hi(-INFINITY);
	float thickest = 0;
	for (const Watch::Entry &e : _reporters.entries)
	{
		if (e.atom == nullptr || !finitePoint(e.pos))
		{
			continue;
		}
		lo = glm::min(lo, e.pos);
		hi = glm::max(hi, e.pos);
		thickest = std::max(thickest, e.kind * 0.3f);
	}
	if (thickest <= 0)
	{
		return;
	}
	_reporterCentre = 0.5f * (lo + hi);
	_reporterRadius = 0.5f * glm::length(hi - lo);
	_thickest = thickest;
}

bool GuiRibbon::thinOnScreen()
{
	{
		// While the watch thread holds the arrays the last reading stands.
		std::unique_lock<std::mutex> lock(_vertexMutex, std::try_to_lock);
		if (lock.owns_lock())
		{
			_seenCentre = _reporterCentre;
			_seenRadius = _reporterRadius;
			_seenThickest = _thickest;
		}
	}
	if (_gl == nullptr || _seenThickest <= 0)
	{
		return false;
	}
	glm::vec4 eye = getModel() * glm::vec4(_seenCentre, 1.f);
	// The eye looks along -z, so this is the distance to the near side of the bounding sphere,
	// held at 1 or more for when the eye is close or inside.
	float nearest = std::max(-eye.z - _seenRadius, 1.f);
	// Pixels per unit at that distance. With height 1000 and a matrix entry of 2, a radius of 0.9
	// spans 18 pixels at 100 units and is drawn in full, but 9 at 200 and is drawn thin.
	float perUnit = 0.5f * Window::_height * _gl->projectionMatrix()[1][1]
	                / nearest;
	return 2 * _seenThickest * perUnit < thinTubePixels;
}

void GuiRibbon::prepareBezier()
{
	int n = (int)_reporters.entries.size();
	for (int i = 1; i <= n - 3; i++)
	{
		prepareBezier(i);
	}
}

void GuiRibbon::prepareCylinder()
{
	int m = (int)_curve.entries.size();
	for (int i = 1; i <= m - 2; i++)
	{
		prepareCylinder(i);
	}
}

std::vector<glm::vec3> GuiRibbon::bezierSegment(glm::vec3 c1, glm::vec3 p1,
                                                glm::vec3 p2, glm::vec3 c2)
{
	std::vector<glm::vec3> points;
	points.reserve(pointsPerSegment);
	for (int k = 0; k < pointsPerSegment; k++)
	{
		points.push_back(bezier(c1, p1, p2, c2, k / (double)pointsPerSegment));
	}
	return points;
}

void GuiRibbon::prepareBezier(int i)
{
	std::vector<Watch::Entry> &e = _reporters.entries;
	int n = (int)e.size();
	std::vector<glm::vec3> points;

	bool here = (i >= 0 && i + 1 < n && e[i].atom && e[i + 1].atom);
	if (here)
	{
		glm::vec3 p1 = e[i].pos;
		glm::vec3 p2 = e[i + 1].pos;
		// A missing neighbour is replaced by the end point itself, so the handle still leans
		// towards the other end.
		glm::vec3 c1 = (i >= 1 && e[i - 1].atom) ? e[i - 1].pos : p1;
		glm::vec3 c2 = (i + 2 < n && e[i + 2].atom) ? e[i + 2].pos : p2;
		control_points(&c1, p1, p2, &c2);
		points = bezierSegment(c1, p1, p2, c2);
	}
	else
	{
		// One NaN point stands for an entry with no segment, the last atom of a stretch or a
		// marker, and keeps the stretches apart in the curve.
		points.push_back(glm::vec3(NAN));
	}

	if (e[i].index < 0)
	{
		e[i].index = (int)_curve.entries.size();
		for (const glm::vec3 &p : points)
		{
			Watch::Entry copy = e[i];
			// In the curve, index means the first vertex, so the reporter's value must not carry
			// over.
			copy.index = -1;
			copy.pos = p;
			_curve.addWatchedAtom(copy);
		}
		return;
	}

	std::vector<Watch::Entry> &c = _curve.entries;
	// Only positions change: the number of points depends on which entries hold atoms, not on
	// where they are.
	for (size_t k = 0; k < points.size() && e[i].index + k < c.size(); k++)
	{
		c[e[i].index + k].pos = points[k];
	}
}

std::vector<Quarn::Vertex>
GuiRibbon::addCircle(glm::vec3 centre, std::vector<glm::vec3> const &points)
{
	std::vector<Quarn::Vertex> ring;
	ring.reserve(points.size());
	for (const glm::vec3 &p : points)
	{
		Quarn::Vertex v = new_vertex(centre + p);
		// Has the length of the radius, not 1; redrawRing writes the same.
		v.normal = p;
		ring.push_back(v);
	}
	return ring;
}

void GuiRibbon::colourCylinderVertices(std::vector<Quarn::Vertex> &ring,
                                       Atom *atom)
{
	float value = atom->colourValue() / (float)atom->colourFlag();
	glm::vec4 colour = _scheme->colour(value);
	for (Quarn::Vertex &v : ring)
	{
		v.color = colour;
		v.extra[3] = value * 3;
	}
}

std::vector<Quarn::Vertex> GuiRibbon::verticesForCylinder(int i)
{
	std::vector<Watch::Entry> &c = _curve.entries;
	int m = (int)c.size();
	if (i < 0 || i >= m || c[i].atom == nullptr)
	{
		return {};
	}

	std::vector<Quarn::Vertex> ring;
	if (i < 1 || i + 1 >= m || !c[i - 1].atom || !c[i + 1].atom)
	{
		// A point at the end of a stretch still gets its sixteen vertices, at NaN, so the layout
		// stays regular.
		ring.assign(ringSize, new_vertex(glm::vec3(NAN)));
	}
	else
	{
		glm::vec3 axis = glm::normalize(c[i + 1].pos - c[i - 1].pos);
		float radius = c[i].kind * 0.3f;
		// Taken from the previous point, so rings must be made in ascending order.
		glm::vec3 reference = c[i - 1].reference;
		Circle circle(reference, radius, ringSize, axis);
		c[i].reference = reference;
		ring = addCircle(c[i].pos, circle.points());
	}
	colourCylinderVertices(ring, c[i].atom);
	return ring;
}

void GuiRibbon::prepareCylinder(int i)
{
	std::vector<Quarn::Vertex> ring = verticesForCylinder(i);
	if (ring.empty())
	{
		return;
	}

	Watch::Entry &entry = _curve.entries[i];
	if (entry.index < 0)
	{
		// The first ring has none before it to join. Later ones are joined even across a break,
		// where the NaN rings lie.
		bool before = !_vertices.empty();
		entry.index = (int)_vertices.size();
		_vertices.insert(_vertices.end(), ring.begin(), ring.end());
		if (before)
		{
			addCylinderIndices(_vertices, _indices, ringSize);
		}
		return;
	}

	for (size_t k = 0; k < ring.size(); k++)
	{
		_vertices[entry.index + k] = ring[k];
	}
}

// Skips reporters without curve points; after the last one it gives the curve's length, one past
// its end.
int GuiRibbon::nextCurveIndex(int i) const
{
	const std::vector<Watch::Entry> &e = _reporters.entries;
	for (size_t j = i + 1; j < e.size(); j++)
	{
		if (e[j].index >= 0)
		{
			return e[j].index;
		}
	}
	return (int)_curve.entries.size();
}

void GuiRibbon::updateSinglePosition(Atom *atom, glm::vec3 &p)
{
	UpdateLock lock(_vertexMutex);
	const int *entry = _entryCache.find(_reporters.atomToEntry, atom,
	                                    updatingAtom());
	if (entry == nullptr)
	{
		return;
	}
	_lastAtom = atom;
	_lastPosition = p;
	_reporters.entries[*entry].pos = p;
	_moved.push_back(*entry);
}

void GuiRibbon::redrawMoved()
{
	std::vector<Watch::Entry> &e = _reporters.entries;
	int n = (int)e.size();
	std::vector<char> segments(n, 0);
	/* The segment after a moved atom's own leans on it through its first
	 * handle, so it is redrawn with the three before it; so are the rings
	 * on either side of those, whose axes reach into them. Markers without
	 * curve points of their own stay as they are. */
	for (int a : _moved)
	{
		// Segment i reads reporters i - 1 to i + 2, so atom 5 touches segments 3 to 6.
		for (int i = std::max(a - 2, 0); i <= a + 1 && i < n - 1; i++)
		{
			segments[i] = (e[i].index >= 0);
		}
	}
	_moved.clear();
	measureReporters();

	int m = (int)_curve.entries.size();
	std::vector<char> rings(m + 1, 0);
	for (int i = 0; i < n; i++)
	{
		if (!segments[i])
		{
			continue;
		}
		prepareBezier(i);
		int last = std::min(nextCurveIndex(i), m);
		// If a segment starts at 21 and the next at 31, rings 20 to 31 are redrawn.
		for (int j = std::max(e[i].index - 1, 0); j <= last; j++)
		{
			rings[j] = 1;
		}
	}
	// Rings wait until the flagged segments have moved, since an axis reads both neighbours, and
	// go in ascending order, since each takes its reference from the one before.
	for (int j = 0; j < m; j++)
	{
		if (rings[j])
		{
			redrawRing(j);
		}
	}
}

void GuiRibbon::redrawRing(int i)
{
	/* As verticesForCylinder and prepareCylinder, without the copies:
	 * only positions, normals and colours of a built ring change. */
	std::vector<Watch::Entry> &c = _curve.entries;
	int m = (int)c.size();
	if (i < 0 || i >= m || c[i].atom == nullptr || c[i].index < 0)
	{
		// For a marker this does nothing, as its ring comes back empty.
		prepareCylinder(i);
		return;
	}

	Quarn::Vertex *ring = &_vertices[c[i].index];
	Atom *atom = c[i].atom;
	float value = atom->colourValue() / (float)atom->colourFlag();
	glm::vec4 colour = _scheme->colour(value);
	// Each vertex is written once, whole cache line at a time.
	if (i < 1 || i + 1 >= m || !c[i - 1].atom || !c[i + 1].atom)
	{
		for (int k = 0; k < ringSize; k++)
		{
			ring[k].position = glm::vec3(NAN);
			ring[k].normal = glm::vec3(0.f);
			ring[k].color = colour;
			ring[k].extra[3] = value * 3;
		}
		return;
	}

	glm::vec3 axis = glm::normalize(c[i + 1].pos - c[i - 1].pos);
	float radius = c[i].kind * 0.3f;
	glm::vec3 reference = c[i - 1].reference;
	glm::vec3 first = glm::normalize(glm::cross(axis, reference));
	reference = glm::normalize(glm::cross(first, axis));
	glm::vec3 second = glm::cross(axis, first);
	c[i].reference = reference;
	const glm::vec2 *t = ringTurns().data();
	const glm::vec3 centre = c[i].pos;
#if defined(__SSE2__)
	/* The same products and sums as below, lane by lane, written four
	 * floats at a time: each store's spare lane falls on the next field,
	 * which the next store writes over. */
	const __m128 f = _mm_setr_ps(first.x, first.y, first.z, 0.f);
	const __m128 s = _mm_setr_ps(second.x, second.y, second.z, 0.f);
	const __m128 r = _mm_set1_ps(radius);
	const __m128 o = _mm_setr_ps(centre.x, centre.y, centre.z, 0.f);
	const __m128 hue = _mm_loadu_ps(&colour[0]);
	for (int k = 0; k < ringSize; k++)
	{
		__m128 p = _mm_mul_ps(r, _mm_add_ps(_mm_mul_ps(_mm_set1_ps(t[k].x), f),
		                                    _mm_mul_ps(_mm_set1_ps(t[k].y), s)));
		float *v = &ring[k].position.x;
		_mm_storeu_ps(v, _mm_add_ps(o, p));
		_mm_storeu_ps(v + 3, p);
		// Must come after the normal's store, whose spare lane lands on the red component; the
		// colour fills its four floats exactly and spills no further.
		_mm_storeu_ps(v + 6, hue);
		ring[k].extra[3] = value * 3;
	}
#else
	for (int k = 0; k < ringSize; k++)
	{
		glm::vec3 p = radius * (t[k].x * first + t[k].y * second);
		Quarn::Vertex &v = ring[k];
		v.position = centre + p;
		v.normal = p;
		v.color = colour;
		v.extra[3] = value * 3;
	}
#endif
}

void GuiRibbon::updateMultiPositions(Atom *atom, WithPos &wp)
{
	{
		UpdateLock lock(_vertexMutex);
		// The mean may just have come through updateSinglePosition; recording it again would add
		// nothing.
		if (atom == _lastAtom && wp.ave == _lastPosition)
		{
			return;
		}
	}
	// The block above has released the mutex, which this call may take itself.
	updateSinglePosition(atom, wp.ave);
}

void GuiRibbon::finishUpdate()
{
	{
		// Locks outright, unlike the updates, so the pass must have let go of the mutex by now.
		// Moves gathered in a pass share one redraw.
		std::lock_guard<std::mutex> lock(_vertexMutex);
		if (!_moved.empty())
		{
			redrawMoved();
		}
	}
	// The indices only change while the tube is built.
	forceRender(true, _indicesChanged.exchange(false));
}

void GuiRibbon::extraUniforms()
{
	GLint loc = glGetUniformLocation(_program, "dot_threshold");
	glUniform1f(loc, 0.3f);
}

std::ostream &operator<<(std::ostream &ss,
                         GuiRibbon::Watch::Entry const &entry)
{
	char coords[128];
	// snprintf cuts off coordinates too long for the buffer and still ends the string.
	snprintf(coords, sizeof(coords), "%svec3(%f, %f, %f)", "",
	         entry.pos.x, entry.pos.y, entry.pos.z);
	ss << "{" << (entry.atom ? entry.atom->desc() : "null_atom") << ", "
	   << coords << ", points to idx " << entry.index << "}";
	return ss;
}
