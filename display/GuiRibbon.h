// The backbone of polymers as a smooth tube through their reporter atoms
// (C-alpha, phosphorus): ten Bezier points per pair of consecutive
// reporters, a ring of 16 vertices about each point, consecutive rings
// joined. Marker entries (no atom, NaN position) stand at chain starts,
// breaks and ends, where the rings are hidden, so no tube crosses a gap.
// Coloured per residue by the atom's colour value through "heat".
// convert() builds the arrays once; afterwards only positions, normals and
// colours change, in place, under vertexMutex(): a pass's moves are taken
// by updateSinglePosition and drawn once, by finishUpdate.
// Watch thread: updateSinglePosition, updateMultiPositions, finishUpdate.
// Main thread (before watching starts): the rest.
#ifndef KELVO_DISPLAY_GUIRIBBON_H
#define KELVO_DISPLAY_GUIRIBBON_H

#include <atomic>
#include <iosfwd>
#include <unordered_map>
#include <vector>

#include "core/atoms/PointerIndex.h"
#include "display/GuiRepresentation.h"

// Points of a ring of radius r about an axis, the first one along the
// reference made perpendicular to the axis; the reference is handed on.
class Circle
{
public:
	Circle(glm::vec3 &reference, float const &radius, int const &count,
	       glm::vec3 const &axis);

	const std::vector<glm::vec3> &points() const
	{
		return _points;
	}
private:
	std::vector<glm::vec3> _points;
};

class GuiRibbon : public GuiRepresentation
{
public:
	struct Watch
	{
		struct Entry
		{
			Atom *atom = nullptr;
			glm::vec3 pos = glm::vec3(NAN);
			glm::vec3 reference = glm::vec3(1, 0, 0);
			int index = -1;
			int kind = 1;
		};

		void addWatchedAtom(Entry const &entry);

		std::vector<Entry> entries;
		PointerIndex<Atom, int> atomToEntry;
	};

	explicit GuiRibbon(GuiAtom *owner);

	virtual void prepareAtomSpace(AtomGroup *group);
	virtual void watchAtom(Atom *atom);
	// Builds curve and tube once every atom is watched.
	void convert();

	virtual void updateSinglePosition(Atom *atom, glm::vec3 &p);
	virtual void updateMultiPositions(Atom *atom, WithPos &wp);
	virtual void finishUpdate();
	virtual void extraUniforms();
	// thinOnScreen(): the thin tube joins every other ring through every
	// other vertex of each.
	virtual bool drawsThin()
	{
		return thinOnScreen();
	}

	static bool acceptableAtom(Atom *atom);

	// The earlier edition follows the atoms named "CA" or "P", whatever
	// backbone class they were given; set once before any ribbon is made.
	static bool _reportersByName;

	const Watch &reporters() const
	{
		return _reporters;
	}

	const Watch &curve() const
	{
		return _curve;
	}

	static int indicesPerAtom()
	{
		return 1920;
	}

	static int verticesPerAtom()
	{
		return 160;
	}

	// Whether the tube's thickest part nearest the camera is narrower on
	// the surface than the full tube's facets would show; main thread.
	bool thinOnScreen();

	/* Building steps; the caller holds the vertex mutex. */
	void prepareBezier(int i);
	void prepareBezier();
	static std::vector<glm::vec3> bezierSegment(glm::vec3 c1, glm::vec3 p1,
	                                            glm::vec3 p2, glm::vec3 c2);
	void prepareCylinder(int i);
	void prepareCylinder();
	std::vector<Quarn::Vertex> verticesForCylinder(int i);
	std::vector<Quarn::Vertex> addCircle(glm::vec3 centre,
	                                     std::vector<glm::vec3> const &points);
	void colourCylinderVertices(std::vector<Quarn::Vertex> &ring, Atom *atom);
private:
	// The ring about curve point i written over its vertices in place; the
	// caller holds the vertex mutex.
	void redrawRing(int i);
	// Curve index of the first reporter entry after i that has one, or the
	// curve's size.
	int nextCurveIndex(int i) const;
	// Curve and rings about the atoms moved since the last pass, once each.
	// The caller holds the vertex mutex.
	void redrawMoved();

	void makeThinIndices();
	// A sphere about every reporter, under the vertex mutex.
	void measureReporters();

	Watch _reporters;
	Watch _curve;
	// Where the reporters are and the thickest tube radius; written under
	// the vertex mutex, read by the main thread when it can take it.
	glm::vec3 _reporterCentre = glm::vec3(0.f);
	float _reporterRadius = 0;
	float _thickest = 0;
	// The same, as the main thread last read them.
	glm::vec3 _seenCentre = glm::vec3(0.f);
	float _seenRadius = 0;
	float _seenThickest = 0;
	AtomGroup *_group = nullptr;
	std::atomic<bool> _indicesChanged{false};
	// Reporter entries whose atoms moved in this pass.
	std::vector<int> _moved;
	// The watch pass's look-ups of the reporters' atomToEntry.
	OrdinalCache<int> _entryCache;
	// The atom and position of the last update: the owner hands the same
	// mean position again as the atom's multiple positions.
	Atom *_lastAtom = nullptr;
	glm::vec3 _lastPosition = glm::vec3(0.f);
	// Residue kinds looked up once per residue while watching.
	std::unordered_map<std::string, int> _residueKinds;
};

std::ostream &operator<<(std::ostream &ss,
                         GuiRibbon::Watch::Entry const &entry);

#endif
