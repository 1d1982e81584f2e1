#include "core/files/PathRecords.h"

#include "core/entities/Model.h"

void Path::housekeeping()
{
	model = Model::byName(model_id);
	start = model ? model->instanceWithId(start_id) : nullptr;
	end = model ? model->instanceWithId(end_id) : nullptr;
}

Path *PathManager::insertIfUnique(Path &path)
{
	_objects.push_back(path);
	_objects.back().housekeeping();
	triggerResponse();
	return &_objects.back();
}

void PathManager::purgePath(Path *path)
{
	for (auto it = _objects.begin(); it != _objects.end(); it++)
	{
		if (&*it == path)
		{
			sendResponse("purged_path", path);
			_objects.erase(it);
			triggerResponse();
			return;
		}
	}
}

void PathManager::housekeeping()
{
	for (Path &p : _objects)
	{
		p.housekeeping();
	}
}
