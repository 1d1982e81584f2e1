// Model::getDiffraction lives with the maps, since the model's own library
// does not link them; only code that links the maps can ask for it.
#include "core/entities/Model.h"
#include "core/files/File.h"
#include "maps/file_reflections.h"

Diffraction *Model::getDiffraction(std::string filename)
{
	std::unique_ptr<File> file = reflectionFile(filename);
	if (!file)
	{
		return nullptr;
	}
	return diffraction_data(*file);
}
