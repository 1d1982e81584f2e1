// Every watched atom as a point sprite coloured by element, pickable through
// the index target (hovering shows the atom's description), with the
// covalent bonds as thin grey lines; in multi-position mode the lines are
// drawn once per sample and the balls are hidden.
// Watch thread: updateSinglePosition, updateMultiPositions, finishUpdate.
// Main thread: everything else. Vertex edits are made under vertexMutex().
#ifndef KELVO_DISPLAY_GUIBALLS_H
#define KELVO_DISPLAY_GUIBALLS_H

#include <atomic>
#include <map>
#include <unordered_map>

#include "core/atoms/PointerIndex.h"
#include "display/GuiRepresentation.h"

class Display;
class GuiBond;
class SimplePolygon;

class GuiBalls : public GuiRepresentation
{
public:
	explicit GuiBalls(GuiAtom *owner);
	virtual ~GuiBalls();

	virtual void prepareAtomSpace(AtomGroup *group);
	virtual void watchAtom(Atom *atom);
	void watchBonds(AtomGroup *group);

	// Moves the template; throws for a non-finite position.
	virtual void setPosition(glm::vec3 p);
	virtual void updateSinglePosition(Atom *atom, glm::vec3 &p);
	virtual void updateMultiPositions(Atom *atom, WithPos &wp);
	virtual void finishUpdate();

	virtual void removeVisuals();
	virtual void addVisuals(Atom *atom);
	void setMulti(bool on);

	bool multi() const
	{
		return _multi;
	}

	void colourByElement(std::string element);

	virtual void extraUniforms();
	virtual void reindex();
	virtual size_t requestedIndices();
	virtual void interacted(int index, bool hover, bool left);

	void setDisplay(Display *display)
	{
		_display = display;
	}

	Display *display() const
	{
		return _display;
	}

	GuiBond *bonds() const
	{
		return _bonds;
	}

	float ballSize() const
	{
		return _size;
	}

	// The atom's first vertex, -1 for an atom not watched.
	int vertexForAtom(Atom *atom) const;
	// The atom of a ball, null for none.
	Atom *atomForVertex(int v) const;
	// Last position drawn for the atom (under the vertex mutex).
	glm::vec3 lastPosition(Atom *atom);
private:
	SimplePolygon *_template = nullptr;
	GuiBond *_bonds = nullptr;
	Display *_display = nullptr;

	PointerIndex<Atom, int> _atomToVertex;
	std::map<int, Atom *> _vertexToAtom;
	// The watch pass's look-ups of _atomToVertex.
	OrdinalCache<int> _vertexCache;
	// The position last drawn for each ball, by its vertex.
	std::vector<glm::vec3> _lastPositions;

	std::atomic<bool> _multi{false};
	float _size = 15;
	int _ignored = -1;
};

#endif
