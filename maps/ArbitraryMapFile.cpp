// The unit-cell map read from a reflection file.
#include "maps/ArbitraryMap.h"
#include "maps/Diffraction.h"
#include "maps/file_reflections.h"
#include "core/files/File.h"

ArbitraryMap::ArbitraryMap(std::string const &filename)
{
	// A name of no data kind leaves the map empty rather than failing.
	if (File::flavour(filename) == File::Other)
	{
		return;
	}

	std::unique_ptr<File> file(File::loadUnknown(filename));
	if (!file || file->reflections().empty())
	{
		return;
	}

	_ownedDiffraction.reset(diffraction_data(*file));
	_diffraction = _ownedDiffraction.get();
	setupFromDiffraction();
}
