/*
 * Copies a parsed file's reflections, space group and cell into a new list, and builds a grid on
 * such a list, adding the file's name to runtime errors from that step.
 */
#include "maps/file_reflections.h"
#include "maps/Diffraction.h"
#include "maps/RefList.h"
#include "core/files/File.h"

#include <stdexcept>

RefList *reflection_list(const File &file)
{
	RefList *list = new RefList(file.reflections());
	try
	{
		list->spaceGroup = file.spaceGroupName();
		if (file.hasUnitCell())
		{
			std::array<double, 6> cell = file.unitCell();
			list->setUnitCell(cell);
		}
	}
	catch (...)
	{
		delete list;
		throw;
	}
	return list;
}

Diffraction *diffraction_data(const File &file)
{
	// Frees the list if the grid's constructor throws.
	std::shared_ptr<RefList> list(reflection_list(file));
	try
	{
		return new Diffraction(list);
	}
	catch (const std::runtime_error &err)
	{
		throw std::runtime_error("Cannot put the reflections of "
		                         + file.filename() + " on a grid: "
		                         + err.what());
	}
}
