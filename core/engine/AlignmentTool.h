#pragma once

#include <glm/glm.hpp>

#include "core/engine/StructureModification.h"

class Atom;
class AtomGroup;
struct Result;

// Finds, for one anchor, the rigid transformation that carries the
// torsion-built neighbourhood of the anchor onto the atoms' initial
// positions, then recalculates the group from that anchor. The caller's
// thread waits while the tool's worker runs the chain.
class AlignmentTool : public StructureModification
{
public:
	explicit AlignmentTool(AtomGroup *g);
	~AlignmentTool() override = default;

	void prepareResources() override;

	unsigned long calculateExtension(Atom *anchor);
	Result *resultForAnchor(Atom *anchor, unsigned long extension);
	glm::mat4 superposition(Result *r, bool);
	void updatePositions(Result *r, glm::mat4 m);
	void run(Atom *anchor, bool force);
	void run();
	// False when the job failed; the atoms then keep their old positions.
	bool recalculateAll();

	AtomGroup *group = nullptr;
};
