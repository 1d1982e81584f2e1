// The unit-cell map read from a reflection file.
#include "maps/ArbitraryMap.h"
#include "maps/Diffraction.h"
#include "maps/file_reflections.h"
#include "core/files/File.h"

ArbitraryMap::ArbitraryMap(std::string const &filename)
{
	std::unique_ptr<File> file(File::loadUnknown(filename));
	if (!file || file->reflections().empty())
	{
		return;
	}

	_ownedDiffraction.reset(diffraction_data(*file));
	_diffraction = _ownedDiffraction.get();
	setupFromDiffraction();
}
