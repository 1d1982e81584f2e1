#pragma once

#include "core/engine/Coord.h"

// The job record of the warp code, as far as a bond sequence reads it.
struct Job
{
	Coord::AtomTarget atomTarget;
};
