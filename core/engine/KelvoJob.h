#pragma once

namespace kelvo
{
// What a serial job's workers do with each model: refine it (the second
// refinement flag off or on) or only extract the torsions it was read with.
enum KelvoJob : int
{
	RefineModel = 0,
	RefineModelFlagged = 1,
	ExtractExisting = 2,
};
}
