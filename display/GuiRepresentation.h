// The base of the ways an atom drawing shows its atoms (balls, thick bonds,
// ribbon, helices): the protocol through which the watch thread feeds it
// positions, and the curve and tube geometry the ribbon and helices share.
// Update calls come from the owner's watch thread; whoever resizes or edits
// the vertex array does it under vertexMutex() and then asks forceRender.
// removeVisuals and addVisuals: main thread only.
#ifndef KELVO_DISPLAY_GUIREPRESENTATION_H
#define KELVO_DISPLAY_GUIREPRESENTATION_H

#include <mutex>
#include <vector>

#include <glm/glm.hpp>

#include "core/atoms/PointerIndex.h"

#include "toolkit/IndexResponder.h"
#include "toolkit/Vertex.h"

class Atom;
class AtomGroup;
class ColourScheme;
class GuiAtom;
struct WithPos;

// No coordinate is NaN or infinite.
bool finitePoint(const glm::vec3 &v);

// The atom's value in the index, held already or not.
template <class Value>
void set_in_index(PointerIndex<Atom, Value> &index, Atom *atom, Value value)
{
	if (Value *held = index.find(atom))
	{
		*held = value;
		return;
	}
	index.insert(atom, value);
}

/* The watch pass updates the atoms in its own order, numbered from 0: a
 * look-up remembered under that number is read back from one table in
 * sequence, where the index's slots lie scattered over many pages. Values
 * are copied: only for indices that do not change once watching began
 * (clear() when they do). Read and filled by the thread that runs the
 * pass, under the vertex mutex where other threads edit the drawing. */
template <class Value>
class OrdinalCache
{
public:
	// The atom's value, from the index the first time the number comes
	// with this atom; null when the index has none. A negative number
	// looks up the index alone.
	const Value *find(const PointerIndex<Atom, Value> &index, Atom *atom,
	                  int ordinal)
	{
		if (ordinal < 0)
		{
			return index.find(atom);
		}
		if ((size_t)ordinal >= _entries.size())
		{
			_entries.resize((size_t)ordinal + 1);
		}
		Entry &e = _entries[ordinal];
		if (e.atom != atom)
		{
			const Value *v = index.find(atom);
			e.atom = atom;
			e.found = (v != nullptr);
			e.value = v ? *v : Value{};
		}
		return e.found ? &e.value : nullptr;
	}

	void clear()
	{
		_entries.clear();
	}
private:
	struct Entry
	{
		Atom *atom = nullptr;
		Value value{};
		bool found = false;
	};
	std::vector<Entry> _entries;
};

/* The vertex mutex for one update: taken, unless the pass on this thread
 * holds it already (GuiRepresentation::passHoldsMutexes). */
class UpdateLock
{
public:
	explicit UpdateLock(std::mutex &m);

	void unlock()
	{
		if (_lock.owns_lock())
		{
			_lock.unlock();
		}
	}
private:
	std::unique_lock<std::mutex> _lock;
};

class GuiRepresentation : public IndexResponder
{
public:
	explicit GuiRepresentation(GuiAtom *owner);
	virtual ~GuiRepresentation();

	// The atom's new position; may throw std::runtime_error, which ends
	// the owner's pass.
	virtual void updateSinglePosition(Atom *atom, glm::vec3 &p) = 0;
	// Once after a pass in which some atom changed, disabled or not.
	virtual void finishUpdate() {}
	// The atom's alternative positions (samples and their mean).
	virtual void updateMultiPositions(Atom *atom, WithPos &wp) = 0;
	virtual void watchAtom(Atom *atom) = 0;
	// watchAtom on every atom of the group, in group order.
	virtual void watchAtomGroup(AtomGroup *group);
	// Reserves room for the group before it is watched.
	virtual void prepareAtomSpace(AtomGroup *group) {}
	// Alpha 0 on every vertex.
	virtual void removeVisuals();
	// Shows the elements of one atom.
	virtual void addVisuals(Atom *atom) {}
	// Asks for the memory that an update of the atom will read, a few
	// atoms ahead of the watch pass (which waits for it otherwise).
	virtual void prefetchAtom(Atom *) const {}

	// The watch pass's number for the atom it updates on this thread, -1
	// outside a pass (see OrdinalCache).
	static int updatingAtom();
	static void setUpdatingAtom(int ordinal);
	// Whether the pass on this thread holds the vertex mutexes of every
	// representation of its drawing (and of the balls' bonds) while it
	// hands over positions, so that updates need not take them one by one.
	static bool passHoldsMutexes();
	static void setPassHoldsMutexes(bool held);

	virtual size_t requestedIndices()
	{
		return 0;
	}

	GuiAtom *owner() const
	{
		return _owner;
	}

	// The "heat" gradient the ribbon and helices colour by; owned.
	ColourScheme *scheme() const
	{
		return _scheme;
	}

	/* Curves and tubes */

	// A vertex at p, colour (0, 0, 0, 1), every other attribute zero.
	static Quarn::Vertex new_vertex(glm::vec3 p);
	// On entry *c1 is the point before p1 and *c2 the one after p2; on
	// return the Bezier handles, each falling back to its end point when
	// its neighbour is missing (NaN).
	static void control_points(glm::vec3 *c1, glm::vec3 p1, glm::vec3 p2,
	                           glm::vec3 *c2);
	static glm::vec3 bezier(glm::vec3 c1, glm::vec3 start, glm::vec3 end,
	                        glm::vec3 c2, double t);
	// Ten samples from p1 towards p2 (t = 0 ... 0.9); extra.x marks chain
	// ends: -1 on t = 0 when p0 is missing, +1 on t > 0.75 when p3 is.
	static std::vector<Quarn::Vertex> makeBezier(glm::vec3 p0, glm::vec3 p1,
	                                             glm::vec3 p2, glm::vec3 p3,
	                                             bool = false);
	// makeBezier over v[i-1] ... v[i+2], indices clamped to the array,
	// coloured like v[i].
	static std::vector<Quarn::Vertex>
	bezierFrom(const std::vector<Quarn::Vertex> &v, int i);
	// bezierFrom(v, i) for i = 1 while i < v.size() - skip, concatenated.
	static std::vector<Quarn::Vertex>
	wireFrameToBezier(const std::vector<Quarn::Vertex> &v, int skip);
	// Two triangles per side joining the newest ring of n vertices to the
	// ring before it, as indices counted back from the end of vertices.
	static void addCylinderIndices(std::vector<Quarn::Vertex> &vertices,
	                               std::vector<unsigned int> &indices,
	                               size_t n);
	/* A tube of rings of n vertices, each joined to the one before, given
	 * as the rings' first vertices in order (-1 for a hidden ring): the
	 * same tube through every other ring of each stretch of shown rings,
	 * its first and last always, and every side-th vertex of each ring,
	 * as triangles wound as addCylinderIndices winds them. */
	static std::vector<unsigned int> thinTube(const std::vector<int> &rings,
	                                          int n, int side);

	/* A tube or slab only a few pixels across looks the same drawn with
	 * fewer rings (and sides): these indices stand in for the whole set
	 * while drawsThin() says so. Filled once, with the arrays. */
	const std::vector<unsigned int> &thinIndices() const
	{
		return _thinIndices;
	}

	// Main thread, while drawing.
	virtual bool drawsThin()
	{
		return false;
	}
	virtual void drawElements(size_t uploaded);
protected:
	GuiAtom *_owner = nullptr;
	ColourScheme *_scheme = nullptr;
	std::vector<unsigned int> _thinIndices;
private:
	// The thin indices' buffer; main thread.
	unsigned int _thinBuffer = 0;
};

#endif
