// The covalent bonds of a watched group as thin grey lines: one copy of
// the template ("network") per alternative position of the atoms.
// Network n's copy of an atom is vertex n x (atoms) + the atom's index.
// updateAtom and updateAtoms come from the watch thread, the rest from the
// main thread; the arrays and the network count are guarded by
// vertexMutex().
#ifndef KELVO_DISPLAY_GUIBOND_H
#define KELVO_DISPLAY_GUIBOND_H

#include <map>
#include <unordered_map>

#include <glm/glm.hpp>

#include "core/atoms/PointerIndex.h"
#include "display/GuiRepresentation.h"
#include "toolkit/SimplePolygon.h"

class Atom;
class AtomGroup;
struct WithPos;

class GuiBond : public SimplePolygon
{
public:
	GuiBond();
	virtual ~GuiBond();

	void watchBonds(AtomGroup *group);
	// Nothing for an unknown atom or a network that does not exist.
	void updateAtom(Atom *atom, glm::vec3 p, int network);
	// Sample i of the atom goes to network i; networks grow to fit.
	void updateAtoms(Atom *atom, WithPos &wp);

	void addVisuals(Atom *atom);
	void removeVisuals();
	void reindex() {}

	// Both grow to n networks.
	void incrementNetworks(int n);
	void changeNetworks(int n);
	// Cuts the arrays to max(n, 1) networks.
	void truncateNetworks(int n);

	int networks();
	// Vertices of one network, -1 for an atom it does not know.
	int atomIndex(Atom *atom) const;
	size_t atomCount() const
	{
		return _atomToVertex.size();
	}
private:
	// Caller holds the vertex mutex.
	void growTo(int n);

	PointerIndex<Atom, int> _atomToVertex;
	// The watch pass's look-ups of _atomToVertex.
	OrdinalCache<int> _indexCache;
	SimplePolygon *_template = nullptr;
	int _networks = 0;
};

#endif
