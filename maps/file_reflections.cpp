#include "maps/file_reflections.h"
#include "maps/Diffraction.h"
#include "maps/RefList.h"
#include "core/files/File.h"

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
	std::shared_ptr<RefList> list(reflection_list(file));
	return new Diffraction(list);
}
