// Reflections of a read file put on a reflection grid, as a map is made
// from them. Grids beyond a few million voxels are legal but only slow, so
// the harnesses leave them out.
#ifndef KELVO_FUZZ_GRID_H
#define KELVO_FUZZ_GRID_H

#include "core/files/File.h"
#include "maps/Diffraction.h"
#include "maps/RefList.h"
#include "maps/file_reflections.h"

#include <memory>

namespace fuzz
{
inline void grid_from_reflections(const File &file)
{
	if (file.reflections().empty())
	{
		return;
	}

	std::shared_ptr<RefList> list(reflection_list(file));
	glm::ivec3 m = list->maxSymHKL();
	const double voxels = (2. * m.x + 1) * (2. * m.y + 1) * (2. * m.z + 1);
	if (voxels > 4e6)
	{
		return;
	}

	Diffraction grid(list);
	grid.reflectionCount();
}
}

#endif
