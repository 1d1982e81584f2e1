#include "core/engine/RingProgram.h"

void RingProgram::run(std::vector<AtomBlock> &blocks, int index,
                      const Coord::Get &fetch, const Coord::TorsionTransform &combine)
{
	blockOffset = index;
}

void RingProgram::addTransformation(const glm::mat4 &m)
{
}
