#pragma once

// What the earlier edition's program puts in place of the engine's own
// forms. The current program leaves every hook empty; the earlier one fills
// them once at start-up, before any other thread exists, and they are only
// read afterwards.

#include <functional>
#include <vector>

#include "core/engine/Coord.h"

struct AtomBlock;

struct EngineEditionHooks
{
	// The target function of a template's blocks for a motion between two
	// structures; empty: AtomBlock::prepareMovingTargets's own.
	std::function<Coord::AtomTarget(std::vector<AtomBlock> &blocks)> movingTargets;
	// A route torsion's change from its progression along its way points,
	// its angle and its flip flag; empty: the route's own formula.
	std::function<float(float progression, float angle, bool flip)> routeTorsionChange;
};

EngineEditionHooks &engine_edition_hooks();
