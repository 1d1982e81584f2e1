// One reflection as a reflection file gives it.
#ifndef KELVO_MAPS_REFLECTION_H
#define KELVO_MAPS_REFLECTION_H

#include <cstdint>

// Readers refuse Miller indices beyond this magnitude: far past any
// measured reflection, and small enough that the grids and symmetry
// arithmetic built on them stay within int.
constexpr int max_miller_index = 10000;

struct Reflection
{
	int32_t h = 0;
	int32_t k = 0;
	int32_t l = 0;
	bool free = false; // in the test set: never placed on a grid
	float f = 0;       // amplitude
	float sigf = 0;
	float phi = 0;     // degrees; 0 when the file has no phases
};

#endif
