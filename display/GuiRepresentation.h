// The base of the ways an atom drawing shows its atoms (balls, thick bonds,
// ribbon, helices): the protocol through which the watch thread feeds it
// positions, and the curve and tube geometry the ribbon and helices share.
// Update calls come from the owner's watch thread; whoever resizes or edits
// the vertex array does it under vertexMutex() and then asks forceRender.
// removeVisuals and addVisuals: main thread only.
#ifndef KELVO_DISPLAY_GUIREPRESENTATION_H
#define KELVO_DISPLAY_GUIREPRESENTATION_H

#include <vector>

#include <glm/glm.hpp>

#include "toolkit/IndexResponder.h"
#include "toolkit/Vertex.h"

class Atom;
class AtomGroup;
class ColourScheme;
class GuiAtom;
struct WithPos;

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
protected:
	GuiAtom *_owner = nullptr;
	ColourScheme *_scheme = nullptr;
};

#endif
