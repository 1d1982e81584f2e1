// Every covalent bond of the watched group as a textured band for the
// ball-and-stick style: one quad per bond whose four vertices sit on the
// two atoms and carry the bond vector (normal) and a side coordinate of
// +-0.5 (texture x), from which the shaders widen the band. Visibility is
// the vertices' alpha: -1 hidden, 0 shown; a bond shows once both of its
// atoms were chosen for ball-and-stick display.
// Watch thread: updateSinglePosition, updateMultiPositions. Main thread:
// the rest. Vertex edits are made under vertexMutex(); the arrays never
// change size after watchAtomGroup.
#ifndef KELVO_DISPLAY_GUITHICKBOND_H
#define KELVO_DISPLAY_GUITHICKBOND_H

#include <unordered_map>
#include <vector>

#include "core/atoms/PointerIndex.h"
#include "display/GuiRepresentation.h"

class GuiThickBond : public GuiRepresentation
{
public:
	struct Bond
	{
		Atom *first = nullptr;
		Atom *second = nullptr;
		int vertex = 0;
		int shown = 0;
	};

	explicit GuiThickBond(GuiAtom *owner);

	virtual void prepareAtomSpace(AtomGroup *group);
	// Bonds, not atoms: one quad per bond length of the group.
	virtual void watchAtomGroup(AtomGroup *group);
	virtual void watchAtom(Atom *) {}
	void addBond(Atom *a, Atom *b);

	virtual void updateSinglePosition(Atom *atom, glm::vec3 &p);
	virtual void updateMultiPositions(Atom *atom, WithPos &wp);

	virtual void removeVisuals();
	virtual void addVisuals(Atom *atom);

	const std::vector<Bond> &bonds() const
	{
		return _bonds;
	}
private:
	std::vector<Bond> _bonds;
	// Each atom's place in _bondsOfAtom, which lists its bonds' numbers.
	PointerIndex<Atom, int> _atomBonds;
	// The watch pass's look-ups of _atomBonds.
	OrdinalCache<int> _bondsCache;
	std::vector<std::vector<int>> _bondsOfAtom;
	// The atom and position of the last update: the owner hands the same
	// mean position again as the atom's multiple positions.
	Atom *_lastAtom = nullptr;
	glm::vec3 _lastPosition = glm::vec3(0.f);
};

#endif
