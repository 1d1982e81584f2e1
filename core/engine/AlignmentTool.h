#pragma once

#include <glm/glm.hpp>

#include <vector>

#include "core/engine/AnchorExtension.h"
#include "core/engine/StructureModification.h"

class Atom;
class AtomGroup;
struct Result;

// Finds, for one anchor, the rigid transformation that carries the
// torsion-built neighbourhood of the anchor onto the atoms' initial
// positions, then recalculates the group from that anchor. The caller's
// thread waits while the tool's worker runs the chain.
//
// A group is rebuilt only when it has three heavy atoms or more (the engine
// leaves hydrogens out) and a rigid superposition can place it: its
// deposited heavy atoms do not all lie on one line. Atoms without a deposit
// (not finite, or all at one point, as atoms made from a sequence are) are
// rebuilt where the engine puts them. Any other group (a lone atom, a
// water, a diatomic, a linear ligand) keeps its initial positions.
class AlignmentTool : public StructureModification
{
public:
	static bool rebuildable(const AtomGroup &g);
	// Every atom's derived position becomes its initial one.
	static void keepInitialPositions(const AtomGroup &g);

	explicit AlignmentTool(AtomGroup *g);
	~AlignmentTool() override = default;

	void prepareResources() override;

	unsigned long calculateExtension(Atom *anchor);
	Result *resultForAnchor(Atom *anchor, unsigned long extension);
	// One calculation of several anchors' graphs, each run superposed on its
	// own targets when the flags ask for superposition.
	Result *resultForAnchors(const std::vector<AnchorExtension> &anchors, int flags);
	glm::mat4 superposition(Result *r, bool);
	void updatePositions(Result *r, glm::mat4 m);
	void run(Atom *anchor, bool force);
	void run();
	// Every bonded piece of the group (through preferred bonds) from its own
	// anchor, superposed on its own deposit. False, with lastError set, when
	// the job failed or left a heavy atom unplaced; atoms without a
	// calculated position keep their old one. A group or piece that is not
	// rebuildable keeps its initial positions.
	bool recalculateAll();

	AtomGroup *group = nullptr;
	// Heavy atoms of the group that the last recalculateAll() placed.
	size_t placed = 0;
};
