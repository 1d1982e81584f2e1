#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "core/engine/AtomBlock.h"
#include "core/engine/Coord.h"

class BondSequence;

// Places the atoms of one recognised ring from its ring parameters, once
// the block through which the chain enters the ring has been placed.
// Belongs to one bond sequence; takes no lock.
class RingProgram
{
public:
	RingProgram() = default;
	RingProgram(const RingProgram &other) = default;

	void makeLinkToAtom() {}
	void setLinkedSequence(BondSequence *seq) { sequence = seq; }
	void run(std::vector<AtomBlock> &blocks, int index, const Coord::Get &fetch,
	         const Coord::TorsionTransform &combine);
	void addTransformation(const glm::mat4 &m);

	BondSequence *sequence = nullptr;
	int blockOffset = -1;
};
